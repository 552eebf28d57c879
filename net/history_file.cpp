// Writing and indexing the records of an animation history file.
#include "net/history_file.h"

#include <cstring>
#include <utility>

#include "engine/le_bytes.h"
#include "platform/file.h"

namespace history {

bool Writer::open(const char* name) {
  abandon();
  name_ = platform::resolve_path_for_create(name);
  temp_ = name_ + ".part";
  // Two games in one folder would write the same file: the second records nothing.
  file_ = platform::open_exclusive(temp_);
  return file_ != nullptr;
}

void Writer::word(int32_t value) {
  if (!file_) return;
  uint8_t b[4];
  put_le32(b, uint32_t(value));
  std::fwrite(b, 1, 4, file_);
}

void Writer::record(int32_t tag, const void* payload, uint32_t length) {
  if (!file_) return;
  word(tag);
  word(int32_t(length));
  if (length) std::fwrite(payload, 1, length, file_);
  word(int32_t(length));
}

bool Writer::close() {
  if (!file_) return false;
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed || std::rename(temp_.c_str(), name_.c_str()) != 0) {
    std::remove(temp_.c_str());
    return false;
  }
  return true;
}

void Writer::abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::remove(temp_.c_str());
}

void Reader::load(std::vector<uint8_t> bytes) {
  bytes_ = std::move(bytes);
  starts_.clear();
  damaged_ = hasEnd_ = false;
  damage_ = "";
  lastTick_ = lastFrameTick_ = 0;
  const size_t size = bytes_.size();
  size_t at = 0;
  while (at < size) {
    if (size - at < 12) {
      damaged_ = true, damage_ = "a record cut short";
      break;
    }
    const int32_t tag = int32_t(get_le32(&bytes_[at]));
    const uint32_t n = get_le32(&bytes_[at + 4]);
    if (n > size - at - 12) {
      damaged_ = true, damage_ = "a record longer than the file";
      break;
    }
    if (get_le32(&bytes_[at + 8 + n]) != n) {
      damaged_ = true, damage_ = "a record whose two lengths differ";
      break;
    }
    if (tag == kPacket && n > kMaxPacketBytes) {
      damaged_ = true, damage_ = "a packet record of 4096 bytes or more";
      break;
    }
    starts_.push_back(uint32_t(at));
    if (tag == kFrame && n >= 4) lastTick_ = lastFrameTick_ = get_le32(&bytes_[at + 8]);
    if (tag == kEnd && n == 4) {
      lastTick_ = get_le32(&bytes_[at + 8]);
      hasEnd_ = true;
    }
    at += 12 + n;
  }
}

Record Reader::at(size_t i) const {
  Record r;
  if (i >= starts_.size()) return r;
  const uint8_t* p = bytes_.data() + starts_[i];
  r.tag = int32_t(get_le32(p));
  r.length = get_le32(p + 4);
  r.payload = p + 8;
  return r;
}

}  // namespace history
