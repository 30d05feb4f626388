#include "engine/surface.h"

#include "engine/row_pipeline.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <utility>

namespace quorvane {

namespace {

// Fills `count` pixels with opaque black. A large area is filled on several threads: the
// first store to each page of fresh memory costs the system a fault (about 2 µs a page
// here, some 9 ms for a 2000 × 2000 display on one thread), and faults on different
// threads are taken side by side.
void fillOpaqueBlack(uint32_t* pixels, size_t count) {
    // 256 KiB a thread: a 1000 × 1000 display (4 MB) took 1.0 ms on 8 threads, 2.3 ms on one.
    constexpr size_t kPixelsPerThread = size_t{1} << 16;
    const size_t threads =
        std::min<size_t>({count / kPixelsPerThread, 8, static_cast<size_t>(std::max(1, usableProcessors()))});
    if (threads <= 1) {
        std::fill(pixels, pixels + count, Surface::kOpaque);
        return;
    }
    const size_t share = (count + threads - 1) / threads;
    const auto fillShare = [&](size_t part) {
        const size_t from = part * share, to = std::min(count, from + share);
        std::fill(pixels + from, pixels + to, Surface::kOpaque);
    };
    std::vector<std::thread> helpers;
    size_t part = 1;
    try {
        helpers.reserve(threads - 1);
        for (; part < threads; ++part) helpers.emplace_back(fillShare, part);
    } catch (const std::exception&) {
        // No more threads (or memory for them): this thread fills the rest.
    }
    fillShare(0);
    for (size_t rest = part; rest < threads; ++rest) fillShare(rest);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace

bool Surface::setScale(float width, float height) {
    // The scale is applied only in whole pixels from 1 up, so the rounding is exact here;
    // it keeps a stray fractional scale from reading past the buffer.
    const int newWidth = std::max(0, static_cast<int>(std::nearbyint(width)));
    const int newHeight = std::max(0, static_cast<int>(std::nearbyint(height)));
    decltype(pixels_) pixels;
    try {
        pixels.resize(static_cast<size_t>(newWidth) * newHeight);
    } catch (const std::bad_alloc&) {
        return false;
    }
    scaleWidth_ = width;
    scaleHeight_ = height;
    width_ = newWidth;
    height_ = newHeight;
    pixels_ = std::move(pixels);
    unfilled_ = true;
    overwritten_.clear();
    blank_ = true;
    if (observer_) observer_->surfaceResized();
    return true;
}

void Surface::fillNow() const {
    // The rows not written whole, a run of them at a time.
    const size_t width = static_cast<size_t>(width_);
    for (int row = 0; row < height_;) {
        if (static_cast<size_t>(row) < overwritten_.size() && overwritten_[row]) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < height_ && !(static_cast<size_t>(row) < overwritten_.size() && overwritten_[row])) ++row;
        fillOpaqueBlack(pixels_.data() + first * width, static_cast<size_t>(row - first) * width);
    }
    overwritten_.clear();
    unfilled_ = false;
}

uint32_t* Surface::rowToOverwrite(int row) {
    if (unfilled_) {
        try {
            if (overwritten_.empty()) overwritten_.resize(static_cast<size_t>(height_));
            overwritten_[row] = true;
        } catch (const std::bad_alloc&) {
            fillNow();
        }
    }
    blank_ = false;
    return pixels_.data() + static_cast<size_t>(row) * width_;
}

void Surface::prepareRow(int row) const {
    if (row < 0 || row >= height_ || width_ <= 0) return;
#ifdef MADV_POPULATE_WRITE
    // The pages that begin within the row, so that each page is asked for by one row only:
    // asking for all the pages a row touches (two rows share a page where they meet) cost
    // 3.1 ms for a 4 MB display against 2.0 ms, about what touching its pages costs. A page
    // no row asks for (where a row is shorter than a page, and the first) is faulted where
    // it is drawn; so is every page where the system lacks the request.
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(pixels_.data() + static_cast<size_t>(row) * width_);
    const uintptr_t end = begin + sizeof(uint32_t) * static_cast<size_t>(width_);
    const uintptr_t from = (begin + page - 1) / page * page, to = (end + page - 1) / page * page;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

void Surface::adopt(Surface&& resized) {
    scaleWidth_ = resized.scaleWidth_;
    scaleHeight_ = resized.scaleHeight_;
    width_ = resized.width_;
    height_ = resized.height_;
    pixels_ = std::move(resized.pixels_);
    unfilled_ = resized.unfilled_;
    overwritten_ = std::move(resized.overwritten_);
    blank_ = resized.blank_;
    resized = Surface();
    if (observer_) observer_->surfaceResized();
}

void Surface::Cls() {
    // A surface whose black is still to be stored stays so, unless rows were drawn on it.
    // A render that draws every row whole then never stores it: the threads that count its
    // rows have the rows' pages provided (prepareRow). Stored by the drawing thread at the
    // first row instead, the fill took processors from the workers while the drawing thread
    // waited for it, and a view of short orbits (the start-up view at 2000 x 2000) took longer.
    if (!blank_ && unfilled_) {
        fillOpaqueBlack(pixels_.data(), pixels_.size());
        overwritten_.clear();
        unfilled_ = false;
    } else if (!blank_) {
        std::fill(pixels_.begin(), pixels_.end(), kOpaque);
    }
    blank_ = true;
    if (observer_ && height_ > 0) observer_->surfaceChanged(0, height_ - 1);
}

}  // namespace quorvane
