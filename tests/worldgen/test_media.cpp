// The world's media as their readers take them: the FLIC animations decode to the frames they
// were made from, the movies are whole RIFF files whose index finds every chunk, and the cue
// sheet fits its BIN.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tools/worldgen/media/disc_image.h"
#include "tools/worldgen/media/flic_file.h"
#include "tools/worldgen/media/media.h"
#include "world_fixture.h"

using worldgen_test::le16;
using worldgen_test::le32;
using worldgen_test::read_file;
using worldgen_test::world;

namespace {

// A FLIC decoder after the published format: the picture and palette after each frame, and the
// chunk types met. Any overrun fails the test.
struct Decoded {
    // A copy of the whole picture after each frame, including frames that change nothing, so the
    // index here is the frame number.
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::array<uint8_t, 3>> palette = std::vector<std::array<uint8_t, 3>>(256);
    std::set<int> chunks;
    int empty_frames = 0;
};

// Walks the file header, the frames and their chunks. One picture buffer lives through the whole
// walk because delta chunks write only the pixels that change, so each frame builds on the one
// before. The size fields are checked at every level, and a read or pixel out of range throws,
// which ends the calling test as failed.
Decoded decode_flic(const std::vector<uint8_t>& b) {
    Decoded d;
    EXPECT_EQ(le32(b, 0), b.size());
    const uint16_t magic = le16(b, 4), frames = le16(b, 6), width = le16(b, 8), height = le16(b, 10);
    EXPECT_TRUE(magic == 0xAF11 || magic == 0xAF12);
    std::vector<uint8_t> pic(size_t(width) * height, 0);
    // The older format starts its frames right after the 128-byte header; the newer one stores the
    // offset of its first frame at byte 80.
    size_t at = magic == 0xAF11 ? 128 : le32(b, 80);
    auto byte = [&](size_t& p) {
        if (p >= b.size()) throw std::runtime_error("read past the end");
        return b[p++];
    };
    auto word = [&](size_t& p) {
        // The low byte is read in a statement of its own because C++ does not fix the order in
        // which the two operands of | are evaluated.
        const uint8_t lo = byte(p);
        return uint16_t(lo | byte(p) << 8);
    };
    auto put = [&](size_t x, size_t y, uint8_t v) {
        // Without the check on x, a packet running past its line would silently write into the
        // next one.
        if (x >= width || y >= height) throw std::runtime_error("pixel outside the picture");
        pic[y * width + x] = v;
    };
    for (int f = 0; f < frames; ++f) {
        const uint32_t size = le32(b, at);
        EXPECT_EQ(le16(b, at + 4), 0xF1FA);
        const int count = le16(b, at + 6);
        // A frame without chunks repeats the picture before it.
        if (count == 0) ++d.empty_frames;
        size_t c = at + 16;
        for (int k = 0; k < count; ++k) {
            const uint32_t csize = le32(b, c);
            const int type = le16(b, c + 4);
            d.chunks.insert(type);
            size_t p = c + 6;
            if (type == 4 || type == 11) {
                // Each packet skips some entries and then sets a run of them; the index carries on
                // from packet to packet. A count of 0 stands for 256, which a byte cannot hold.
                // Type 11 has 6-bit components, so 63 becomes 63 << 2 = 252, while type 4 has full
                // bytes.
                int index = 0;
                for (int packets = word(p); packets > 0; --packets) {
                    index += byte(p);
                    int n = byte(p);
                    if (n == 0) n = 256;
                    for (int i = 0; i < n; ++i, ++index)
                        for (int ch = 0; ch < 3; ++ch) d.palette.at(size_t(index))[ch] = uint8_t(byte(p) << (type == 11 ? 2 : 0));
                }
            } else if (type == 13) {
                std::fill(pic.begin(), pic.end(), 0);
            } else if (type == 15) {
                for (size_t y = 0; y < height; ++y) {
                    // The packet count of the line is read and ignored: the line ends when its
                    // width is filled. Here a positive count is a run and a negative one literal
                    // pixels, the reverse of types 12 and 7.
                    byte(p);
                    for (size_t x = 0; x < width;) {
                        const int n = int8_t(byte(p));
                        if (n > 0) {
                            const uint8_t v = byte(p);
                            for (int i = 0; i < n; ++i) put(x++, y, v);
                        } else {
                            for (int i = 0; i < -n; ++i) put(x++, y, byte(p));
                        }
                    }
                }
            } else if (type == 16) {
                for (size_t i = 0; i < pic.size(); ++i) pic[i] = byte(p);
            } else if (type == 12) {
                // Only lines first to first + lines - 1 are stored; the others keep the previous
                // frame's pixels. Within a line each packet skips x forward before it writes.
                const size_t first = word(p), lines = word(p);
                for (size_t y = first; y < first + lines; ++y) {
                    size_t x = 0;
                    for (int packets = byte(p); packets > 0; --packets) {
                        x += byte(p);
                        const int n = int8_t(byte(p));
                        if (n >= 0) {
                            for (int i = 0; i < n; ++i) put(x++, y, byte(p));
                        } else {
                            const uint8_t v = byte(p);
                            for (int i = 0; i < -n; ++i) put(x++, y, v);
                        }
                    }
                }
            } else if (type == 7) {
                size_t y = 0;
                for (int lines = word(p); lines > 0; --lines) {
                    uint16_t w = word(p);
                    // Words with the top bit set come before the line's packet count. With both
                    // top bits set the word is a negative line skip: 0xFFFE is -2, so y moves down
                    // 2 lines.
                    while (w & 0x8000) {
                        EXPECT_EQ(w & 0x4000, 0x4000) << "no last-pixel words for an even width";
                        y += size_t(-int16_t(w));
                        w = word(p);
                    }
                    size_t x = 0;
                    for (int packets = w; packets > 0; --packets) {
                        x += byte(p);
                        const int n = int8_t(byte(p));
                        if (n >= 0) {
                            // Counts are in pixel pairs here, so n = 3 writes 6 pixels, though the
                            // skip before it is still in pixels.
                            for (int i = 0; i < n; ++i) put(x++, y, byte(p)), put(x++, y, byte(p));
                        } else {
                            const uint8_t lo = byte(p), hi = byte(p);
                            for (int i = 0; i < -n; ++i) put(x++, y, lo), put(x++, y, hi);
                        }
                    }
                    ++y;
                }
            } else {
                // Moving p to the end of the chunk lets the two size checks below pass. Any type
                // not handled above lands here too; the caller's comparison of chunk types catches
                // an unexpected one.
                p = c + csize;  // the postage stamp
            }
            EXPECT_LE(p, c + csize) << "chunk " << type << " of frame " << f << " overruns";
            // One byte may be left over, the padding that brings a chunk to an even size.
            EXPECT_GE(p + 1, c + csize) << "chunk " << type << " of frame " << f << " ends early";
            c += csize;
        }
        EXPECT_EQ(c, at + size) << "frame " << f;
        d.pictures.push_back(pic);
        at += size;
    }
    EXPECT_EQ(at, b.size());
    return d;
}

}  // namespace

