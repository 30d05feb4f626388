#include "engine/surface.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

void Surface::setScale(float width, float height) {
    scaleWidth_ = width;
    scaleHeight_ = height;
    // The scale is applied only in whole pixels from 1 up, so the rounding is exact here;
    // it keeps a stray fractional scale from reading past the buffer.
    width_ = std::max(0, static_cast<int>(std::nearbyint(width)));
    height_ = std::max(0, static_cast<int>(std::nearbyint(height)));
    pixels_.assign(static_cast<size_t>(width_) * height_, kOpaque);
    pixels_.shrink_to_fit();
    blank_ = true;
    if (observer_) observer_->surfaceResized();
}

void Surface::Cls() {
    if (!blank_) std::fill(pixels_.begin(), pixels_.end(), kOpaque);
    blank_ = true;
    if (observer_ && height_ > 0) observer_->surfaceChanged(0, height_ - 1);
}

}  // namespace quorvane
