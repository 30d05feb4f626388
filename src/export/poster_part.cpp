// Posters in parts: the part file's description and trailer, the rendering of one part,
// and the join of all parts into the poster's file.
#include "export/poster_part.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <regex>

#include "version.h"

namespace quorvane {
namespace {

// Lets a poster be rendered in pieces, each a file holding a text description, a band of rows and
// a fixed trailer, and later puts the pieces together. writePosterPart checks the request, streams
// description and band through a CheckedOutput that keeps their CRC-32, and adds the trailer last,
// since its sums are known only then. joinPosterParts opens the parts, holds them against their
// checksums and each other, and only then opens the poster's file. Bands already in the poster's
// format are copied byte for byte; bands of counts are coloured first, once the lowest count of
// all parts is known. Both ways end in ReplacingFile's commit, and a failure before it removes the
// new file.
constexpr const char* kFirstLine = "Quorvane poster part";
// The trailer: a mark, the band's length, the CRC-32 of the description and the band, the
// band's Adler-32 and raw length (PNG), its lowest count (counts), 2 bytes of zeros.
constexpr char kTrailerMark[8] = {'Q', 'P', 'A', 'R', 'T', 'E', 'N', 'D'};
// These add up to 36 bytes. Trailer::bytes and Trailer::read must keep to the same layout, because
// openPart finds the trailer by counting back this many bytes from the file's end.
constexpr size_t kTrailerBytes = 8 + 8 + 4 + 4 + 8 + 2 + 2;
// A description is a few short lines: a longer one is not a part's.
constexpr size_t kMostDescriptionBytes = 4096;

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

// to_chars without a precision gives the shortest text that reads back as the same double,
// whatever the locale, so a view survives the trip through the file and equal views give equal
// lines. 32 characters are enough for any double in this form.
std::string number(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Steps over the dot: ".png" becomes "png". parseDescription puts a name and a dot in front again
// to look the format up with posterFormatOf.
const char* formatName(PosterFormat format) { return posterExtension(format) + 1; }

// What a part file says about itself and its poster, one line each.
struct Description {
    std::string version;
    PosterPart part;
    // Half-open and counted from 0 at the top: first is the band's first row, last is the row
    // after its end. The messages add 1 to first only, so a band 0 to 100 is told as rows 1 to
    // 100.
    PosterBand band;
    PosterFormat format = PosterFormat::Bmp;
    PosterRequest request;  // its path left empty
    bool counts = false;    // the band holds counts for the join to colour

    // The lines that must be the same in every part of one poster, by name.
    std::vector<std::pair<std::string, std::string>> posterLines() const {
        // gatherParts compares these lines in this order and reports the first that differs.
        // "parts" stands last so that a part of another poster is named as such before a differing
        // split is mentioned.
        return {{"version", version},
                {"format", formatName(format)},
                {"precision", request.deep ? "deep" : "double"},
                {"size", std::to_string(request.width) + "x" + std::to_string(request.height)},
                {"centre", number(request.view.xcenter) + "," + number(request.view.ycenter)},
                {"amplification", number(request.view.amplification)},
                {"digits", request.xcenterText + "," + request.ycenterText},
                {"holds", counts ? "counts" : "pixels"},
                {"parts", std::to_string(part.n)}};
    }
    std::string text() const {
        std::string out = std::string(kFirstLine) + "\n";
        out += "part " + std::to_string(part.k) + " of " + std::to_string(part.n) + "\n";
        out += "rows " + std::to_string(band.first) + " to " + std::to_string(band.last) + "\n";
        // The "part K of N" line above already carries N, so "parts" is left out of the file; the
        // parser does not ask for it.
        for (const auto& [name, value] : posterLines())
            if (name != "parts") out += name + " " + value + "\n";
        // The blank line marks the end of the description: openPart looks for the first two
        // newlines in a row and takes the band to start right after them. No line before it may be
        // empty.
        return out + "\n";
    }
};

template <typename Number>
bool readWhole(const std::string& text, Number& value) {
    // The number must take up the whole text: "12" is read, while "12x", the empty text and a
    // value too large for the type are refused. On refusal the callers here give up or have
    // already ruled the case out by a pattern.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Reads the description's text; the empty text, or what is wrong with it.
std::string parseDescription(const std::string& text, Description& out) {
    std::map<std::string, std::string> lines;
    // The text must hold its closing newlines, as openPart passes it, because each search for a
    // line's end is taken to succeed.
    size_t at = text.find('\n');
    if (text.substr(0, at) != kFirstLine) return "it is not a poster part";
    while (at + 1 < text.size()) {
        const size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, end - at - 1);
        at = end;
        if (line.empty()) break;
        // The name ends at the first blank and the rest is the value, blanks included: "part 2 of
        // 4" is stored as "part" with "2 of 4". Of two lines with one name the later counts, and
        // unknown names are kept but not looked at.
        const size_t space = line.find(' ');
        if (space == std::string::npos) return "its line \"" + line + "\" is not a description";
        lines[line.substr(0, space)] = line.substr(space + 1);
    }
    for (const char* name : {"part", "rows", "version", "format", "precision", "size", "centre",
                             "amplification", "digits", "holds"})
        if (!lines.count(name)) return std::string("its description has no line \"") + name + "\"";
    out.version = lines["version"];
    // One pattern serves both "2 of 4" and "100 to 200". It takes digits only, so no sign gets
    // through, and regex_match wants the whole value to fit; readWhole then refuses numbers too
    // large for their fields.
    const std::regex pair("([0-9]+) (?:of|to) ([0-9]+)"), size("([0-9]+)x([0-9]+)");
    std::smatch match;
    if (!std::regex_match(lines["part"], match, pair) || !readWhole(match[1].str(), out.part.k) ||
        !readWhole(match[2].str(), out.part.n))
        return "its part number \"" + lines["part"] + "\" cannot be read";
    if (!std::regex_match(lines["rows"], match, pair) || !readWhole(match[1].str(), out.band.first) ||
        !readWhole(match[2].str(), out.band.last))
        return "its rows \"" + lines["rows"] + "\" cannot be read";
    const std::optional<PosterFormat> format = posterFormatOf("part." + lines["format"]);
    if (!format) return "its format \"" + lines["format"] + "\" is not one of bmp, png, npy";
    out.format = *format;
    PosterRequest& request = out.request;
    request.deep = lines["precision"] == "deep";
    if (!std::regex_match(lines["size"], match, size) || !readWhole(match[1].str(), request.width) ||
        !readWhole(match[2].str(), request.height))
        return "its size \"" + lines["size"] + "\" cannot be read";
    const std::string centre = lines["centre"], digits = lines["digits"];
    const size_t comma = centre.find(','), digitsComma = digits.find(',');
    double xcenter = 0, ycenter = 0, amplification = 0;
    if (comma == std::string::npos || digitsComma == std::string::npos ||
        !readWhole(centre.substr(0, comma), xcenter) || !readWhole(centre.substr(comma + 1), ycenter) ||
        !readWhole(lines["amplification"], amplification))
        return "its view cannot be read";
    // The file keeps only the centre and the amplification, so the view is built again from these
    // three numbers.
    request.view = posterViewOfCentre(xcenter, ycenter, amplification);
    // In double precision describe clears both texts, so the line is just "digits ," and splits
    // into two empty texts here.
    request.xcenterText = digits.substr(0, digitsComma);
    request.ycenterText = digits.substr(digitsComma + 1);
    out.counts = lines["holds"] == "counts";
    return {};
}

// Writes the lowest byte first, whatever the machine's own order: 0x0102 in 2 bytes goes out as 02
// 01. Bytes of the value above the given number are dropped.
void putLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

uint64_t getLittleEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    // Starts at the last byte, which is the highest: 02 01 gives 1 first, then 1 * 256 + 2 = 258.
    for (int b = count - 1; b >= 0; --b) value = value << 8 | bytes[b];
    return value;
}

struct Trailer {
    uint64_t bandBytes = 0;
    uint32_t crc = 0;
    BandSum sum;

