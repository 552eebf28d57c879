// An audio CD in a real drive or as a BIN/CUE image: its tracks, and a range of sectors played
// into the audio device beside the sound library's output.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

inline constexpr int cd_frames_per_second = 75;  // sectors a second

class CdDisc {
 public:
  // `device` names a drive (a device file) or a .cue image; empty: the system's default drive.
  // Null with `error` set when there is no drive, no disc, no audio track or a bad image.
  static std::unique_ptr<CdDisc> open(const std::string& device, std::string& error);
  ~CdDisc();
  CdDisc(const CdDisc&) = delete;
  CdDisc& operator=(const CdDisc&) = delete;

  int first_track() const;
  int last_track() const;
  bool is_audio(int track) const;
  // The track's first sector (its index 1) and the sector after the disc's last one.
  int32_t track_start(int track) const;
  int32_t disc_end() const;

  // Plays sectors from .. to - 1; with `loop` it starts the range again at its end. Replaces a
  // range already playing.
  void play(int32_t from, int32_t to, bool loop);
  void stop();
  bool playing() const;
  // The stream's gain, 0..1.
  void set_gain(double gain);

  // Called on the main thread (from the message loop's pump) when a range has played out
  // (read_error false) or a sector could not be read (read_error true). Not for looped ends.
  std::function<void(bool read_error)> on_end;

  struct Impl;

 private:
  explicit CdDisc(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
