// A smart pointer that holds one reference on an object of either of the
// library's counting schemes: CGoRefCounter objects and CGoRef objects (both
// offer AddRef and Release). Copying adds a reference; destruction, Reset and
// Attach give one back. The held pointer is exchanged atomically, so one
// Attach racing another releases each old object once; otherwise a holder is
// used by one thread at a time (a local, or a member under its owner's lock).
#pragma once

#include <atomic>

template <class T>
class CGoRefHolder;
template <class T>
class CGoDynamicOnly;

template <class T>
class CGoRefPtr {
public:
    CGoRefPtr() = default;
    // Adds a reference to a non-null object.
    explicit CGoRefPtr(T* object) { *this = object; }
    CGoRefPtr(const CGoRefPtr& other) { *this = other.Get(); }
    CGoRefPtr(CGoRefPtr&& other) noexcept : m_object(other.Detach()) {}
    ~CGoRefPtr() { Reset(); }

    // A holder of a reference the caller already owns (no reference added):
    // the form jobs use to take over the reference a post gave them.
    static CGoRefPtr Adopt(T* object)
    {
        CGoRefPtr holder;
        holder.Attach(object);
        return holder;
    }

    // Holds the object with a reference of its own; the same object again
    // changes nothing.
    CGoRefPtr& operator=(T* object)
    {
        if (object != Get()) {
            if (object != nullptr) object->AddRef();
            Attach(object);
        }
        return *this;
    }
    CGoRefPtr& operator=(const CGoRefPtr& other) { return *this = other.Get(); }
    CGoRefPtr& operator=(CGoRefPtr&& other) noexcept
    {
        if (this != &other) Attach(other.Detach());
        return *this;
    }

    // Takes over one reference the caller owns and releases the object held
    // before, if any.
    void Attach(T* object)
    {
        T* previous = m_object.exchange(object);
        if (previous != nullptr) previous->Release();
    }
    void Reset() { Attach(nullptr); }
    // Hands the held reference to the caller.
    T* Detach() { return m_object.exchange(nullptr); }

    // Holds a new heap-only object of the type from its holder's factory
    // (CGoRefHolder<CGoDynamicOnly<T>>); false when memory runs out.
    bool Create()
    {
        T* object = CGoRefHolder<CGoDynamicOnly<T>>::Create();
        Attach(object);
        return object != nullptr;
    }

    T* Get() const { return m_object.load(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    std::atomic<T*> m_object{nullptr};
};