    std::vector<uint8_t> bytes() const {
        // The mark is set character by character, without a closing zero, so its sizeof is exactly
        // the 8 bytes written.
        std::vector<uint8_t> out(kTrailerMark, kTrailerMark + sizeof kTrailerMark);
        putLittleEndian(out, bandBytes, 8);
        putLittleEndian(out, crc, 4);
        putLittleEndian(out, sum.adler, 4);
        putLittleEndian(out, sum.rawBytes, 8);
        // A negative count keeps its bit pattern: -1 goes out as FF FF, and the cast to int16_t in
        // read makes it -1 again.
        putLittleEndian(out, static_cast<uint16_t>(sum.lowest), 2);
        putLittleEndian(out, 0, 2);
        return out;
    }
    // Needs kTrailerBytes readable bytes. The fields lie at offsets 8, 16, 20, 24 and 32, in the
    // order bytes writes them; the two zeros at 34 are not looked at. Without the mark it returns
    // false and leaves the trailer as it was.
    bool read(const uint8_t* bytes) {
        if (!std::equal(kTrailerMark, kTrailerMark + sizeof kTrailerMark, bytes)) return false;
        bandBytes = getLittleEndian(bytes + 8, 8);
        crc = static_cast<uint32_t>(getLittleEndian(bytes + 16, 4));
        sum.adler = static_cast<uint32_t>(getLittleEndian(bytes + 20, 4));
        sum.rawBytes = getLittleEndian(bytes + 24, 8);
        sum.lowest = static_cast<int16_t>(getLittleEndian(bytes + 32, 2));
        return true;
    }
};

// Passes the bytes on, keeping their CRC-32 and their count.
class CheckedOutput final : public ByteOutput {
public:
    explicit CheckedOutput(ByteOutput& next) : next_(next) {}
    std::string write(const uint8_t* bytes, size_t count) override {
        for (size_t done = 0; done < count;) {
            // zlib's crc32 takes its length as a uInt, which is narrower than size_t on 64-bit
            // systems, so a large write is summed in pieces of at most 1 GiB. The running value
            // carries over, and the result is the same as in one go.
            const auto piece = static_cast<uInt>(std::min<size_t>(count - done, 1u << 30));
            crc_ = static_cast<uint32_t>(crc32(crc_, bytes + done, piece));
            done += piece;
        }
        // The CRC-32 and the count move on before the write is known to have worked. A failed
        // write therefore leaves them ahead of the file, which is harmless only because the part
        // is then given up.
        bytes_ += count;
        return next_.write(bytes, count);
    }
    uint32_t crc() const { return crc_; }
    uint64_t bytes() const { return bytes_; }

private:
    ByteOutput& next_;
    uint32_t crc_ = 0;
    uint64_t bytes_ = 0;
};

// Takes only a request that posterPartRefusal has let through, since the format is read from the
// path without a test. The path, and in double precision the centre's texts, are emptied because
// they do not shape the poster.
Description describe(const PosterRequest& request, PosterPart part) {
    Description description;
    description.version = kVersion;
    description.part = part;
    description.band = posterPartBand(request.width, request.height, part.k, part.n);
    description.format = *posterFormatOf(request.path);
    description.request = request;
    description.request.path.clear();
    if (!request.deep) {
        description.request.xcenterText.clear();
        description.request.ycenterText.clear();
    }
    // A deep BMP or PNG is coloured by counts above the whole poster's lowest one, which a single
    // part cannot know. Such a part keeps its raw counts and leaves the colouring to the join.
    description.counts = request.deep && description.format != PosterFormat::Npy;
    return description;
}

PosterOutcome writePartInto(ReplacingFile& file, const PosterRequest& request, PosterPart part,
                            const PipelineOptions& options, const std::atomic<bool>* stop,
                            const std::function<void(int rowsWritten)>& rowDone) {
    using Status = PosterOutcome::Status;
    // Comes before anything else because describe and posterCountingOf need a request that can be
    // made, and because a refused part must not touch the disk.
    if (std::optional<Refusal> refusal = posterPartRefusal(request, part))
        return {Status::Refused, refusal->reason};
    const std::string path = posterPartPath(request.path, part);
    const Description description = describe(request, part);
    const PosterCounting counting = posterCountingOf(request);
    // The layout the band really has in this file, which for counts is that of .npy rows although
    // the description names the poster's own format.
    const PosterFormat held = description.counts ? PosterFormat::Npy : description.format;
    const std::string text = description.text();
    // An upper bound for a PNG band, whose deflated size is not known yet, and the exact size for
    // the others.
    const uint64_t bytes = text.size() + posterBandBytes(held, request.width, description.band) + kTrailerBytes;
    if (std::string reason = file.open(path); !reason.empty())
        return {Status::Failed, "Part " + inQuotes(path) + " could not be opened: " + reason + "."};
    if (std::string reason = file.roomFor(bytes); !reason.empty())
        return {Status::Failed, "Part " + inQuotes(path) + " not written: " + reason + "." +
                                    removeIncompletePoster(file)};
    OutputOf<ReplacingFile> output(file);
    // Description and band go through here, so the CRC-32 covers both. The trailer is written past
    // it, straight to the file, because it holds that very sum.
    CheckedOutput checked(output);
    const std::unique_ptr<BandWriter> writer =
        makeBandWriter(held, posterLabelOf(request), description.band, checked, options.threads);
    std::string reason = checked.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    PosterResult result;
    if (reason.empty()) {
        result = renderPosterRows(counting.geometry, description.band.first, description.band.last,
                                  *writer, options, stop, rowDone, counting.deep.get());
        reason = result.reason;
    }
    const bool complete = reason.empty() && result.end == PosterResult::End::Complete;
    // Must come before the trailer is built: finish may still write bytes of the band, and these
    // have to be in the length, the CRC-32 and the sum.
    if (complete) reason = writer->finish();
    if (complete && reason.empty()) {
        // The checked count includes the description, so its length is taken off: 1200 bytes
        // passed on with a description of 200 make a band of 1000.
        const Trailer trailer{checked.bytes() - text.size(), checked.crc(), writer->sum()};
        const std::vector<uint8_t> end = trailer.bytes();
        reason = output.write(end.data(), end.size());
    }
    if (complete && reason.empty()) reason = file.commit();
    if (complete && reason.empty())
        return {Status::Written, "Part " + inQuotes(path) + " written: rows " +
                                     std::to_string(description.band.first + 1) + " to " +
                                     std::to_string(description.band.last) + " of " +
                                     std::to_string(request.height) + "."};
    // With no reason given, a finished part has already returned above, so what is left is a
    // rendering that ended early without an error: a stop.
    if (reason.empty())
        return {Status::Stopped, "Part " + inQuotes(path) + " stopped after " +
                                     std::to_string(result.rowsWritten) + " of " +
                                     std::to_string(description.band.rows()) + " rows." +
                                     removeIncompletePoster(file)};
    return {Status::Failed, "Part " + inQuotes(path) + " could not be written: " + reason + "." +
                                removeIncompletePoster(file)};
}

// A part file opened for the join: its description, trailer and where its band lies.
struct OpenPart {
    std::string path;
    Description description;
    Trailer trailer;
    uint64_t bandAt = 0;
    int fd = -1;
    OpenPart() = default;
    // Moving swaps with a fresh object whose fd is -1, so the source gives up its descriptor and
    // the file is closed once. Declaring the moves also rules out copies, which would close the
    // same descriptor twice.
    OpenPart(OpenPart&& other) noexcept { *this = std::move(other); }
    OpenPart& operator=(OpenPart&& other) noexcept {
        std::swap(path, other.path);
        std::swap(description, other.description);
        std::swap(trailer, other.trailer);
        std::swap(bandAt, other.bandAt);
        std::swap(fd, other.fd);
        return *this;
    }
    ~OpenPart() {
        if (fd >= 0) ::close(fd);
    }

