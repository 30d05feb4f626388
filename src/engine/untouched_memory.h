#pragma once
// Memory whose elements are left as the system gave them when a vector grows.
//
// A vector's resize writes every new element, so that a large block is first touched, page
// by page, by the thread that sizes it, before any work runs: each first store to a fresh
// page costs the system a fault (about 2.5 µs a page here). Left untouched, the pages are
// faulted where they are first written, by the threads that fill them, side by side.
// Only for elements that are written before they are read.

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace quorvane {

template <typename T>
struct UntouchedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UntouchedAllocator<U>;
    };
    UntouchedAllocator() = default;
    template <typename U>
    UntouchedAllocator(const UntouchedAllocator<U>&) {}
    template <typename U>
    void construct(U* at) { ::new (static_cast<void*>(at)) U; }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) { ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...); }
};

template <typename T>
using UntouchedVector = std::vector<T, UntouchedAllocator<T>>;

}  // namespace quorvane
