// FLIC animations (.fli, .flc) in the published layout.
#include "tools/worldgen/media/flic_file.h"

#include <algorithm>
#include <stdexcept>

#include "tools/worldgen/formats/bytes.h"

namespace worldgen {

namespace {

// Splits values[a, b) into runs of one repeated value (three or more) and literal stretches,
// each at most `most` long, and hands them on in order: run(value, count) and literal(first, count).
template <typename T, typename Run, typename Literal>
void pack(const T* values, int a, int b, int most, Run run, Literal literal) {
    // Each round looks for a run at i first and takes a literal stretch only when there is none.
    // With `most` at 127, the values 5 5 7 7 7 are handed on as literal(0, 2) and run(7, 3). A
    // literal gets a position rather than a value, so the callers copy from their own row.
    int i = a;
    while (i < b) {
        int same = 1;
        while (i + same < b && same < most && values[i + same] == values[i]) ++same;
        if (same >= 3) {
            run(values[i], same);
            i += same;
            continue;
        }
        int j = i;
        // The stretch stops where three equal values begin, which the next round then codes as a
        // run. With `most` at three or more it takes at least one value, because the test above
        // has just found fewer than three at i; otherwise the outer loop would not advance.
        while (j < b && j - i < most) {
            int k = 1;
            while (j + k < b && k < 3 && values[j + k] == values[j]) ++k;
            if (k >= 3) break;
            ++j;
        }
        literal(i, j - i);
        i = j;
    }
}

// Writes a zero size and hands its offset back through `start`; chunk_end needs that offset to
// fill the size in. Nested chunks each keep their own.
void chunk_head(Bytes& out, size_t& start, uint16_t type) {
    start = out.size();
    out.u32(0);
    out.u16(type);
}
// Pads before measuring, so the size counts the pad byte as well as the six bytes of the head. A
// chunk without data gets size 6.
void chunk_end(Bytes& out, size_t start) {
    if (out.size() % 2) out.u8(0);
    out.patch_u32(start, static_cast<uint32_t>(out.size() - start));
}

void colour_chunk(Bytes& out, FlicKind kind, const Palette& palette) {
    size_t c;
    chunk_head(out, c, kind == FlicKind::kFli ? flic::kColour64 : flic::kColour256);
    out.u16(1);  // one packet: no skip, all 256 colours
    out.u8(0);
    // A count of zero stands for 256, which does not fit in the byte.
    out.u8(0);
    // The .fli chunk holds six bits per component, so 255 becomes 63; the .flc chunk keeps all
    // eight.
    const int shift = kind == FlicKind::kFli ? 2 : 0;
    for (const Rgb& rgb : palette.colours()) {
        out.u8(static_cast<uint8_t>(rgb.r >> shift));
        out.u8(static_cast<uint8_t>(rgb.g >> shift));
        out.u8(static_cast<uint8_t>(rgb.b >> shift));
    }
    chunk_end(out, c);
}

void byte_run_rows(Bytes& out, const FlicFrame& f, int width, int height) {
    for (int y = 0; y < height; ++y) {
        out.u8(0);  // the old packet count, which readers ignore
        const uint8_t* row = f.data() + static_cast<size_t>(y) * width;
        // Here a positive count repeats one byte and a negative one announces literal bytes, so
        // three literals start with 0xFD. The line deltas use the opposite signs. The limit of 127
        // keeps either count within a signed byte.
        pack(row, 0, width, 127, [&](uint8_t v, int n) { out.u8(static_cast<uint8_t>(n)), out.u8(v); },
             [&](int first, int n) {
                 out.u8(static_cast<uint8_t>(-n));
                 out.append(row + first, static_cast<size_t>(n));
             });
    }
}

// A line's changed stretches as (skip, from, to) in units of `unit` pixels, each skip at most
// `max_skip` units (longer gaps become empty packets).
struct Stretch {
    // The range is half open, and from == to marks a packet that only moves the position.
    int skip, from, to;
};
template <typename T>
std::vector<Stretch> changes(const T* before, const T* after, int count, int max_skip) {
    std::vector<Stretch> out;
    int x = 0, last = 0;
    while (x < count) {
        if (before[x] == after[x]) {
            ++x;
            continue;
        }
        // The stretch ends at the first three unchanged values in a row, or after the last change
        // when the row ends sooner. If only values 10 and 13 differ, the result is the single
        // stretch {10, 10, 14}.
        int end = x;
        // Close gaps of one or two equal values: a new packet costs two bytes.
        while (end < count && (before[end] != after[end] || (end + 2 < count && before[end + 2] != after[end + 2]) ||
                               (end + 1 < count && before[end + 1] != after[end + 1])))
            ++end;
        int skip = x - last;
        // The skip must fit the packet's byte. With max_skip at 255, a gap of 600 becomes two
        // empty packets of 255 and a final skip of 90.
        while (skip > max_skip) {
            out.push_back({max_skip, last, last});
            last += max_skip;
            skip -= max_skip;
        }
        out.push_back({skip, x, end});
        last = x = end;
    }
    return out;
}

// Unchanged rows at the top and bottom are trimmed and the rest is coded row by row. If all
// changes lie in rows 150 to 177, the chunk starts with 150 and 28. An unchanged row in between
// still takes a byte, its packet count of zero.
void delta_fli(Bytes& out, const FlicFrame& before, const FlicFrame& after, int width, int height) {
    int first = 0, last = height - 1;
    auto row = [&](const FlicFrame& f, int y) { return f.data() + static_cast<size_t>(y) * width; };
    while (first < height && std::equal(row(before, first), row(before, first) + width, row(after, first))) ++first;
    while (last > first && std::equal(row(before, last), row(before, last) + width, row(after, last))) --last;
    // For equal frames `first` reaches height; both words are then zero and the loop below writes
    // no rows.
    out.u16(static_cast<uint16_t>(first == height ? 0 : first));
    out.u16(static_cast<uint16_t>(first == height ? 0 : last - first + 1));
    for (int y = first; y <= last && first < height; ++y) {
        const uint8_t* now = row(after, y);
        const size_t count_at = out.size();
        out.u8(0);
        int packets = 0;
        for (const Stretch& s : changes(row(before, y), now, width, 255)) {
            // pack may split one stretch into several packets. Only the first of them carries the
            // skip; it is then cleared, because the next packet starts where the previous one
            // ended.
            int skip = s.skip;
            if (s.from == s.to) {
                out.u8(static_cast<uint8_t>(skip)), out.u8(0), ++packets;
                continue;
            }
            pack(now, s.from, s.to, 127,
                 [&](uint8_t v, int n) {
                     out.u8(static_cast<uint8_t>(skip)), out.u8(static_cast<uint8_t>(-n)), out.u8(v);
                     skip = 0, ++packets;
                 },
                 [&](int from, int n) {
                     out.u8(static_cast<uint8_t>(skip)), out.u8(static_cast<uint8_t>(n));
                     out.append(now + from, static_cast<size_t>(n));
                     skip = 0, ++packets;
                 });
        }
        // The count has a single byte in front of the row's packets, so a larger one would be cut
        // off and the reader would lose its place.
        if (packets > 255) throw std::logic_error("flic: too many packets on a line");
        out.data()[count_at] = static_cast<uint8_t>(packets);
    }
}

// Works like delta_fli, but on pairs of pixels: stretches and packet counts are in words, while
// the skips written are in pixels. It relies on the even width that flic_file checks.
void delta_flc(Bytes& out, const FlicFrame& before, const FlicFrame& after, int width, int height) {
    const int words = width / 2;
    // A word holds two pixels, the left one in its low byte.
    auto row = [&](const FlicFrame& f, int y) {
        std::vector<uint16_t> w(static_cast<size_t>(words));
        const uint8_t* p = f.data() + static_cast<size_t>(y) * width;
        for (int k = 0; k < words; ++k) w[static_cast<size_t>(k)] = static_cast<uint16_t>(p[2 * k] | p[2 * k + 1] << 8);
        return w;
    };
    const size_t lines_at = out.size();
    out.u16(0);
    int lines = 0, skipped = 0;
    for (int y = 0; y < height; ++y) {
        const std::vector<uint16_t> was = row(before, y), now = row(after, y);
        // The limit is 127 words because the skip is doubled into pixels below, and 254 still fits
        // in a byte.
        const std::vector<Stretch> stretches = changes(was.data(), now.data(), words, 127);
        if (stretches.empty()) {
            ++skipped;
            continue;
        }
        // Unchanged rows are saved up and written as one negative word before the next changed
        // row, so 150 of them give 0xFF6A. Those after the last changed row are never written.
        if (skipped) out.u16(static_cast<uint16_t>(-skipped)), skipped = 0;
        const size_t count_at = out.size();
        out.u16(0);
        int packets = 0;
        for (const Stretch& s : stretches) {
            int skip = s.skip * 2;
            if (s.from == s.to) {
                out.u8(static_cast<uint8_t>(skip)), out.u8(0), ++packets;
                continue;
            }
            pack(now.data(), s.from, s.to, 127,
                 [&](uint16_t v, int n) {
                     out.u8(static_cast<uint8_t>(skip)), out.u8(static_cast<uint8_t>(-n)), out.u16(v);
                     skip = 0, ++packets;
                 },
                 [&](int from, int n) {
                     out.u8(static_cast<uint8_t>(skip)), out.u8(static_cast<uint8_t>(n));
                     for (int k = 0; k < n; ++k) out.u16(now[static_cast<size_t>(from + k)]);
                     skip = 0, ++packets;
                 });
        }
        // The packet count is a word here, patched low byte first, so it needs no check against
        // 255.
        out.data()[count_at] = static_cast<uint8_t>(packets);
        out.data()[count_at + 1] = static_cast<uint8_t>(packets >> 8);
        ++lines;
    }
    // Counts only the rows that have packets, not the skip words between them.
    out.data()[lines_at] = static_cast<uint8_t>(lines);
    out.data()[lines_at + 1] = static_cast<uint8_t>(lines >> 8);
}

// A postage stamp: a small copy of the first frame, every fourth pixel of every fourth row.
void stamp_chunk(Bytes& out, const FlicFrame& f, int width, int height) {
    size_t c;
    chunk_head(out, c, flic::kStamp);
    // A 320 x 200 picture gives an 80 x 50 stamp; the division drops what is left over when a side
    // is no multiple of four.
    const int w = width / 4, h = height / 4;
    out.u16(static_cast<uint16_t>(h));
    out.u16(static_cast<uint16_t>(w));
    out.u16(1);  // the stamp's colours are the animation's
    size_t inner;
    chunk_head(out, inner, flic::kCopy);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.u8(f[static_cast<size_t>(y * 4) * width + static_cast<size_t>(x * 4)]);
    // The inner chunk closes first so that the outer size includes its data and any padding.
    chunk_end(out, inner);
    chunk_end(out, c);
}

}  // namespace

std::vector<uint8_t> flic_file(FlicKind kind, int width, int height, int frame_ms, const Palette& palette,
                               const std::vector<FlicFrame>& frames) {
    if (width % 2 || frames.empty()) throw std::logic_error("flic: odd width or no frames");
    const size_t pixels = static_cast<size_t>(width) * height;
    Bytes out;
    // Room for the file header, which is built last because it needs the total size and the frame
    // offsets. Reserving it now makes each position in `out` a position in the file.
    out.zeros(128);
    uint32_t frame_offsets[2] = {0, 0};
    for (size_t i = 0; i < frames.size(); ++i) {
        const FlicFrame& f = frames[i];
        if (f.size() != pixels) throw std::logic_error("flic: frame of the wrong size");
        if (i < 2) frame_offsets[i] = static_cast<uint32_t>(out.size());
        const size_t frame_at = out.size();
        out.u32(0);
        out.u16(flic::kFrame);
        out.u16(0);  // sub-chunks, patched below
        out.zeros(8);
        int chunks = 0;
        const bool black = std::all_of(f.begin(), f.end(), [](uint8_t v) { return v == 0; });
        if (i == 0) {
            if (kind == FlicKind::kFlc) stamp_chunk(out, f, width, height), ++chunks;
            colour_chunk(out, kind, palette), ++chunks;
        }
        size_t c;
        // This test comes first so that a second black frame in a row is stored as empty too. An
        // empty frame is its 16-byte head with a chunk count of zero.
        if (i > 0 && f == frames[i - 1]) {
            // an empty frame: the picture stays
        } else if (black) {
            chunk_head(out, c, flic::kBlack);
            chunk_end(out, c), ++chunks;
        } else if (i == 0) {
            chunk_head(out, c, flic::kByteRun);
            byte_run_rows(out, f, width, height);
            chunk_end(out, c), ++chunks;
        } else if (std::all_of(frames[i - 1].begin(), frames[i - 1].end(), [](uint8_t v) { return v == 0; })) {
            chunk_head(out, c, flic::kCopy);
            out.append(f);
            chunk_end(out, c), ++chunks;
        } else {
            chunk_head(out, c, kind == FlicKind::kFli ? flic::kDeltaFli : flic::kDeltaFlc);
            if (kind == FlicKind::kFli)
                delta_fli(out, frames[i - 1], f, width, height);
            else
                delta_flc(out, frames[i - 1], f, width, height);
            chunk_end(out, c), ++chunks;
        }
        out.patch_u32(frame_at, static_cast<uint32_t>(out.size() - frame_at));
        // The count lies after the four-byte size and two-byte type. One byte is enough, since a
        // frame gets at most three chunks: stamp, colours and picture.
        out.data()[frame_at + 6] = static_cast<uint8_t>(chunks);
    }
    std::vector<uint8_t> bytes = out.take();
    Bytes head;
    head.u32(static_cast<uint32_t>(bytes.size()));
    head.u16(kind == FlicKind::kFli ? 0xAF11 : 0xAF12);
    head.u16(static_cast<uint16_t>(frames.size()));
    head.u16(static_cast<uint16_t>(width));
    head.u16(static_cast<uint16_t>(height));
    head.u16(8);
    head.u16(3);  // flags: written completely
    if (kind == FlicKind::kFli) {
        // Whole ticks, rounded down: 100 ms gives 7, and anything under 15 ms gives 0. Both
        // branches write four bytes, so the fields after them stay in place.
        head.u16(static_cast<uint16_t>(frame_ms * 70 / 1000));
        head.u16(0);
    } else {
        head.u32(static_cast<uint32_t>(frame_ms));
    }
    head.zeros(2 + 4 + 4 + 4 + 4);
    head.u16(1);  // aspect 1:1
    head.u16(1);
    head.zeros(38);
    // The second offset stays zero when there is only one frame.
    head.u32(kind == FlicKind::kFlc ? frame_offsets[0] : 0);
    head.u32(kind == FlicKind::kFlc ? frame_offsets[1] : 0);
    head.zeros(40);
    // The header fields and zero fills add up to exactly the 128 bytes reserved at the start, so
    // no frame data is overwritten.
    std::copy(head.data().begin(), head.data().end(), bytes.begin());
    return bytes;
}

}  // namespace worldgen
