// The FLIC player's buffered file reader: a 256 KB window of the file, little-endian values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class FlicReader {
 public:
  static constexpr uint32_t kWindow = 262144;

  FlicReader() = default;
  ~FlicReader();
  FlicReader(const FlicReader&) = delete;
  FlicReader& operator=(const FlicReader&) = delete;

  // Opens the file by the game's name and reads the first window; false when it does not open.
  bool open(const char* name);
  bool is_open() const { return file_ != nullptr; }
  uint32_t file_size() const { return size_; }

  // Reads at the position and advances. Reading past the end of the file gives zeros and sets
  // the failed flag, so that a decoder loop over stale bytes ends.
  uint8_t byte();
  uint16_t word();
  uint32_t dword();
  // Any count: a block larger than the window is read in pieces.
  void block(uint8_t* out, uint32_t count);
  void skip(uint32_t count);

  // Stays in the window when the offset is inside it, backwards too (a looping animation going
  // back to its first frame reads nothing again); otherwise the window is reloaded at the offset.
  // An offset past the end sets the failed flag.
  void seek(uint32_t offset);
  uint32_t tell() const { return base_ + pos_; }

  bool failed() const { return failed_; }
  void clear_failed() { failed_ = false; }

 private:
  void load(uint32_t offset);

  std::FILE* file_ = nullptr;
  std::unique_ptr<uint8_t[]> window_;
  uint32_t size_ = 0;   // the file's length
  uint32_t base_ = 0;   // the window's offset in the file
  uint32_t fill_ = 0;   // valid bytes in the window
  uint32_t pos_ = 0;    // position in the window
  bool failed_ = false;
};
