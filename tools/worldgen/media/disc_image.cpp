// CD images (.cue + .bin).
#include "tools/worldgen/media/disc_image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace worldgen {

namespace {

// The error detection and correction tables of mode-1 sectors: the EDC's CRC and the
// Reed-Solomon products over GF(2^8) that the P and Q parity words use.
struct Tables {
    std::array<uint8_t, 256> ecc_f{}, ecc_b{};
    std::array<uint32_t, 256> edc{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            // Doubling in the field: 0x80 becomes 0x100 ^ 0x11D = 0x1D. ecc_b undoes
            // multiplication by 3 (i ^ 2i), which is one to one, so the loop fills each of its
            // entries.
            const uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            ecc_f[i] = static_cast<uint8_t>(j);
            ecc_b[i ^ j] = static_cast<uint8_t>(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};
const Tables& tables() {
    static const Tables t;
    return t;
}

// Computes two parity bytes for each of major_count interleaved codewords, stored major_count
// bytes apart. `a` gathers a sum weighted by powers of two, `b` the plain XOR; the final lookup
// solves for the pair that brings both sums to zero.
void ecc_block(const uint8_t* src, int major_count, int minor_count, int major_mult, int minor_inc, uint8_t* dest) {
    const Tables& t = tables();
    const int size = major_count * minor_count;
    for (int major = 0; major < major_count; ++major) {
        // Even and odd bytes of the 16-bit words form separate codewords. For Q, major 3 starts at
        // 1 * 86 + 1 = 87 and steps by 88, wrapping at 52 * 43 = 2236.
        int index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0, b = 0;
        for (int minor = 0; minor < minor_count; ++minor) {
            const uint8_t v = src[index];
            index += minor_inc;
            if (index >= size) index -= size;
            a ^= v;
            b ^= v;
            a = t.ecc_f[a];
        }
        a = t.ecc_b[t.ecc_f[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = a ^ b;
    }
}

// Holds for 0 to 99 only: 59 becomes 0x59.
uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// Sector `lba` of the data track: its address counts the two-second lead-in.
void mode1_sector(uint8_t* s, int lba, const uint8_t* data, size_t size) {
    std::memset(s, 0, kSectorBytes);
    std::memset(s + 1, 0xFF, 10);
    const int at = lba + kDataPregap;
    s[12] = bcd(at / (60 * kSectorsPerSecond));
    s[13] = bcd(at / kSectorsPerSecond % 60);
    s[14] = bcd(at % kSectorsPerSecond);
    s[15] = 1;
    if (size) std::memcpy(s + 16, data, size);
    uint32_t edc = 0;
    // Covers sync, header and the 2048 data bytes, so those must be in place first. The checksum
    // is stored low byte first.
    for (int i = 0; i < 0x810; ++i) edc = (edc >> 8) ^ tables().edc[(edc ^ s[i]) & 0xFF];
    for (int i = 0; i < 4; ++i) s[0x810 + i] = static_cast<uint8_t>(edc >> (8 * i));
    // P covers 2064 bytes from the header on, including the EDC and the eight zero bytes after it.
    // Q covers 2236, which takes in the 172 bytes of P, so P must be computed first.
    ecc_block(s + 12, 86, 24, 2, 86, s + 0x81C);
    ecc_block(s + 12, 52, 43, 86, 88, s + 0x8C8);
}

// Cue times are positions in the .bin file, so unlike sector addresses they don't count the
// lead-in.
std::string msf(int sectors) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", sectors / (60 * kSectorsPerSecond) % 100,
                  sectors / kSectorsPerSecond % 60, sectors % kSectorsPerSecond);
    return text;
}

}  // namespace

DiscImage disc_image(const std::string& bin_name, const std::vector<uint8_t>& data,
                     const std::vector<std::vector<int16_t>>& audio) {
    DiscImage image;
    const int data_sectors = std::max(kShortestTrack, static_cast<int>((data.size() + kDataSectorBytes - 1) / kDataSectorBytes));
    size_t total = static_cast<size_t>(data_sectors + kDataPregap);
    for (const auto& track : audio) total += (track.size() * 2 + kSectorBytes - 1) / kSectorBytes;
    image.bin.assign(total * kSectorBytes, 0);

    image.cue = "FILE \"" + bin_name + "\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
    for (int i = 0; i < data_sectors; ++i) {
        const size_t from = static_cast<size_t>(i) * kDataSectorBytes;
        // Sectors past the end of the data get size 0 and a null pointer, yet still carry a valid
        // header and parity. 5000 bytes fill two sectors, put 904 bytes in the third and leave the
        // rest of the shortest track empty.
        const size_t size = from < data.size() ? std::min<size_t>(kDataSectorBytes, data.size() - from) : 0;
        mode1_sector(image.bin.data() + static_cast<size_t>(i) * kSectorBytes, i, size ? data.data() + from : nullptr, size);
    }
    // The silent gap between data and music belongs to the first audio track, before its index 1.
    int sector = data_sectors;
    for (size_t t = 0; t < audio.size(); ++t) {
        char head[64];
        std::snprintf(head, sizeof head, "  TRACK %02zu AUDIO\r\n", t + 2);
        image.cue += head;
        if (t == 0) {
            image.cue += "    INDEX 00 " + msf(sector) + "\r\n";
            // The gap needs no writing, since the image was filled with zeros and zero samples are
            // silence.
            sector += kDataPregap;
        }
        image.cue += "    INDEX 01 " + msf(sector) + "\r\n";
        uint8_t* p = image.bin.data() + static_cast<size_t>(sector) * kSectorBytes;
        // Samples go low byte first; what is left of the track's last sector stays silent.
        for (int16_t v : audio[t]) *p++ = static_cast<uint8_t>(v), *p++ = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        // Must round up just as the sum for `total` does, or later tracks would miss their index
        // or run past the buffer.
        sector += static_cast<int>((audio[t].size() * 2 + kSectorBytes - 1) / kSectorBytes);
    }
    return image;
}

}  // namespace worldgen
