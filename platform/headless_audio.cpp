// The headless audio device: silent, on the virtual clock, optionally recording what it plays to
// the WAV file that HAULWAY_AUDIO_OUT names (22050 Hz, 16-bit stereo).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/audio_queue.h"

namespace platform::detail {
namespace {

// Appends 16-bit stereo frames to a WAV file whose header always states what the file holds.
class WaveRecorder {
 public:
  // The first opening in a run starts the file afresh; later ones append to it.
  void open() {
    if (file_ || failed_) return;
    const char* path = std::getenv("HAULWAY_AUDIO_OUT");
    if (!path || !*path) return;
    file_ = std::fopen(path, "wb");
    if (!file_) {
      std::fprintf(stderr, "HAULWAY_AUDIO_OUT=%s cannot be written; no audio is recorded\n", path);
      failed_ = true;
      return;
    }
    bytes_ = 0;
    write_header();
  }

  void append(const int16_t* frames, int count) {
    if (!file_ || count <= 0) return;
    std::vector<uint8_t> out(size_t(count) * 4);
    for (size_t i = 0; i < size_t(count) * 2; ++i) {
      const uint16_t v = uint16_t(frames[i]);
      out[2 * i] = uint8_t(v & 0xFF);
      out[2 * i + 1] = uint8_t(v >> 8);
    }
    std::fseek(file_, 0, SEEK_END);
    std::fwrite(out.data(), 1, out.size(), file_);
    bytes_ += uint32_t(out.size());
    write_header();
  }

 private:
  void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
  }

  void write_header() {
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                     16, 0, 0, 0, 1, 0, 2, 0};
    put32(h + 4, 36 + bytes_);
    put32(h + 24, audio_output_rate);
    put32(h + 28, audio_output_rate * 4);
    h[32] = 4;   // block align
    h[34] = 16;  // bits
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    put32(h + 40, bytes_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    std::fflush(file_);
  }

  std::FILE* file_ = nullptr;
  bool failed_ = false;
  uint32_t bytes_ = 0;
};

class HeadlessAudio final : public AudioBackend {
 public:
  int check() override { return 0; }

  bool open() override {
    recorder_.open();
    elapsed_ms_ = 0.0;
    played_ = 0;
    open_ = true;
    return true;
  }

  void close() override { open_ = false; }

  // Plays the output frames that `ms` more milliseconds hold. Each buffer that has been played
  // through is dealt with by the client before anything after it is read.
  void advance(double ms) {
    if (!open_ || ms <= 0) return;
    elapsed_ms_ += ms;
    const int64_t due = int64_t(elapsed_ms_ * audio_output_rate / 1000.0) - played_;
    AudioQueue& queue = audio_queue();
    int64_t left = due;
    while (left > 0 && open_) {
      const int n = int(std::min<int64_t>(left, kChunk));
      int got = 0;
      bool handed_back = false;
      if (queue.is_open()) {
        LockGuard guard(*queue.lock());
        const bool had = !queue.empty();
        got = queue.render(chunk_, n);
        handed_back = had && got < n;
      }
      if (!handed_back) {
        // Nothing more is queued: the rest of the time is silence.
        for (int i = 2 * got; i < 2 * n; ++i) chunk_[i] = 0;
        got = n;
      }
      mix_audio_streams(chunk_, got);
      recorder_.append(chunk_, got);
      left -= got;
      played_ += got;
      if (handed_back)
        if (AudioClient* client = queue.client()) client->settle();
    }
    played_ += left;  // closed part-way: the rest of the time passes unplayed
  }

 private:
  static constexpr int kChunk = 1024;
  WaveRecorder recorder_;
  bool open_ = false;
  double elapsed_ms_ = 0.0;
  int64_t played_ = 0;
  int16_t chunk_[2 * kChunk] = {};
};

HeadlessAudio& instance() {
  static HeadlessAudio* audio = new HeadlessAudio;
  return *audio;
}

}  // namespace

AudioBackend& headless_audio() { return instance(); }

void headless_audio_advance(double ms) { instance().advance(ms); }

}  // namespace platform::detail
