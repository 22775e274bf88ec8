// Object-model interface pointers, each held with one reference: the lists
// of notification sinks. An empty place holds null. Removing an element, and
// destroying the vector, releases what it holds.
#pragma once

#include "ZiVir/rtl/component/GoUnknown.h"

#include <cstddef>
#include <vector>

class CGoUnknownPtrVector : public std::vector<CGoUnknown*> {
public:
    CGoUnknownPtrVector() = default;
    ~CGoUnknownPtrVector()
    {
        for (CGoUnknown* element : *this) {
            if (element != nullptr) element->Release();
        }
    }
    CGoUnknownPtrVector(const CGoUnknownPtrVector&) = delete;
    CGoUnknownPtrVector& operator=(const CGoUnknownPtrVector&) = delete;

    // Appends the pointer with a reference of its own.
    void Add(CGoUnknown* element)
    {
        if (element != nullptr) element->AddRef();
        push_back(element);
    }
    // Releases the element and erases its place.
    void RemoveAt(std::size_t index)
    {
        if (at(index) != nullptr) at(index)->Release();
        erase(begin() + static_cast<std::ptrdiff_t>(index));
    }
};
