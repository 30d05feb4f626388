#pragma once
// The keyframes of a zoom movie, kept as counts in a folder beside the movie, so that a
// stopped movie, or the same zoom made again at another frame rate, length or a size the
// keyframes fit, renders only the keyframes that are missing.
//
// One file per keyframe, a NumPy .npy array of the int16 counts, shape (height, width),
// named by the view: CENTRE-AMPLIFICATION-PRECISION-WIDTHxHEIGHT.npy, CENTRE a hash of
// the centre's texts. Each is written under a temporary name and renamed once complete,
// so that a file under a keyframe's name is always whole.

#include <optional>
#include <string>

#include "engine/amplification.h"
#include "engine/movie/frame_compositor.h"

namespace quorvane::movie {

// What a keyframe shows: the centre's texts as given, the amplification and the precision.
struct KeyframeKey {
    std::string xcenter, ycenter;
    Amplification amplification = 1;
    bool deep = false;
};

class KeyframeCache {
public:
    explicit KeyframeCache(std::string folder) : folder_(std::move(folder)) {}
    const std::string& folder() const { return folder_; }

    // Creates the folder when it is missing; the empty text, or why it cannot be had.
    std::string prepare() const;

    // The cached keyframe of the key that serves frames of this size, loaded: the one of
    // the size frameWidth x frameHeight calls for when it is there, else the smallest
    // that fits. A file that cannot be read or is not a keyframe of its name is passed by.
    std::optional<KeyframeCounts> find(const KeyframeKey& key, int frameWidth, int frameHeight) const;

    // Keeps the keyframe; the empty text, or why it could not be written.
    std::string save(const KeyframeKey& key, const KeyframeCounts& keyframe) const;

    // The file of the key at this size.
    std::string pathOf(const KeyframeKey& key, int width, int height) const;

private:
    std::string prefixOf(const KeyframeKey& key) const;

    std::string folder_;
};

// Reads a keyframe file of the given size: the counts, or nothing when the file is not
// one (another size, cut short, counts outside 1 to 32767).
std::optional<KeyframeCounts> readKeyframe(const std::string& path, int width, int height);

}  // namespace quorvane::movie
