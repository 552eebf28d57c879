// Shared set-up of the movie and CD tests: a headless window, an owner of 640 x 480, movies written
// with the generator's writer (solid frames of known colours and a tone), the notices collected,
// and what the headless device records.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core_fixture.h"
#include "engine/window.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/movie.h"
#include "platform/posted.h"
#include "platform/window.h"
#include "tools/worldgen/media/movie_file.h"
#include "tools/worldgen/formats/palette.h"

namespace movie_test {

// The palette index of frame i.
inline int frame_colour(int i) { return worldgen::pal::kRed + i * 3; }

inline uint32_t rgb_of(int index) {
  static const worldgen::Palette palette;
  const worldgen::Rgb c = palette[index];
  return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// `frames` solid frames at 10 a second, with a tone of `hz` (0: silence) at 22050 Hz.
inline std::vector<uint8_t> movie_bytes(int width, int height, int frames, int hz = 1000) {
  worldgen::Movie m;
  m.width = width;
  m.height = height;
  m.frames_per_second = 10;
  for (int i = 0; i < frames; ++i) m.frames.emplace_back(size_t(width) * size_t(height), uint8_t(frame_colour(i)));
  m.sound.resize(size_t(m.sample_rate / 10) * size_t(frames));
  for (size_t i = 0; i < m.sound.size(); ++i)
    m.sound[i] = int16_t(hz ? 12000 * std::sin(2 * M_PI * hz * double(i) / m.sample_rate) : 0);
  return worldgen::movie_file(m, worldgen::Palette());
}

inline void save(const std::string& name, const std::vector<uint8_t>& data) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), long(data.size()));
}

// Records what the headless device plays from construction to take(): the WAV file is the
// device's, appended to by every opening in the process, so only the bytes added count.
class Recording {
 public:
  Recording() : path_("/tmp/haulway-media-" + std::to_string(::getpid()) + ".wav") {
    // A file left by an earlier process that had the same id is not this one's: the device starts
    // its own afresh, so counting from the old file's end would count nothing.
    // The file is removed again when the process ends, so test runs leave nothing in /tmp.
    struct Fresh {
      std::string path;
      explicit Fresh(std::string p) : path(std::move(p)) { drop(); }
      ~Fresh() { drop(); }
      void drop() const {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
      }
    };
    static const Fresh fresh(path_);
    start_ = std::filesystem::exists(path_) ? std::filesystem::file_size(path_) : 0;
    setenv("HAULWAY_AUDIO_OUT", path_.c_str(), 1);
  }
  ~Recording() { unsetenv("HAULWAY_AUDIO_OUT"); }
  // The left words recorded since construction.
  std::vector<int16_t> take() const {
    std::ifstream in(path_, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> left;
    for (size_t i = std::max<size_t>(start_, 44); i + 3 < all.size(); i += 4) left.push_back(int16_t(all[i] | all[i + 1] << 8));
    return left;
  }

 private:
  std::string path_;
  size_t start_ = 0;
};

// Sign changes over a stretch of samples: twice the tone's frequency for each second.
inline int sign_changes(const std::vector<int16_t>& s, size_t from, size_t count) {
  int n = 0;
  for (size_t i = from + 1; i < from + count && i < s.size(); ++i) n += (s[i] >= 0) != (s[i - 1] >= 0);
  return n;
}
inline double level(const std::vector<int16_t>& s, size_t from, size_t count) {
  double p = 0;
  size_t n = 0;
  for (size_t i = from; i < from + count && i < s.size(); ++i, ++n) p += double(s[i]) * s[i];
  return n ? std::sqrt(p / double(n)) : 0.0;
}

class MovieFixture : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    platform::set_backend(platform::Backend::headless);
    platform::WindowConfig config;
    config.client_width = 640;
    config.client_height = 480;
    ASSERT_TRUE(platform::create_window(config));
    platform::set_virtual_clock(0);
  }
  void TearDown() override {
    pump();
    platform::destroy_window();
    CoreFixture::TearDown();
  }
  // Hands the posted events over as the message loop would.
  void pump() {
    platform::deliver_posted_events([this](const platform::Event& e) {
      if (e.type == platform::EventType::movie) notices.push_back(e.x);
    });
  }
  void step(double ms) {
    platform::advance_virtual_clock(ms);
    pump();
  }

  vrWindow owner{std::make_unique<vrMemoryFrame>(640, 480)};
  std::vector<int> notices;  // positions
};

}  // namespace movie_test
