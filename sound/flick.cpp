// Flick: opening, indexing (with the index cache) and decoding a FLIC animation.
#include "sound/flick.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/palette.h"
#include "engine/diagnostics.h"
#include "platform/file.h"
#include "platform/file_replace.h"
#include "sound/flic_chunks.h"

namespace {

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(get16(p)) | uint32_t(get16(p + 2)) << 16; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kChunkHead = 6;
constexpr uint32_t kFrameHead = 16;

}  // namespace

std::string Flick::cache_name(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("\\/");
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName + ".idx";
  return fileName.substr(0, dot + 1) + "idx";
}

Flick::Flick(const char* fileName, int width, int height)
    : ibImage(std::max(width, 0), std::max(height, 0), 1), fileName_(fileName ? fileName : "") {
  flags |= kImageLoaded;
  if (!palette || !pixels) return;
  if (!reader_.open(fileName_.c_str())) {
    fail("cannot be opened");
    return;
  }
  if (!read_header()) return;
  offsets_.assign(header_.frames, 0);
  kinds_.assign(header_.frames, flic_empty);
  reader_.seek(header_.frame1);
  // Only a whole file's walk is kept: a cut one is walked quickly to its cut (and may still be
  // growing), and its header may count up to 65535 frames the file does not hold.
  if (!read_cache() && walk_frames()) write_cache();
  kinds_[0] = flic_key;
  current_ = -1;
  error_ = false;
}

bool Flick::read_header() {
  uint8_t h[kHeaderBytes];
  reader_.block(h, kHeaderBytes);
  if (reader_.failed()) {
    fail("is shorter than its header");
    return false;
  }
  header_.size = get32(h);
  header_.magic = get16(h + 4);
  header_.frames = get16(h + 6);
  header_.width = get16(h + 8);
  header_.height = get16(h + 10);
  header_.depth = get16(h + 12);
  header_.flags = get16(h + 14);
  header_.speed = get32(h + 16);
  header_.created = get32(h + 22);
  header_.creator = get32(h + 26);
  header_.updated = get32(h + 30);
  header_.updater = get32(h + 34);
  header_.aspectX = get16(h + 38);
  header_.aspectY = get16(h + 40);
  header_.frame1 = get32(h + 80);
  header_.frame2 = get32(h + 84);
  if (header_.magic == kFliMagic) {
    header_.frame1 = kHeaderBytes;  // an FLI file's frames follow the header, whatever it says
  } else if (header_.magic != kFlcMagic) {
    fail("is not a FLIC file");
    return false;
  }
  // No frames would leave frame 0 marked in empty tables.
  if (header_.frames == 0) {
    fail("has no frames");
    return false;
  }
  if (header_.frame1 > reader_.file_size()) {
    fail("has its first frame outside the file");
    return false;
  }
  return true;
}

bool Flick::read_cache() {
  // Read, not mapped: the cache is small, and a mapping's set-up and removal cost more than the
  // copy (the removal most, in a process with other threads).
  std::FILE* f = platform::open_file(cache_name(fileName_).c_str(), "rb");
  if (!f) return false;
  std::setvbuf(f, nullptr, _IONBF, 0);
  const size_t count = header_.frames;
  const size_t bytes = 2 + 8 * count;
  // One byte more than a cache of this many frames holds tells a longer file.
  std::vector<uint8_t> cache(bytes + 1);
  const size_t got = std::fread(cache.data(), 1, cache.size(), f);
  std::fclose(f);
  if (got != bytes || get16(cache.data()) != count) return false;
  const uint8_t* p = cache.data() + 2;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t offset = get32(p + 4 * i);
    const int32_t kind = int32_t(get32(p + 4 * (count + i)));
    if (uint64_t(offset) + kChunkHead > reader_.file_size() || kind < -1 || kind > 1) return false;
    offsets_[i] = offset;
    kinds_[i] = kind;
  }
  return true;
}