TEST(Media, FlicAnimationsDecodeToTheirFramesWithEveryChunkType) {
    const worldgen::Palette palette;
    // The expected frames are made again from the default seed, so the comparison holds only for a
    // world generated with that seed.
    const auto frames = worldgen::animation_frames(worldgen::kDefaultSeed, palette);
    std::set<int> chunks;
    for (const char* name : {worldgen::files::kFli, worldgen::files::kFlc}) {
        SCOPED_TRACE(name);
        const Decoded d = decode_flic(read_file(world() / name));
        ASSERT_EQ(d.pictures.size(), frames.size());
        // Comparing inside EXPECT_TRUE keeps a failure down to the frame number instead of
        // printing pixel data.
        for (size_t f = 0; f < frames.size(); ++f) EXPECT_TRUE(d.pictures[f] == frames[f]) << "frame " << f;
        // The FLI palette loses its low two bits on the way through 6-bit components: 255 comes
        // back as 255 >> 2 << 2 = 252. The FLC palette must match exactly.
        const int shift = std::string(name) == worldgen::files::kFli ? 2 : 0;
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(d.palette[size_t(i)][0], palette[i].r >> shift << shift);
            EXPECT_EQ(d.palette[size_t(i)][2], palette[i].b >> shift << shift);
        }
        EXPECT_EQ(d.empty_frames, 1);
        // The types are pooled over both files, since neither format uses all of them.
        chunks.insert(d.chunks.begin(), d.chunks.end());
    }
    EXPECT_EQ(chunks, (std::set<int>{4, 7, 11, 12, 13, 15, 16, 18}));
}