    // Reads count bytes at the offset into the buffer; the empty text or the reason.
    std::string readAt(uint64_t offset, uint8_t* buffer, size_t count) const {
        while (count > 0) {
            // pread may return fewer bytes than asked, so the loop goes on until the count is met;
            // a call broken off by a signal is tried again. It takes the offset as an argument and
            // moves no file position, so bands can be read in any order.
            const ssize_t got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::strerror(errno);
            if (got == 0) return "it ended early";
            buffer += got;
            offset += static_cast<uint64_t>(got);
            count -= static_cast<size_t>(got);
        }
        return {};
    }
};

// Opens the part and checks it whole against its CRC-32; the empty text, or why it is
// refused (naming it).
std::string openPart(const std::string& path, OpenPart& part) {
    part.path = path;
    part.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (part.fd < 0) return "part " + inQuotes(path) + " cannot be read: " + std::strerror(errno);
    struct stat status {};
    // The checks below rest on st_size, which tells the length of the contents only for a regular
    // file. A folder can be opened for reading too and is turned away here.
    if (::fstat(part.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return "part " + inQuotes(path) + " is not a plain file";
    const auto size = static_cast<uint64_t>(status.st_size);
    const std::string damaged = "part " + inQuotes(path) + " is damaged: ";
    // A file shorter than the limit is read whole. Otherwise the blank line must turn up within
    // the first 4096 bytes, or the description counts as incomplete.
    std::vector<uint8_t> head(std::min<uint64_t>(size, kMostDescriptionBytes));
    if (std::string reason = part.readAt(0, head.data(), head.size()); !reason.empty())
        return damaged + reason;
    const std::string text(head.begin(), head.end());
    const size_t end = text.find("\n\n");
    if (end == std::string::npos) return damaged + "its description is incomplete";
    if (std::string reason = parseDescription(text.substr(0, end + 2), part.description); !reason.empty())
        return damaged + reason;
    part.bandAt = end + 2;
    uint8_t trailer[kTrailerBytes];
    // The order matters: the first test keeps size - kTrailerBytes from wrapping below zero, and
    // the trailer must be read before its length is used. The three pieces must fill the file
    // exactly: 200 bytes of description, 1000 of band and 36 of trailer need a size of 1236.
    if (size < part.bandAt + kTrailerBytes ||
        !part.readAt(size - kTrailerBytes, trailer, kTrailerBytes).empty() || !part.trailer.read(trailer) ||
        part.bandAt + part.trailer.bandBytes + kTrailerBytes != size)
        return damaged + "it is incomplete (it does not end where its trailer says)";
    std::vector<uint8_t> buffer(1 << 20);
    uint32_t crc = 0;
    // Reads all but the trailer, the same bytes CheckedOutput summed while writing, in pieces of 1
    // MiB so that memory does not grow with the part.
    for (uint64_t at = 0; at < size - kTrailerBytes;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - kTrailerBytes - at));
        if (std::string reason = part.readAt(at, buffer.data(), count); !reason.empty())
            return damaged + reason;
        crc = static_cast<uint32_t>(crc32(crc, buffer.data(), static_cast<uInt>(count)));
        at += count;
    }
    if (crc != part.trailer.crc) return damaged + "its checksum does not match its bytes";
    return {};
}

// The parts of `file` in its folder: every FILE.part-K-of-N.
std::vector<std::string> partsBeside(const std::string& file) {
    namespace fs = std::filesystem;
    const fs::path path(file);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::vector<std::string> parts;
    std::error_code error;
    // The error_code forms keep a folder that cannot be read from throwing. The listing then just
    // ends, and gatherParts reports what is absent from what was found.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const auto named = posterOfPartPath(name);
        if (named && named->first == path.filename().string())
            parts.push_back(path.has_parent_path() ? (path.parent_path() / name).string() : name);
    }
    // Sorted as text, which puts part-10 before part-2. This only settles which part the others
    // are compared with; gatherParts puts them in order by number.
    std::sort(parts.begin(), parts.end());
    return parts;
}

// Opens and checks every part, and that together they are the whole poster `file`: the
// empty text, or why not.
std::string gatherParts(const std::string& file, const std::vector<std::string>& paths,
                        std::vector<OpenPart>& parts) {
    if (paths.empty())
        return "no parts of it were found (they are named " + inQuotes(file + ".part-K-of-N") + ")";
    std::vector<OpenPart> opened;
    for (const std::string& path : paths) {
        // Each part stays open after its check, so the join reads from the same open file that was
        // summed. On an early return the destructors close them all.
        OpenPart part;
        if (std::string reason = openPart(path, part); !reason.empty()) return reason;
        const auto named = posterOfPartPath(path);
        const PosterPart& says = part.description.part;
        // The numbers in the name are compared only when the name has the usual form; a part given
        // under another name goes by its description alone.
        if (named && (named->second.k != says.k || named->second.n != says.n))
            return "part " + inQuotes(path) + " holds part " + std::to_string(says.k) + " of " +
                   std::to_string(says.n) + ", not the part its name says";
        opened.push_back(std::move(part));
    }
    const OpenPart& first = opened.front();
    const auto firstLines = first.description.posterLines();
    for (const OpenPart& part : opened) {
        // Compared with this program's version and not just with the first part's, so parts that
        // agree among themselves are still refused when another version made them.
        if (part.description.version != kVersion)
            return "part " + inQuotes(part.path) + " was made by Quorvane " + part.description.version +
                   " and this is Quorvane " + kVersion + ": make and join all parts with one version";
        const auto lines = part.description.posterLines();
        for (size_t k = 0; k < lines.size(); ++k)
            if (lines[k] != firstLines[k] && lines[k].first == "parts")
                return "parts of two splits are there: " + inQuotes(first.path) + " is one of " +
                       firstLines[k].second + " parts, " + inQuotes(part.path) + " one of " +
                       lines[k].second + " (name the parts to join)";
            else if (lines[k] != firstLines[k])
                return "part " + inQuotes(part.path) + " is not of the same poster as " + inQuotes(first.path) +
                       " (its " + lines[k].first + " is " + lines[k].second + ", not " + firstLines[k].second + ")";
    }
    // A copy, since first refers to an element of opened that the loop below empties.
    const Description poster = first.description;  // the parts are moved below
    if (posterFormatOf(file) != poster.format)
        return "its name does not end in ." + std::string(formatName(poster.format)) + ", the parts' format";
    const int n = poster.part.n;
    // Slot k - 1 takes part k. An fd of -1 marks a slot as still free, which the tests for doubles
    // and for missing parts rely on.
    std::vector<OpenPart> byNumber(static_cast<size_t>(std::max(n, 0)));
    for (OpenPart& part : opened) {
        const int k = part.description.part.k;
        if (k < 1 || k > n) return "part " + inQuotes(part.path) + " is damaged: its part number is out of range";
        if (byNumber[k - 1].fd >= 0)
            return "parts " + inQuotes(byNumber[k - 1].path) + " and " + inQuotes(part.path) + " are both part " +
                   std::to_string(k) + " of " + std::to_string(n);
        // The rows are worked out afresh from the size and the split, and the part's must equal
        // them. With each number present exactly once, the bands then follow one another as the
        // split laid them out.
        const PosterBand band = posterPartBand(poster.request.width, poster.request.height, k, n);
        if (band.first != part.description.band.first || band.last != part.description.band.last ||
            posterSizeRefusal(poster.request.width, poster.request.height) ||
            n > posterUnitCount(poster.request.width, poster.request.height))
            return "part " + inQuotes(part.path) + " is damaged: its rows are not part " + std::to_string(k) +
                   " of " + std::to_string(n) + " of its poster";
        byNumber[k - 1] = std::move(part);
    }
    for (int k = 1; k <= n; ++k)
        if (byNumber[k - 1].fd < 0)
            return "part " + std::to_string(k) + " of " + std::to_string(n) + " (" +
                   inQuotes(posterPartPath(file, {k, n})) + ") is missing";
    // Handed over only when all checks have passed, in order of number and so from the top of the
    // poster down.
    parts = std::move(byNumber);
    return {};
}

// Copies the parts' bands into the output as they lie in the file: a bitmap's bottom band first.
std::string copyBands(const std::vector<OpenPart>& parts, PosterFormat format, ByteOutput& output) {
    std::vector<uint8_t> buffer(1 << 20);
    for (size_t k = 0; k < parts.size(); ++k) {
        // A bitmap stores its rows from the bottom up, so of three parts the third is copied
        // first, then the second and the first.
        const OpenPart& part = format == PosterFormat::Bmp ? parts[parts.size() - 1 - k] : parts[k];
        for (uint64_t done = 0; done < part.trailer.bandBytes;) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(buffer.size(), part.trailer.bandBytes - done));
            if (std::string reason = part.readAt(part.bandAt + done, buffer.data(), count); !reason.empty())
                return "part " + inQuotes(part.path) + " could not be read: " + reason;
            if (std::string reason = output.write(buffer.data(), count); !reason.empty()) return reason;
            done += count;
        }
    }
    return {};
}

