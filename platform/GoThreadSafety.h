// Clang's thread-safety attributes: a lock is a capability, data names the
// lock that guards it, and a function names the locks it takes, gives back or
// expects held. Clang checks them at compile time (-Wthread-safety); for other
// compilers the macros are empty.
//
//     class CCounter {
//         void Add() { CGoAutoLock lock(&m_lock); ++m_count; }
//         void AddLocked() REQUIRES(m_lock) { ++m_count; }
//         CGoCriticalSection m_lock;
//         int m_count GUARDED_BY(m_lock) = 0;
//     };
//
// Constructors and destructors are not checked: the object is not shared yet,
// or no longer.
#pragma once

#if defined(__clang__)
#define GO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define GO_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define CAPABILITY(x) GO_THREAD_ANNOTATION(capability(x))
// A type whose objects hold a lock for the extent of their scope.
#define SCOPED_CAPABILITY GO_THREAD_ANNOTATION(scoped_lockable)

// Data read and written only while the lock is held.
#define GUARDED_BY(x) GO_THREAD_ANNOTATION(guarded_by(x))
// A pointer whose target is read and written only while the lock is held.
#define PT_GUARDED_BY(x) GO_THREAD_ANNOTATION(pt_guarded_by(x))

// The caller holds the locks.
#define REQUIRES(...) GO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The function takes the locks, so the caller must not hold them.
#define EXCLUDES(...) GO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// The function takes (alone or shared) or gives back the locks; none named:
// the object itself.
#define ACQUIRE(...) GO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) GO_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) GO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The function takes the locks when it returns the given value.
#define TRY_ACQUIRE(...) GO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))

// Leaves the function unchecked; only on the narrowest function, with a
// comment that says why its access is safe.
#define NO_THREAD_SAFETY_ANALYSIS GO_THREAD_ANNOTATION(no_thread_safety_analysis)