bool Flick::walk_frames() {
  const size_t count = offsets_.size();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t offset = reader_.tell();
    offsets_[i] = offset;
    const uint32_t size = reader_.dword();
    const uint16_t type = reader_.word();
    if (reader_.failed() || size < kChunkHead || uint64_t(offset) + size > reader_.file_size()) {
      // The rest of the file is unreadable: those frames show nothing.
      std::fill(offsets_.begin() + long(i), offsets_.end(), offset);
      warn_log_count(("FLIC file " + fileName_ + " is cut short at frame").c_str(), int64_t(i));
      reader_.clear_failed();
      return false;
    }
    if (type == kFlicFrameType && reader_.word() > 0) kinds_[i] = flic_chunks;
    reader_.seek(offset + size);
  }
  return true;
}

void Flick::write_cache() const {
  const size_t count = offsets_.size();
  std::vector<uint8_t> out(2 + 8 * count);
  out[0] = uint8_t(count & 0xFF);
  out[1] = uint8_t(count >> 8);
  for (size_t i = 0; i < count; ++i) {
    put32(out.data() + 2 + 4 * i, offsets_[i]);
    put32(out.data() + 2 + 4 * (count + i), uint32_t(kinds_[i]));
  }
  // Written whole beside it, then renamed over it, so that no reader meets half a cache. It only
  // spares the walk next time: a folder that cannot take it costs nothing more.
  const std::string path = platform::resolve_path_for_create(cache_name(fileName_).c_str());
  const std::string temporary = path + ".tmp";
  // Made new: a pipe or a link standing at the copy's name is neither waited on nor written through.
  std::FILE* f = platform::create_new_file(temporary);
  if (!f) return;
  std::setvbuf(f, nullptr, _IONBF, 0);  // written in one piece: no stream buffer to fill first
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  std::remove(temporary.c_str());
}

void Flick::fail(const char* why) {
  if (!error_) warn_log_count(("FLIC file " + fileName_ + " " + why).c_str(), int64_t(current_));
  error_ = true;
}

int Flick::go_to_frame(int n) {
  if (n < 0 || n >= frame_count()) return 2;
  if (n == current_) return 1;
  // Forward, only the frames after the current one are needed; backward starts at a key frame.
  const int bound = n > current_ ? current_ + 1 : 0;
  int start = n;
  while (start > bound && kinds_[size_t(start)] != flic_key) --start;
  int end = n;
  while (end > start && kinds_[size_t(end)] == flic_empty) --end;
  for (int i = start; i <= end; ++i) decode_frame(i);
  return 0;
}

void Flick::decode_frame(int i) {
  if (kinds_[size_t(i)] == flic_empty || error_) return;
  const uint32_t offset = offsets_[size_t(i)];
  reader_.seek(offset);
  const uint32_t size = reader_.dword();
  const uint16_t type = reader_.word();
  if (reader_.failed() || size < kChunkHead || uint64_t(offset) + size > reader_.file_size()) {
    fail("has a broken frame");
    return;
  }
  if (type != kFlicFrameType) return;
  current_ = i;
  const uint16_t chunks = reader_.word();
  reader_.skip(kFrameHead - 8);
  if (chunks == 0) {
    kinds_[size_t(i)] = flic_empty;
    return;
  }
  const uint64_t frameEnd = uint64_t(offset) + size;
  // The frame is decoded into a copy, so that a broken one leaves the last good picture.
  const size_t bytes = size_t(width) * size_t(height);
  work_.assign(pixels, pixels + bytes);
  uint8_t colours[256][3];
  std::memcpy(colours, palette->colours, sizeof colours);
  bool changed = paletteChanged;
  FlicTarget target{work_.data(), width, height, header_.width, header_.height, 0};
  for (int c = 0; c < chunks; ++c) {
    const uint32_t start = reader_.tell();
    const uint32_t chunkSize = reader_.dword();
    const uint16_t chunkType = reader_.word();
    const bool headOk = !reader_.failed() && chunkSize >= kChunkHead && start + uint64_t(chunkSize) <= frameEnd;
    target.end = headOk ? start + chunkSize : 0;
    if (!headOk || !decode_flic_chunk(chunkType, reader_, target, *palette, changed) || reader_.failed() ||
        reader_.tell() > target.end) {
      std::memcpy(palette->colours, colours, sizeof colours);
      fail("has a broken chunk in frame");
      current_ = -1;
      return;
    }
    if (reader_.tell() < target.end) reader_.seek(target.end);
  }
  std::memcpy(pixels, work_.data(), bytes);
  paletteChanged = changed;
}
