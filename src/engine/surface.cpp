#include "engine/surface.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace quorvane {

bool Surface::setScale(float width, float height) {
    // The scale is applied only in whole pixels from 1 up, so the rounding is exact here;
    // it keeps a stray fractional scale from reading past the buffer.
    const int newWidth = std::max(0, static_cast<int>(std::nearbyint(width)));
    const int newHeight = std::max(0, static_cast<int>(std::nearbyint(height)));
    std::vector<uint32_t> pixels;
    try {
        pixels.assign(static_cast<size_t>(newWidth) * newHeight, kOpaque);
    } catch (const std::bad_alloc&) {
        return false;
    }
    scaleWidth_ = width;
    scaleHeight_ = height;
    width_ = newWidth;
    height_ = newHeight;
    pixels_ = std::move(pixels);
    blank_ = true;
    if (observer_) observer_->surfaceResized();
    return true;
}

void Surface::adopt(Surface&& resized) {
    scaleWidth_ = resized.scaleWidth_;
    scaleHeight_ = resized.scaleHeight_;
    width_ = resized.width_;
    height_ = resized.height_;
    pixels_ = std::move(resized.pixels_);
    blank_ = resized.blank_;
    resized = Surface();
    if (observer_) observer_->surfaceResized();
}

void Surface::Cls() {
    if (!blank_) std::fill(pixels_.begin(), pixels_.end(), kOpaque);
    blank_ = true;
    if (observer_ && height_ > 0) observer_->surfaceChanged(0, height_ - 1);
}

}  // namespace quorvane
