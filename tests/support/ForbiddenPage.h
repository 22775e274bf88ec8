// A page that faults on every access: reading it provokes a processor fault
// without any sanitizer check getting in first.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace vmtest {

class ForbiddenPage {
public:
    ForbiddenPage()
        : m_page(mmap(nullptr, static_cast<std::size_t>(getpagesize()), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {}
    ~ForbiddenPage() { munmap(m_page, static_cast<std::size_t>(getpagesize())); }
    ForbiddenPage(const ForbiddenPage&) = delete;
    ForbiddenPage& operator=(const ForbiddenPage&) = delete;

    volatile int* Address() const { return static_cast<volatile int*>(m_page); }

private:
    void* m_page;
};

}  // namespace vmtest