TEST(Media, FlicDeltasCoverRunsGapsAndLongSkips) {
    // Pictures the animations never show: a run longer than a packet, gaps wider than a skip
    // byte, single changed pixels and changes on the last line only.
    const worldgen::Palette palette;
    const int w = 600, h = 4;
    std::vector<std::vector<uint8_t>> frames(4, std::vector<uint8_t>(size_t(w) * h, 3));
    // 300 equal pixels exceed what one signed count byte can hold, even when counted as 150 pairs.
    for (int x = 0; x < 300; ++x) frames[1][size_t(x)] = 9;                       // a long run
    frames[1][size_t(w + 599)] = 1, frames[1][size_t(w + 1)] = 2;                 // far apart
    frames[2] = frames[1];
    for (int x = 0; x < w; x += 3) frames[2][size_t(3 * w + x)] = uint8_t(x % 200);  // every third
    frames[3] = frames[2];
    // Pixel 598 is not one of the thirds changed before, so this frame differs in a single pixel,
    // behind three unchanged lines and a long skip.
    frames[3][size_t(3 * w + 598)] = 77;
    for (auto kind : {worldgen::FlicKind::kFli, worldgen::FlicKind::kFlc}) {
        const Decoded d = decode_flic(worldgen::flic_file(kind, w, h, 50, palette, frames));
        ASSERT_EQ(d.pictures.size(), frames.size());
        for (size_t f = 0; f < frames.size(); ++f) EXPECT_TRUE(d.pictures[f] == frames[f]) << "frame " << f;
    }
}

TEST(Media, MoviesAreWholeRiffFilesWhoseIndexFindsEveryChunk) {
    for (const char* name : worldgen::files::kMovies) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> b = read_file(world() / name);
        // Large enough for the fixed header offsets and the 1024-byte search below.
        ASSERT_GT(b.size(), 4096u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(le32(b, 4) + 8, b.size());
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 12), "AVI ");
        // Walk the top-level chunks; find the headers, the frames and the index.
        size_t at = 12, movi = 0, idx1 = 0;
        while (at + 8 <= b.size()) {
            const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
            // This points at the "movi" word itself, after the list's id and size, because the
            // index offsets count from there.
            if (id == "LIST" && std::string(b.begin() + long(at) + 8, b.begin() + long(at) + 12) == "movi") movi = at + 8;
            if (id == "idx1") idx1 = at;
            // Chunks are padded to an even length that their size field leaves out: a size of 5
            // moves on by 8 + 6 bytes.
            at += 8 + ((le32(b, at + 4) + 1) & ~1u);
        }
        ASSERT_EQ(at, b.size());
        ASSERT_TRUE(movi && idx1);
        // avih right after "hdrl": 320 x 240, two streams; the video format 8-bit uncompressed.
        ASSERT_EQ(std::string(b.begin() + 24, b.begin() + 28), "avih");
        // The avih data starts at 32, after the id at 24 and the size at 28; its frame count is 16
        // bytes in.
        const uint32_t frames = le32(b, 32 + 16);
        EXPECT_EQ(le32(b, 32 + 24), 2u);
        EXPECT_EQ(le32(b, 32 + 32), 320u);
        EXPECT_EQ(le32(b, 32 + 36), 240u);
        const size_t vids = std::string(b.begin(), b.begin() + 1024).find("vids");
        ASSERT_NE(vids, std::string::npos);
        // "vids" is the first field of the stream header's data, so that chunk begins 8 bytes
        // before it and the format chunk follows 64 bytes later.
        const size_t strf = vids - 8 + 64;  // the stream header chunk is 8 + 56 bytes
        ASSERT_EQ(std::string(b.begin() + long(strf), b.begin() + long(strf) + 4), "strf");
        EXPECT_EQ(le16(b, strf + 8 + 14), 8u);
        EXPECT_EQ(le32(b, strf + 8 + 16), 0u);
        // Every index entry names the chunk at its offset from "movi", with its size.
        size_t pictures = 0, sound = 0;
        std::vector<uint8_t> first, last;
        // An index entry is 16 bytes: id, flags, offset and size.
        for (size_t e = idx1 + 8; e < idx1 + 8 + le32(b, idx1 + 4); e += 16) {
            const std::string id(b.begin() + long(e), b.begin() + long(e) + 4);
            const size_t chunk = movi + le32(b, e + 8);
            ASSERT_LT(chunk + 8, b.size());
            EXPECT_EQ(std::string(b.begin() + long(chunk), b.begin() + long(chunk) + 4), id);
            EXPECT_EQ(le32(b, chunk + 4), le32(b, e + 12));
            if (id == "00db") {
                ++pictures;
                std::vector<uint8_t> pic(b.begin() + long(chunk) + 8, b.begin() + long(chunk) + 8 + 320 * 240);
                (first.empty() ? first : last) = pic;
            } else {
                EXPECT_EQ(id, "01wb");
                // Two bytes make one sample, so this counts 16-bit mono samples.
                sound += le32(b, e + 12) / 2;
            }
        }
        EXPECT_EQ(pictures, frames);
        // Ten pictures go to a second: 50 frames need 5 * 22050 = 110250 samples. The division is
        // whole, so a part of a second is dropped.
        EXPECT_EQ(sound, frames / 10 * 22050u) << "the sound lasts as long as the pictures";
        EXPECT_NE(first, last) << "the truck moves";
        EXPECT_GT(std::set<uint8_t>(first.begin(), first.end()).size(), 16u) << "a picture, not a fill";
    }
}

