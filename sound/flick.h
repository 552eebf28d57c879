// Flick: an 8-bit palettised image that decodes a FLIC animation (FLI or FLC) frame by frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/image.h"
#include "sound/flic_reader.h"

// The FLIC file header, as the file lays it out (128 bytes).
struct FlicHeader {
  uint32_t size = 0;
  uint16_t magic = 0;
  uint16_t frames = 0;
  uint16_t width = 0, height = 0;
  uint16_t depth = 0;
  uint16_t flags = 0;
  uint32_t speed = 0;
  uint32_t created = 0, creator = 0, updated = 0, updater = 0;
  uint16_t aspectX = 0, aspectY = 0;
  uint32_t frame1 = 0;  // the first frame's offset
  uint32_t frame2 = 0;
};

constexpr uint16_t kFliMagic = 0xAF11;
constexpr uint16_t kFlcMagic = 0xAF12;
constexpr uint16_t kFlicFrameType = 0xF1FA;

// Frame kinds in the kind table.
enum FlicFrameKind : int32_t { flic_empty = 0, flic_key = 1, flic_chunks = -1 };

class Flick : public ibImage {
 public:
  // Opens and indexes the animation. The picture is width x height whatever the file's header
  // says; writes outside it are dropped. A file that cannot be read leaves a Flick that decodes
  // nothing (ready() false).
  Flick(const char* fileName, int width, int height);

  // 1 when n is the current frame, 2 when n is outside 0..count-1, else decodes up to n and 0.
  int go_to_frame(int n);

  bool ready() const { return !offsets_.empty(); }
  int frame_count() const { return int(offsets_.size()); }
  int current_frame() const { return current_; }
  bool error() const { return error_; }
  const FlicHeader& header() const { return header_; }
  const std::vector<uint32_t>& frame_offsets() const { return offsets_; }
  const std::vector<int32_t>& frame_kinds() const { return kinds_; }

  bool paletteChanged = false;

  // The index cache's name: the file name with its extension replaced by "idx".
  static std::string cache_name(const std::string& fileName);

 private:
  bool read_header();
  bool read_cache();
  // Finds every frame's offset and kind; false when the file is cut short.
  bool walk_frames();
  void write_cache() const;
  void decode_frame(int i);
  // Marks the animation broken: it keeps its last good picture and decodes nothing more.
  void fail(const char* why);

  FlicReader reader_;
  std::string fileName_;
  std::vector<uint32_t> offsets_;
  std::vector<int32_t> kinds_;
  std::vector<uint8_t> work_;  // the frame being decoded
  int current_ = -1;
  bool error_ = false;
  FlicHeader header_;
};
