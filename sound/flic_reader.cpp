// The FLIC player's buffered file reader.
#include "sound/flic_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"

FlicReader::~FlicReader() {
  if (file_) std::fclose(file_);
}

bool FlicReader::open(const char* name) {
  if (file_) std::fclose(file_);
  file_ = platform::open_file(name, "rb");
  if (!file_) return false;
  // The window is the buffer: the stream's own would only be filled and copied out again (and
  // is a heap block of its own for every animation opened).
  std::setvbuf(file_, nullptr, _IONBF, 0);
  long size = -1;
  if (std::fseek(file_, 0, SEEK_END) == 0) size = std::ftell(file_);
  if (size < 0 || size >= long(UINT32_MAX)) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  size_ = uint32_t(size);
  // A file smaller than the window takes a window of its own size: short animations (the menus'
  // buttons) do not each hold 256 KB.
  window_.reset(new uint8_t[std::max<uint32_t>(1, std::min(kWindow, size_))]);
  failed_ = false;
  load(0);
  return true;
}

void FlicReader::load(uint32_t offset) {
  base_ = offset;
  pos_ = 0;
  fill_ = 0;
  if (!file_ || offset >= size_) return;
  if (std::fseek(file_, long(offset), SEEK_SET) != 0) return;
  fill_ = uint32_t(std::fread(window_.get(), 1, std::min<uint32_t>(kWindow, size_ - offset), file_));
}

uint8_t FlicReader::byte() {
  if (pos_ >= fill_) {
    if (!file_ || tell() >= size_) {
      failed_ = true;
      return 0;
    }
    load(tell());
    if (fill_ == 0) {
      failed_ = true;
      return 0;
    }
  }
  return window_[pos_++];
}

uint16_t FlicReader::word() {
  const uint16_t lo = byte();
  return uint16_t(lo | byte() << 8);
}

uint32_t FlicReader::dword() {
  const uint32_t lo = word();
  return lo | uint32_t(word()) << 16;
}

void FlicReader::block(uint8_t* out, uint32_t count) {
  while (count > 0) {
    if (pos_ >= fill_) {
      if (!file_ || tell() >= size_) break;
      load(tell());
      if (fill_ == 0) break;
    }
    const uint32_t n = std::min(count, fill_ - pos_);
    std::memcpy(out, window_.get() + pos_, n);
    out += n;
    pos_ += n;
    count -= n;
  }
  if (count > 0) {
    std::memset(out, 0, count);
    failed_ = true;
  }
}

void FlicReader::skip(uint32_t count) {
  const uint64_t to = uint64_t(tell()) + count;
  seek(to > size_ ? size_ + 1u : uint32_t(to));  // past the end: failed
}

void FlicReader::seek(uint32_t offset) {
  if (offset > size_) {
    failed_ = true;
    offset = size_;
  }
  if (offset >= base_ && offset < base_ + fill_) {
    pos_ = offset - base_;
    return;
  }
  load(offset);
}
