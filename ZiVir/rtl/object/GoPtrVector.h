// A vector of object pointers that may own its elements. An owning vector
// deletes its elements on removal, clearing and destruction; copying it makes
// independent copies of the elements.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

namespace go_detail {

template <typename>
inline constexpr bool kAlwaysFalse = false;

// Copies one element without slicing: a polymorphic type must offer Clone().
template <typename T>
T* CloneElement(const T& source)
{
    if constexpr (requires {
                      {
                          source.Clone()
                          } -> std::convertible_to<T*>;
                  }) {
        return source.Clone();
    } else if constexpr (std::is_polymorphic_v<T>) {
        static_assert(kAlwaysFalse<T>, "copying an owning vector of a polymorphic type needs T::Clone()");
        return nullptr;
    } else {
        return new T(source);
    }
}

}  // namespace go_detail

template <typename T>
class CGoPtrVector : public std::vector<T*> {
    using Base = std::vector<T*>;

public:
    explicit CGoPtrVector(bool owns = true, std::size_t initialCount = 0) : Base(initialCount, nullptr), m_owns(owns) {}
    ~CGoPtrVector() { DeleteElements(); }

    CGoPtrVector(const CGoPtrVector& source) : Base(), m_owns(source.m_owns) { CopyFrom(source); }
    CGoPtrVector& operator=(const CGoPtrVector& source)
    {
        if (this != &source) {
            Clear(true);
            CopyFrom(source);
            m_owns = source.m_owns;
        }
        return *this;
    }
    CGoPtrVector(CGoPtrVector&& source) noexcept : Base(std::move(source)), m_owns(source.m_owns) { source.clear(); }
    CGoPtrVector& operator=(CGoPtrVector&& source) noexcept
    {
        if (this != &source) {
            Clear(true);
            Base::operator=(std::move(source));
            m_owns = source.m_owns;
            source.clear();
        }
        return *this;
    }

    bool IsOwning() const { return m_owns; }
    void SetOwning(bool owns) { m_owns = owns; }

    void Add(T* element) { this->push_back(element); }
    int GetCount() const { return static_cast<int>(this->size()); }

    // Deletes the element when owning, then erases its slot.
    void RemoveAt(int index)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= this->size()) return;
        if (m_owns) delete (*this)[static_cast<std::size_t>(index)];
        this->erase(this->begin() + index);
    }

    // Deletes the element and leaves a null slot.
    void DeleteAt(std::size_t position)
    {
        if (position >= this->size()) return;
        delete (*this)[position];
        (*this)[position] = nullptr;
    }

    void Clear(bool freeStorage)
    {
        DeleteElements();
        this->clear();
        if (freeStorage) this->shrink_to_fit();
    }

private:
    void DeleteElements()
    {
        if (!m_owns) return;
        for (T* element : *this) delete element;
    }

    void CopyFrom(const CGoPtrVector& source)
    {
        this->reserve(source.size());
        for (T* element : source) {
            if (source.m_owns && element) this->push_back(go_detail::CloneElement(*element));
            else this->push_back(element);
        }
    }

    bool m_owns;
};
