#pragma once
// The display window's drawing surface: a user scale of ScaleWidth x ScaleHeight units,
// one unit one pixel, held in memory so that a point costs one store. The window that
// shows it is told which rows changed, once per row, never per point.

#include <cstddef>
#include <cstdint>

#include "engine/untouched_memory.h"

namespace quorvane {

class SurfaceObserver {
public:
    virtual ~SurfaceObserver() = default;
    virtual void surfaceResized() = 0;
    virtual void surfaceChanged(int firstRow, int lastRow) = 0;  // inclusive
};

class Surface {
public:
    // Pixels are stored as 0xFFBBGGRR: the colour with an opaque top byte, which the
    // toolkit's 8-bit RGBX image format shows directly.
    static constexpr uint32_t kOpaque = 0xFF000000u;

    float ScaleWidth() const { return scaleWidth_; }
    float ScaleHeight() const { return scaleHeight_; }
    // Sets the user scale; the pixel area follows it (whole pixels) and is black. The new
    // pixels are taken before the old ones are let go: when the memory for them cannot be
    // had, false is returned and the surface keeps its scale and its picture. The black is
    // stored only when the pixels are first looked at, drawn on or cleared: a surface sized
    // again before that (the program's first size, replaced by the one typed) never
    // touches its pages.
    bool setScale(float width, float height);
    // Takes over the scale and the pixels of `resized` (a surface sized, and so allocated,
    // beforehand), as setScale would have set them; the observer stays and is told.
    void adopt(Surface&& resized);

    void Cls();
    void PSet(float x, float y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            fillPending();
            pixels_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] = colour | kOpaque;
            blank_ = false;
        }
    }
    // Direct access to one row, for drawing a whole row of points at once.
    uint32_t* rowPixels(int row) {
        fillPending();
        blank_ = false;
        return pixels_.data() + static_cast<size_t>(row) * width_;
    }
    // The same for a row the caller writes whole, every pixel of the width: where the black
    // is not stored yet, it is never stored in this row.
    uint32_t* rowToOverwrite(int row);
    // Whether the black of this surface is still to be stored: its rows' memory may not be
    // there yet (prepareRow).
    bool blackPending() const { return unfilled_; }
    // Has the system provide the memory of one row now, from any thread, changing no pixel:
    // where the black is still to be stored, the pages of a row are otherwise faulted in
    // where it is drawn, one by one on the drawing thread.
    void prepareRow(int row) const;
    int16_t DrawWidth = 1;

    int width() const { return width_; }
    int height() const { return height_; }
    const uint32_t* pixels() const {
        fillPending();
        return pixels_.data();
    }
    uint32_t colourAt(int x, int y) const {
        fillPending();
        return pixels_[static_cast<size_t>(y) * width_ + x] & ~kOpaque;
    }

    void setObserver(SurfaceObserver* observer) { observer_ = observer; }
    void rowsChanged(int firstRow, int lastRow) {
        if (observer_) observer_->surfaceChanged(firstRow, lastRow);
    }

private:
    // Stores the black of a sized surface not yet stored.
    void fillPending() const {
        if (unfilled_) fillNow();
    }
    void fillNow() const;

    float scaleWidth_ = 0, scaleHeight_ = 0;
    int width_ = 0, height_ = 0;
    // Written by fillNow from the const accessors too: the black it stores is what they
    // show either way.
    mutable UntouchedVector<uint32_t> pixels_;
    mutable bool unfilled_ = false;  // black all over but where overwritten, not yet stored
    mutable std::vector<bool> overwritten_;  // while unfilled_: the rows written whole
    SurfaceObserver* observer_ = nullptr;
    bool blank_ = true;  // black all over: clearing it again can be skipped
};

}  // namespace quorvane