// Colours the parts' counts into the writer's band, each row in the writer's order.
std::string colourCounts(const std::vector<OpenPart>& parts, int width, int height, BandWriter& writer) {
    std::vector<uint8_t> bytes(2 * static_cast<size_t>(width));
    std::vector<int16_t> counts(static_cast<size_t>(width));
    // Starts at the part that holds the writer's first row: the last part when it goes bottom-up,
    // the first otherwise.
    size_t k = writer.bottomUp() ? parts.size() - 1 : 0;
    for (int written = 0; written < height; ++written) {
        // For a height of 100 a bottom-up writer gets rows 99, 98 and so on to 0, any other 0 to
        // 99. The two loops below then move k to the part whose half-open band holds the row.
        const int row = writer.bottomUp() ? height - 1 - written : written;
        while (row < parts[k].description.band.first) --k;
        while (row >= parts[k].description.band.last) ++k;
        const OpenPart& part = parts[k];
        // Counts lie top-down in the band, 2 bytes each, whichever way the writer goes. Row 150 of
        // a band that starts at row 100, at a width of 800, is 50 * 1600 = 80000 bytes into it.
        const uint64_t at = part.bandAt + static_cast<uint64_t>(row - part.description.band.first) * bytes.size();
        if (std::string reason = part.readAt(at, bytes.data(), bytes.size()); !reason.empty())
            return "part " + inQuotes(part.path) + " could not be read: " + reason;
        // Puts together the low and the high byte as the .npy band writer laid them down: 2C 01
        // becomes 0x012C = 300.
        for (int x = 0; x < width; ++x)
            counts[x] = static_cast<int16_t>(bytes[2 * x] | bytes[2 * x + 1] << 8);
        if (std::string reason = writer.writeRow(counts.data(), width); !reason.empty()) return reason;
    }
    return writer.finish();
}

