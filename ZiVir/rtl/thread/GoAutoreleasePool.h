// A scope-bound pool that keeps reference-counted objects alive until the end
// of a scope: code hands a CGoRef object to the calling thread's current pool
// (GoAddToAutoreleasePool), the pool holds one reference on it, and the pool's
// end releases them all at once. Pools nest per thread: a new pool becomes
// the thread's current one, and its end makes the enclosing pool current
// again. Pools end in the reverse order of their creation on their thread.
//
//     {
//         CGoAutoreleasePool pool;
//         GoAddToAutoreleasePool(object, __FILE__, __LINE__);
//     }   // object released here
#pragma once

#include "ZiVir/rtl/object/GoRef.h"
#include "ZiVir/rtl/object/GoRefPtr.h"

#include <map>

class CGoAutoreleasePool {
public:
    CGoAutoreleasePool();
    ~CGoAutoreleasePool();
    CGoAutoreleasePool(const CGoAutoreleasePool&) = delete;
    CGoAutoreleasePool& operator=(const CGoAutoreleasePool&) = delete;

    // Holds the object with one reference; an object already held gains none.
    void Add(CGoRef* object);

private:
    // Ordered by address; each holder owns one reference.
    std::map<CGoRef*, CGoRefPtr<CGoRef>> m_objects;
    CGoAutoreleasePool* m_previous = nullptr;
    // Threads the library did not start have no cell of the pool slot; the
    // outermost pool of such a thread gives it one for its own extent.
    bool m_ownsCell = false;
};

// Adds the object to the calling thread's current pool. Without one it logs
// the error "Add object at file: <file> line: <line> when autoreleasepool
// isn't initialized" and leaves the object's count alone.
void GoAddToAutoreleasePool(CGoRef* object, const char* file, int line);
