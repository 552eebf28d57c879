// Audio CDs through libcdio: a drive or a cue sheet, sectors read as they play and halved from
// 44.1 kHz to the output rate.
#include "platform/cd_audio.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_streams.h"
#include "platform/posted.h"

namespace platform {

namespace {

constexpr int kSectorBytes = 2352;     // 588 stereo frames at 44.1 kHz
constexpr int kSectorsARead = 8;

bool is_cue(const std::string& name) {
  return name.size() > 4 && (name.compare(name.size() - 4, 4, ".cue") == 0 || name.compare(name.size() - 4, 4, ".CUE") == 0);
}

// How many TRACK commands a sheet holds (lines whose first word is TRACK, in any letter case), or
// -1 when it cannot be read. The library's sheet reader keeps its tracks in a table of a disc's 99
// (and a little more) and writes past it for every further TRACK command it meets. It takes a line
// in pieces of its own buffer's length, and each piece's first word as a command: a line longer
// than any such buffer is counted by every TRACK it holds, which errs only towards refusing. The
// word inside a title ("TITLE \"Track 1\"") is no command.
long cue_track_commands(const std::string& name) {
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return -1;
  static constexpr char kWord[] = "TRACK";
  constexpr size_t kLength = sizeof kWord - 1;
  constexpr size_t kPlainLine = 256;  // shorter than the library's line buffer
  long count = 0;
  // The line so far: its length, its first word (up to one letter more than TRACK) and how many
  // TRACKs it holds anywhere.
  size_t length = 0, firstLength = 0, matched = 0;
  char first[kLength + 1] = {};
  bool inFirst = false, pastFirst = false;
  long later = 0;
  const auto end_line = [&] {
    if (firstLength == kLength && std::memcmp(first, kWord, kLength) == 0) ++count;
    if (length >= kPlainLine) count += later;
    length = firstLength = matched = 0;
    inFirst = pastFirst = false;
    later = 0;
  };
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\n') {
      end_line();
      continue;
    }
    ++length;
    const bool space = c == ' ' || c == '\t' || c == '\r' || c == 0;
    const char upper = char(std::toupper(c));
    if (!pastFirst && !space) {
      inFirst = true;
      if (firstLength <= kLength) first[std::min(firstLength, kLength)] = upper;
      if (firstLength <= kLength) ++firstLength;
    } else if (inFirst && space) {
      pastFirst = true;
    }
    if (upper == kWord[matched]) {
      if (++matched == kLength) {
        ++later;
        matched = 0;
      }
    } else {
      matched = upper == kWord[0] ? 1 : 0;
    }
  }
  end_line();
  std::fclose(f);
  return count;
}

}  // namespace

struct CdDisc::Impl final : AudioStream {
  CdIo_t* cdio = nullptr;
  int first = 0, last = 0;
  CdDisc* owner = nullptr;

  std::mutex lock;  // the range, between the main thread and the device's
  int32_t from = 0, to = 0, at = 0;
  bool loop = false;
  bool active = false;
  std::atomic<double> gain{1.0};
  std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t(kSectorBytes) * kSectorsARead);
  size_t bufferAt = 0, bufferFill = 0;
  bool streaming = false;
  std::shared_ptr<int> alive = std::make_shared<int>(0);  // what posted calls check

  ~Impl() override {
    if (streaming) remove_audio_stream(this);
    if (cdio) cdio_destroy(cdio);
  }

  void finish(bool readError) {
    active = false;
    std::weak_ptr<int> check = alive;
    CdDisc* disc = owner;
    post_main_call([check, disc, readError] {
      if (check.expired() || !disc->on_end) return;
      disc->on_end(readError);
    });
  }

  int pull(int16_t* out, int frames) override {
    std::lock_guard<std::mutex> guard(lock);
    int done = 0;
    const double g = gain.load();
    while (done < frames && active) {
      if (bufferAt + 8 > bufferFill) {
        if (at >= to) {
          if (!loop) {
            finish(false);
            break;
          }
          at = from;
        }
        const int n = std::min<int32_t>(kSectorsARead, to - at);
        if (cdio_read_audio_sectors(cdio, buffer.data(), at, uint32_t(n)) != DRIVER_OP_SUCCESS) {
          finish(true);
          break;
        }
        at += n;
        bufferAt = 0;
        bufferFill = size_t(n) * kSectorBytes;
      }
      // Two frames at 44.1 kHz make one at the output rate.
      const uint8_t* p = buffer.data() + bufferAt;
      for (int side = 0; side < 2; ++side) {
        const int a = int16_t(uint16_t(p[2 * side] | p[2 * side + 1] << 8));
        const int b = int16_t(uint16_t(p[4 + 2 * side] | p[4 + 2 * side + 1] << 8));
        out[2 * done + side] = int16_t(double(a + b) / 2 * g);
      }
      bufferAt += 8;
      ++done;
    }
    return done;
  }
};