TEST(Media, CueSheetFitsItsBinAndTheDataTrackIsModeOne) {
    std::istringstream cue(worldgen_test::read_text(world() / worldgen::files::kMusicCue));
    const std::vector<uint8_t> bin = read_file(world() / worldgen::files::kMusicBin);
    ASSERT_EQ(bin.size() % worldgen::kSectorBytes, 0u);
    const size_t sectors = bin.size() / worldgen::kSectorBytes;
    std::string line, file;
    std::vector<size_t> starts;
    int tracks = 0;
    while (std::getline(cue, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // The name is kept with its quotes, as the check below expects.
        if (key == "FILE") words >> file;
        if (key == "TRACK") ++tracks;
        std::string number, time;
        if (key == "INDEX" && (words >> number >> time) && number == "01") {
            // The time is minutes, seconds and sectors, 75 to the second: 01:02:03 is 4500 + 150 +
            // 3 = 4653. The fixed positions need two digits in each part.
            const size_t s = size_t(std::stoi(time.substr(0, 2)) * 60 * 75 + std::stoi(time.substr(3, 2)) * 75 + std::stoi(time.substr(6, 2)));
            if (!starts.empty()) {
                EXPECT_GT(s, starts.back());
            }
            starts.push_back(s);
        }
    }
    EXPECT_EQ(file, "\"music.bin\"");
    EXPECT_EQ(tracks, 1 + worldgen::kMusicTracks);
    ASSERT_EQ(starts.size(), size_t(tracks));
    // The end of the BIN closes the last track, so each length is the distance to the next start.
    // It is added after the count check, and the loops start at 1 to pass over the data track.
    starts.push_back(sectors);
    for (size_t t = 1; t + 1 < starts.size(); ++t)
        EXPECT_NEAR(double(starts[t + 1] - starts[t]) / 75.0, worldgen::kMusicSeconds, 0.1) << "track " << t + 1;
    // Sector 0: the sync pattern, address 00:02:00 in BCD, mode 1, and an EDC that checks.
    EXPECT_EQ(bin[0], 0);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(bin[size_t(i)], 0xFF);
    EXPECT_EQ(bin[12], 0x00);
    EXPECT_EQ(bin[13], 0x02);
    EXPECT_EQ(bin[15], 1);
    uint32_t crc = 0;
    // The checksum covers the first 0x810 bytes, which are 12 of sync, 4 of header and 2048 of
    // data, and is stored right behind them, low byte first.
    for (size_t i = 0; i < 0x810; ++i) {
        crc ^= bin[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) ? 0xD8018001u : 0);
    }
    EXPECT_EQ(crc, le32(bin, 0x810));
    // The music is heard.
    for (size_t t = 1; t + 1 < starts.size(); ++t) {
        double energy = 0;
        const size_t from = starts[t] * worldgen::kSectorBytes, to = starts[t + 1] * worldgen::kSectorBytes;
        for (size_t i = from; i < to; i += 2) energy += std::pow(double(int16_t(le16(bin, i))), 2);
        // The root mean square over all 16-bit samples, both channels together, must exceed 2000,
        // so a silent or nearly silent track fails.
        EXPECT_GT(std::sqrt(energy / double((to - from) / 2)), 2000.0) << "track " << t + 1;
    }
}
