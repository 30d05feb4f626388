#include "engine/surface.h"

#include "engine/row_pipeline.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>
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
    blank_ = true;
    if (observer_) observer_->surfaceResized();
    return true;
}

void Surface::fillNow() const {
    fillOpaqueBlack(pixels_.data(), pixels_.size());
    unfilled_ = false;
}

void Surface::adopt(Surface&& resized) {
    scaleWidth_ = resized.scaleWidth_;
    scaleHeight_ = resized.scaleHeight_;
    width_ = resized.width_;
    height_ = resized.height_;
    pixels_ = std::move(resized.pixels_);
    unfilled_ = resized.unfilled_;
    blank_ = resized.blank_;
    resized = Surface();
    if (observer_) observer_->surfaceResized();
}

void Surface::Cls() {
    // A render clears the display before its workers start: the black is stored now, on
    // helper threads of its own. Stored at the first row instead, the fill took processors
    // from the workers while the drawing thread waited for it, and a view of short orbits
    // (the start-up view at 2000 x 2000) then took longer.
    fillPending();
    if (!blank_) std::fill(pixels_.begin(), pixels_.end(), kOpaque);
    blank_ = true;
    if (observer_ && height_ > 0) observer_->surfaceChanged(0, height_ - 1);
}

}  // namespace quorvane