CdDisc::CdDisc(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

CdDisc::~CdDisc() = default;

std::unique_ptr<CdDisc> CdDisc::open(const std::string& device, std::string& error) {
  // The library's own handler ends the process on an error (a bad cue sheet): ours says nothing,
  // and the failure comes back as a null handle.
  static const bool quiet = [] {
    cdio_log_set_handler([](cdio_log_level_t, const char*) {});
    return true;
  }();
  (void)quiet;
  auto impl = std::make_unique<Impl>();
  if (is_cue(device)) {
    // Counted before the library reads it: a sheet of more tracks than a disc holds would overrun
    // the library's table as it is read.
    if (cue_track_commands(device) > CDIO_CD_MAX_TRACKS) {
      error = device + " names more tracks than a disc holds";
      return nullptr;
    }
    impl->cdio = cdio_open_cue(device.c_str());
  } else {
    impl->cdio = cdio_open(device.empty() ? nullptr : device.c_str(), DRIVER_DEVICE);
  }
  if (!impl->cdio) {
    error = device.empty() ? "no CD drive" : "cannot open " + device;
    return nullptr;
  }
  const track_t first = cdio_get_first_track_num(impl->cdio);
  const track_t count = cdio_get_num_tracks(impl->cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 || first + count - 1 > 99) {
    error = "no disc";
    return nullptr;
  }
  impl->first = first;
  impl->last = first + count - 1;
  bool audio = false;
  for (int t = impl->first; t <= impl->last; ++t) audio = audio || cdio_get_track_format(impl->cdio, track_t(t)) == TRACK_FORMAT_AUDIO;
  const lsn_t end = cdio_get_track_lsn(impl->cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (!audio || end == CDIO_INVALID_LSN || end <= 0) {
    error = "no audio track";
    return nullptr;
  }
  return std::unique_ptr<CdDisc>(new CdDisc(std::move(impl)));
}

int CdDisc::first_track() const { return impl_->first; }
int CdDisc::last_track() const { return impl_->last; }
bool CdDisc::is_audio(int track) const {
  return track >= impl_->first && track <= impl_->last &&
         cdio_get_track_format(impl_->cdio, track_t(track)) == TRACK_FORMAT_AUDIO;
}
int32_t CdDisc::track_start(int track) const {
  if (track < impl_->first || track > impl_->last) return -1;
  // A sheet may place a track before the disc's first sector (a negative sector): none to play.
  const lsn_t lsn = cdio_get_track_lsn(impl_->cdio, track_t(track));
  return lsn < 0 ? -1 : int32_t(lsn);
}
int32_t CdDisc::disc_end() const { return int32_t(cdio_get_track_lsn(impl_->cdio, CDIO_CDROM_LEADOUT_TRACK)); }

void CdDisc::play(int32_t from, int32_t to, bool loop) {
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    d.from = d.at = from;
    d.to = to;
    d.loop = loop;
    d.bufferAt = d.bufferFill = 0;
    d.active = to > from;
  }
  if (!d.streaming) d.streaming = add_audio_stream(&d);
}

void CdDisc::stop() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->active = false;
}

bool CdDisc::playing() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->active;
}

void CdDisc::set_gain(double gain) { impl_->gain = std::clamp(gain, 0.0, 1.0); }

}  // namespace platform