PosterOutcome joinInto(ReplacingFile& file, const std::string& path, const std::vector<std::string>& named,
                       const PipelineOptions& options) {
    using Status = PosterOutcome::Status;
    const std::string notJoined = "Poster " + inQuotes(path) + " not joined: ";
    std::vector<OpenPart> parts;
    // Parts named by the caller are taken as given, and the folder is searched only when none are.
    // The poster's file is opened only after this has passed, so a refused join leaves an earlier
    // poster alone.
    if (std::string reason = gatherParts(path, named.empty() ? partsBeside(path) : named, parts);
        !reason.empty())
        return {Status::Refused, notJoined + reason + "."};
    const Description& poster = parts.front().description;
    const PosterRequest& request = poster.request;
    PosterLabel label = posterLabelOf(request);
    BandSum whole;
    uint64_t bandBytes = 0;
    for (const OpenPart& part : parts) {
        // Parts are taken top to bottom, since an Adler-32 depends on the order of its bytes. The
        // starting sum is that of no bytes: an Adler-32 of 1, length 0 and the highest possible
        // lowest count.
        whole = combineBandSums(whole, part.trailer.sum);
        bandBytes += part.trailer.bandBytes;
    }
    if (poster.counts) {
        // The lowest count gets the colour of count 1: with a lowest of 250 the offset is 249, so
        // 250 is coloured as 1 and 260 as 11. It must be set before the head and the writer are
        // made from the label.
        label.colourOffset = static_cast<int16_t>(whole.lowest - 1);
        // The trailers give the size of the stored counts here, not of the coloured rows, so the
        // room is worked out again for the whole poster in its own format.
        bandBytes = posterBandBytes(poster.format, request.width, {0, request.height});
    }
    const std::vector<uint8_t> head = posterHead(poster.format, label);
    if (std::string reason = file.open(path); !reason.empty())
        return {Status::Failed, "Poster " + inQuotes(path) + " could not be opened: " + reason + "."};
    // The tail is made here from an empty sum for its size alone; the real one is written after
    // the rows.
    if (std::string reason = file.roomFor(head.size() + bandBytes + posterTail(poster.format, {}).size());
        !reason.empty())
        return {Status::Failed, notJoined + reason + "." + removeIncompletePoster(file)};
    OutputOf<ReplacingFile> output(file);
    std::string reason = output.write(head.data(), head.size());
    if (reason.empty() && poster.counts) {
        const std::unique_ptr<BandWriter> writer =
            makeBandWriter(poster.format, label, {0, request.height}, output, options.threads);
        reason = colourCounts(parts, request.width, request.height, *writer);
        // The trailers' sums belong to the bands of counts, whose writer leaves the Adler-32 and
        // the raw length untouched. The tail needs those of the rows just written.
        whole = writer->sum();
    } else if (reason.empty()) {
        reason = copyBands(parts, poster.format, output);
    }
    if (reason.empty()) {
        const std::vector<uint8_t> tail = posterTail(poster.format, whole);
        reason = output.write(tail.data(), tail.size());
    }
    if (reason.empty()) reason = file.commit();
    if (reason.empty())
        return {Status::Written, "Poster " + inQuotes(path) + " joined from " + std::to_string(parts.size()) +
                                     " parts: " + std::to_string(request.width) + " x " +
                                     std::to_string(request.height) + " pixels."};
    return {Status::Failed, "Poster " + inQuotes(path) + " could not be joined: " + reason + "." +
                                removeIncompletePoster(file)};
}

}  // namespace

