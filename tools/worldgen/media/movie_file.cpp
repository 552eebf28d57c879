// Movie files (.avi) in the RIFF layout that every AVI reader takes.
#include "tools/worldgen/media/movie_file.h"

#include <stdexcept>

#include "tools/worldgen/formats/bytes.h"

namespace worldgen {

namespace {

// A RIFF list or chunk whose size is patched when it closes.
size_t open_chunk(Bytes& out, const char (&id)[5]) {
    // Returns the offset just past the size field, where the contents begin; close_chunk finds the
    // size four bytes before it.
    out.tag(id);
    out.u32(0);
    return out.size();
}
// The returned offset is that of the type tag, so the list's size includes the tag's four bytes.
size_t open_list(Bytes& out, const char (&kind)[5], const char (&type)[5]) {
    const size_t at = open_chunk(out, kind);
    out.tag(type);
    return at;
}
void close_chunk(Bytes& out, size_t at) {
    // The size is patched before padding, so the pad byte is left out of it: three bytes of
    // contents give size 3 but take up four. A surrounding list closes later and does count that
    // byte.
    out.patch_u32(at - 4, static_cast<uint32_t>(out.size() - at));
    if (out.size() % 2) out.u8(0);
}

void stream_header(Bytes& out, const char (&type)[5], uint32_t scale, uint32_t rate, uint32_t length,
                   uint32_t buffer, uint32_t sample_size, int width, int height) {
    const size_t at = open_chunk(out, "strh");
    out.tag(type);
    out.u32(0);  // handler: none (uncompressed)
    out.u32(0);  // flags
    out.u16(0);  // priority
    out.u16(0);  // language
    out.u32(0);  // initial frames
    // Rate divided by scale is the number of units per second, and `length` counts those units: 10
    // / 1 frames for the video, 44100 / 2 samples for the sound.
    out.u32(scale);
    out.u32(rate);
    out.u32(0);  // start
    out.u32(length);
    out.u32(buffer);
    out.u32(0xFFFFFFFFu);  // quality: the reader's default
    out.u32(sample_size);
    out.u16(0), out.u16(0), out.u16(static_cast<uint16_t>(width)), out.u16(static_cast<uint16_t>(height));
    close_chunk(out, at);
}

}  // namespace

std::vector<uint8_t> movie_file(const Movie& m, const Palette& palette) {
    const size_t frame_bytes = static_cast<size_t>(m.width) * m.height;
    const size_t count = m.frames.size();
    // Bitmap rows must fill multiples of four bytes, and the rows are written below without
    // padding. The sound needs a whole number of samples per frame, such as 22050 / 10 = 2205.
    if (count == 0 || m.width % 4 || m.sample_rate % m.frames_per_second)
        throw std::logic_error("movie: no frames, or rows or sound that do not divide evenly");
    const size_t per_frame = static_cast<size_t>(m.sample_rate / m.frames_per_second);
    const uint32_t sound_bytes = static_cast<uint32_t>(per_frame * 2);

    Bytes out;
    // The 48 bytes per frame are two chunk heads of 8 and two index entries of 16; the last term
    // leaves room for the headers and the palette.
    out.reserve(count * (frame_bytes + sound_bytes + 48) + 4096);
    const size_t riff = open_list(out, "RIFF", "AVI ");
    const size_t hdrl = open_list(out, "LIST", "hdrl");
    const size_t avih = open_chunk(out, "avih");
    out.u32(static_cast<uint32_t>(1000000 / m.frames_per_second));
    out.u32(static_cast<uint32_t>((frame_bytes + sound_bytes) * m.frames_per_second));
    out.u32(0);                    // padding granularity
    out.u32(0x10 | 0x100);         // has an index; interleaved
    out.u32(static_cast<uint32_t>(count));
    out.u32(0);                    // initial frames
    out.u32(2);                    // streams
    // The largest read for one frame: picture, sound and their two chunk heads.
    out.u32(static_cast<uint32_t>(frame_bytes + sound_bytes + 16));
    out.u32(static_cast<uint32_t>(m.width));
    out.u32(static_cast<uint32_t>(m.height));
    out.zeros(16);
    close_chunk(out, avih);

    const size_t video = open_list(out, "LIST", "strl");
    stream_header(out, "vids", 1, static_cast<uint32_t>(m.frames_per_second), static_cast<uint32_t>(count),
                  static_cast<uint32_t>(frame_bytes), 0, m.width, m.height);
    const size_t vf = open_chunk(out, "strf");
    out.u32(40);
    out.i32(m.width);
    out.i32(m.height);  // positive: rows bottom first
    out.u16(1);
    out.u16(8);
    out.u32(0);  // uncompressed
    out.u32(static_cast<uint32_t>(frame_bytes));
    out.u32(0), out.u32(0);
    out.u32(256), out.u32(0);
    // Bitmap palettes store blue first and a zero fourth byte. The header has just announced 256
    // entries, so the palette must supply that many.
    for (const Rgb& c : palette.colours()) out.u8(c.b), out.u8(c.g), out.u8(c.r), out.u8(0);
    close_chunk(out, vf);
    close_chunk(out, video);

    const size_t audio = open_list(out, "LIST", "strl");
    // Scale and rate are both given in bytes, two per sample, so the quotient is the sample rate
    // and the length is in samples.
    stream_header(out, "auds", 2, static_cast<uint32_t>(m.sample_rate * 2), static_cast<uint32_t>(per_frame * count),
                  sound_bytes, 2, 0, 0);
    const size_t af = open_chunk(out, "strf");
    out.u16(1);  // PCM
    out.u16(1);  // mono
    out.u32(static_cast<uint32_t>(m.sample_rate));
    out.u32(static_cast<uint32_t>(m.sample_rate * 2));
    out.u16(2);
    out.u16(16);
    close_chunk(out, af);
    close_chunk(out, audio);
    close_chunk(out, hdrl);

    struct Entry {
        const char* id;
        uint32_t offset, size;
    };
    std::vector<Entry> index;
    const size_t movi = open_list(out, "LIST", "movi");
    const size_t movi_tag = movi;  // index offsets count from the list's type tag
    for (size_t f = 0; f < count; ++f) {
        if (m.frames[f].size() != frame_bytes) throw std::logic_error("movie: frame of the wrong size");
        // The offset is taken before the chunk opens, so it points at the chunk's tag. The first
        // entry gets 4, just after the list's type tag; with a 320 x 240 picture the first sound
        // chunk gets 4 + 8 + 76800 = 76812.
        index.push_back({"00db", static_cast<uint32_t>(out.size() - movi_tag), static_cast<uint32_t>(frame_bytes)});
        const size_t fc = open_chunk(out, "00db");
        // The rows are stored from the top down in the movie, so they are written in reverse to
        // match the positive height in the format header.
        for (int y = m.height - 1; y >= 0; --y) out.append(m.frames[f].data() + static_cast<size_t>(y) * m.width, static_cast<size_t>(m.width));
        close_chunk(out, fc);
        index.push_back({"01wb", static_cast<uint32_t>(out.size() - movi_tag), sound_bytes});
        const size_t sc = open_chunk(out, "01wb");
        for (size_t s = 0; s < per_frame; ++s) {
            const size_t k = f * per_frame + s;
            // Sound that is too short is filled up with silence and any surplus is dropped, so
            // each chunk has exactly the length given in the index and the stream header.
            out.u16(static_cast<uint16_t>(k < m.sound.size() ? m.sound[k] : 0));
        }
        close_chunk(out, sc);
    }
    close_chunk(out, movi);
    // The index follows the closed movi list but is still inside the RIFF list, which therefore
    // closes last.
    const size_t idx1 = open_chunk(out, "idx1");
    for (const Entry& e : index) {
        out.append(e.id, 4);
        out.u32(0x10);  // every frame is a key frame
        out.u32(e.offset);
        out.u32(e.size);
    }
    close_chunk(out, idx1);
    close_chunk(out, riff);
    return out.take();
}

}  // namespace worldgen