std::string posterPartPath(const std::string& file, PosterPart part) {
    return file + ".part-" + std::to_string(part.k) + "-of-" + std::to_string(part.n);
}

std::optional<std::pair<std::string, PosterPart>> posterOfPartPath(const std::string& path) {
    // Splits "a.png.part-2-of-4" into "a.png", 2 and 4. Numbers have no leading zero and at most 9
    // digits, so they stay below 2^31 and the two reads below cannot overflow an int. That K is
    // not above N is not checked here.
    static const std::regex name("^(.+)\\.part-([1-9][0-9]{0,8})-of-([1-9][0-9]{0,8})$");
    std::smatch match;
    if (!std::regex_match(path, match, name)) return std::nullopt;
    PosterPart part;
    readWhole(match[2].str(), part.k);
    readWhole(match[3].str(), part.n);
    return std::pair{match[1].str(), part};
}

std::optional<Refusal> posterPartRefusal(const PosterRequest& request, PosterPart part) {
    if (std::optional<Refusal> refusal = posterRequestRefusal(request)) return refusal;
    // Asked only after the request itself has passed, so the unit count is taken of a size that
    // can be made.
    const int most = posterUnitCount(request.width, request.height);
    const std::string refused =
        "Part " + std::to_string(part.k) + " of " + std::to_string(part.n) + " refused: ";
    if (part.n < 1 || part.k < 1 || part.k > part.n)
        return Refusal{refused + "give K/N with K from 1 to N."};
    // Each part must hold at least one whole unit of rows, because a PNG band has to start at a
    // unit's first row. With 12 units, 12 parts are accepted and 13 refused.
    if (part.n > most)
        return Refusal{refused + "a poster " + std::to_string(request.width) + " pixels wide and " +
                       std::to_string(request.height) + " high splits into at most " +
                       std::to_string(most) + " parts (" +
                       std::to_string(posterUnitRows(request.width)) + " rows each at least)."};
    return std::nullopt;
}

PosterOutcome writePosterPart(const PosterRequest& request, PosterPart part,
                              const PipelineOptions& options, const std::atomic<bool>* stop,
                              const std::function<void(int rowsWritten)>& rowDone) {
    // Declared outside the try so that it is still there in the handler, which has to remove the
    // unfinished file. Only a lack of memory is turned into an outcome; other exceptions pass
    // through.
    ReplacingFile file;
    try {
        return writePartInto(file, request, part, options, stop, rowDone);
    } catch (const std::bad_alloc&) {
        const std::string path = posterPartPath(request.path, part);
        return {PosterOutcome::Status::Failed, "Part " + inQuotes(path) +
                                                   " not written: the memory for its rows could not be had." +
                                                   removeIncompletePoster(file)};
    }
}

PosterOutcome joinPosterParts(const std::string& file, const std::vector<std::string>& parts,
                              const PipelineOptions& options) {
    // Outlives the try for the same reason as in writePosterPart: the handler removes what the
    // join had begun to write.
    ReplacingFile output;
    try {
        return joinInto(output, file, parts, options);
    } catch (const std::bad_alloc&) {
        return {PosterOutcome::Status::Failed, "Poster " + inQuotes(file) +
                                                   " not joined: the memory for its rows could not be had." +
                                                   removeIncompletePoster(output)};
    }
}

}  // namespace quorvane
