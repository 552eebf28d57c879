// Movies through FFmpeg: a custom I/O context over the game's files, the AVI demuxer alone (no
// protocol is ever opened), pictures converted to RGB and sound resampled to the output rate.
#include "platform/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/audio.h"
#include "platform/audio_streams.h"
#include "platform/posted.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace platform {

namespace {

constexpr int kIoBuffer = 32768;
constexpr int64_t kSoundLeadMs = 300;      // sound decoded ahead of the clock
constexpr size_t kMaxQueuedFrames = 64;    // pictures decoded ahead at most
constexpr size_t kMaxQueuedPixels = size_t(8) << 20;  // and their pixels (32 MB)
constexpr size_t kMaxQueuedSound = size_t(audio_output_rate) * 2 * 10;  // ten seconds of words

}  // namespace

// The types MoviePlayer::Impl holds: it is not file-local, so neither may they be.
namespace movie_io {

// Where the container's bytes come from: a game file or a block in memory.
struct Source {
  std::FILE* file = nullptr;
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t pos = 0;
  ~Source() {
    if (file) std::fclose(file);
  }
};

// The sound decoded ahead, handed to the audio device's thread.
class SoundQueue final : public AudioStream {
 public:
  int pull(int16_t* out, int frames) override {
    std::lock_guard<std::mutex> guard(lock_);
    const int n = int(std::min<size_t>(size_t(frames), words_.size() / 2));
    for (int i = 0; i < 2 * n; ++i) {
      out[i] = words_.front();
      words_.pop_front();
    }
    return n;
  }
  void push(const int16_t* words, size_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    words_.insert(words_.end(), words, words + count);
    while (words_.size() > kMaxQueuedSound) words_.pop_front();
  }

 private:
  std::mutex lock_;
  std::deque<int16_t> words_;
};

struct Picture {
  int64_t pts = 0;
  std::vector<uint32_t> rgb;
};

}  // namespace movie_io

namespace {

// FFmpeg is opened when the first movie is, not when the program starts: its libraries and the
// hundred-odd they need in turn took the program's start longer than loading a whole route, and
// held megabytes that a game that never plays a movie (a race started straight away) has no use for.
#define HAULWAY_FFMPEG_FUNCTIONS(X) \
  X(avformat, av_find_best_stream) \
  X(avformat, av_find_input_format) \
  X(avformat, av_read_frame) \
  X(avformat, avformat_alloc_context) \
  X(avformat, avformat_close_input) \
  X(avformat, avformat_find_stream_info) \
  X(avformat, avformat_open_input) \
  X(avformat, avio_alloc_context) \
  X(avformat, avio_context_free) \
  X(avcodec, av_packet_alloc) \
  X(avcodec, av_packet_free) \
  X(avcodec, av_packet_unref) \
  X(avcodec, avcodec_alloc_context3) \
  X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_open2) \
  X(avcodec, avcodec_parameters_to_context) \
  X(avcodec, avcodec_receive_frame) \
  X(avcodec, avcodec_send_packet) \
  X(avutil, av_dict_free) \
  X(avutil, av_dict_set) \
  X(avutil, av_frame_alloc) \
  X(avutil, av_frame_free) \
  X(avutil, av_frame_unref) \
  X(avutil, av_free) \
  X(avutil, av_freep) \
  X(avutil, av_log_set_level) \
  X(avutil, av_malloc) \
  X(swscale, sws_scale) \
  X(swscale, sws_getCachedContext) \
  X(swscale, sws_freeContext) \
  X(swresample, swr_alloc_set_opts2) \
  X(swresample, swr_convert) \
  X(swresample, swr_free) \
  X(swresample, swr_get_out_samples) \
  X(swresample, swr_init)

struct FfmpegLibrary {
#define HAULWAY_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  HAULWAY_FFMPEG_FUNCTIONS(HAULWAY_FFMPEG_POINTER)
#undef HAULWAY_FFMPEG_POINTER
  bool loaded = false;
};

FfmpegLibrary ff;

// The library files of the versions the program was built against.
#define HAULWAY_FFMPEG_SONAME(library, major) "lib" #library ".so." AV_STRINGIFY(major)

// Opens the libraries once; false (the movie reader is missing) when a library or a function is not there.
bool load_ffmpeg() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Library {
      const char* name;  // as the function table names it
      const char* file;
      void* handle;
    };
    Library libraries[] = {{"avutil", HAULWAY_FFMPEG_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), nullptr},
                           {"swresample", HAULWAY_FFMPEG_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR), nullptr},
                           {"swscale", HAULWAY_FFMPEG_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), nullptr},
                           {"avcodec", HAULWAY_FFMPEG_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), nullptr},
                           {"avformat", HAULWAY_FFMPEG_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), nullptr}};
    for (Library& library : libraries) {
      library.handle = dlopen(library.file, RTLD_NOW | RTLD_LOCAL);
      if (!library.handle) return;
    }
    auto handle = [&libraries](const char* name) -> void* {
      for (const Library& library : libraries)
        if (std::strcmp(library.name, name) == 0) return library.handle;
      return nullptr;
    };
    bool all = true;
#define HAULWAY_FFMPEG_FIND(library, name) \
  all = all && (ff.name = reinterpret_cast<decltype(&::name)>(dlsym(handle(#library), #name)));
    HAULWAY_FFMPEG_FUNCTIONS(HAULWAY_FFMPEG_FIND)
#undef HAULWAY_FFMPEG_FIND
    ff.loaded = all;
  });
  return ff.loaded;
}

int read_packet(void* opaque, uint8_t* buf, int size) {
  auto* s = static_cast<movie_io::Source*>(opaque);
  if (s->file) {
    const size_t n = std::fread(buf, 1, size_t(size), s->file);
    return n > 0 ? int(n) : AVERROR_EOF;
  }
  const int64_t n = std::min<int64_t>(size, s->size - s->pos);
  if (n <= 0) return AVERROR_EOF;
  std::memcpy(buf, s->data + s->pos, size_t(n));
  s->pos += n;
  return int(n);
}

int64_t seek_source(void* opaque, int64_t offset, int whence) {
  auto* s = static_cast<movie_io::Source*>(opaque);
  if (whence & AVSEEK_SIZE) return s->size;
  int64_t to;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = (s->file ? std::ftell(s->file) : s->pos) + offset; break;
    case SEEK_END: to = s->size + offset; break;
    default: return -1;
  }
  if (to < 0 || to > s->size) return -1;
  if (s->file) return std::fseek(s->file, long(to), SEEK_SET) == 0 ? to : -1;
  s->pos = to;
  return to;
}

std::vector<MoviePlayer::Impl*>& players() {
  static std::vector<MoviePlayer::Impl*> list;
  return list;
}

}  // namespace

struct MoviePlayer::Impl {
  MoviePlayer* owner = nullptr;
  movie_io::Source source;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int videoIndex = -1, audioIndex = -1;
  int width = 0, height = 0;
  double frameMs = 0.0;
  double timeBaseMs = 0.0;  // a video timestamp unit in ms

  std::deque<movie_io::Picture> pictures;
  std::vector<uint32_t> shown;
  int64_t lastPts = -1;          // of the last picture decoded
  int64_t soundMs = 0;           // sound decoded so far, from the start
  bool ended = false;            // no more packets
  bool broken = false;           // a decode error
  movie_io::SoundQueue sound;
  bool streaming = false;

  bool playing = false;
  bool visible = false;
  int placeX = 0, placeY = 0;
  int64_t position = 0;
  int64_t endMs = -1;
  double startClock = 0.0;
  int64_t startPosition = 0;

  ~Impl() {
    if (streaming) remove_audio_stream(&sound);
    players().erase(std::remove(players().begin(), players().end(), this), players().end());
    if (!ff.loaded) return;  // nothing of FFmpeg's was made
    ff.sws_freeContext(scaler);
    ff.swr_free(&resampler);
    ff.av_frame_free(&frame);
    ff.av_packet_free(&packet);
    ff.avcodec_free_context(&video);
    ff.avcodec_free_context(&audio);
    ff.avformat_close_input(&format);
    if (io) ff.av_freep(&io->buffer);
    ff.avio_context_free(&io);
  }

  bool open(std::string& error);
  bool open_sound(std::string& error);
  // Reads and decodes one packet; false at the end of the file or on an error.
  bool decode_packet();
  void take_pictures();
  void take_sound();
  // Decodes until the pictures reach `target` and the sound `soundUntil`, or the file ends.
  void fill(int64_t target, int64_t soundUntil);
  void tick(double now, bool& endedNow);
};

bool MoviePlayer::Impl::open(std::string& error) {
  ff.av_log_set_level(AV_LOG_QUIET);  // a bad file is reported by its error, not on the console
  const AVInputFormat* avi = ff.av_find_input_format("avi");
  auto* buffer = static_cast<uint8_t*>(ff.av_malloc(kIoBuffer));
  if (!avi || !buffer) {
    ff.av_free(buffer);
    error = "the movie reader is missing";
    return false;
  }
  io = ff.avio_alloc_context(buffer, kIoBuffer, 0, &source, &read_packet, nullptr, &seek_source);
  format = ff.avformat_alloc_context();
  if (!io || !format) {
    if (!io) ff.av_free(buffer);
    error = "out of memory";
    return false;
  }
  // A movie plays once from its start to its end, in the order its chunks lie: the demuxer reads it
  // as a stream, and so never loads its index, which could name chunks far larger than the file
  // and hold it for seconds, or another order than the file's.
  io->seekable = 0;
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  // Only the AVI demuxer reads, and it may open nothing else.
  ff.av_dict_set(&options, "format_whitelist", "avi", 0);
  ff.av_dict_set(&options, "protocol_whitelist", "none", 0);
  // What it reads to learn the streams is bounded: a movie's headers say what they are.
  ff.av_dict_set(&options, "probesize", "1048576", 0);
  ff.av_dict_set(&options, "analyzeduration", "1000000", 0);
  const int opened = ff.avformat_open_input(&format, "", avi, &options);
  ff.av_dict_free(&options);
  if (opened < 0) {
    error = "not an AVI file";
    return false;
  }
  if (ff.avformat_find_stream_info(format, nullptr) < 0) {
    error = "its streams cannot be read";
    return false;
  }
  const AVCodec* decoder = nullptr;
  videoIndex = ff.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (videoIndex < 0 || !decoder) {
    error = "no picture stream";
    return false;
  }
  AVStream* stream = format->streams[videoIndex];
  const AVCodecParameters* p = stream->codecpar;
  if (p->width <= 0 || p->height <= 0 || p->width > max_movie_side || p->height > max_movie_side) {
    error = "bad picture size";
    return false;
  }
  AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000.0 || av_q2d(rate) < 0.1) {
    error = "bad frame rate";
    return false;
  }
  if (stream->time_base.num <= 0 || stream->time_base.den <= 0) {
    error = "bad time base";
    return false;
  }
  frameMs = 1000.0 / av_q2d(rate);
  timeBaseMs = 1000.0 * av_q2d(stream->time_base);
  width = p->width;
  height = p->height;
  video = ff.avcodec_alloc_context3(decoder);
  if (!video || ff.avcodec_parameters_to_context(video, p) < 0 || ff.avcodec_open2(video, decoder, nullptr) < 0) {
    error = "its picture cannot be decoded";
    return false;
  }
  packet = ff.av_packet_alloc();
  frame = ff.av_frame_alloc();
  if (!packet || !frame) {
    error = "out of memory";
    return false;
  }
  if (!open_sound(error)) return false;
  shown.assign(size_t(width) * size_t(height), 0);
  return true;
}

bool MoviePlayer::Impl::open_sound(std::string& error) {
  const AVCodec* decoder = nullptr;
  audioIndex = ff.av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (audioIndex < 0) {
    audioIndex = -1;  // a silent movie
    return true;
  }
  const AVCodecParameters* p = format->streams[audioIndex]->codecpar;
  if (!decoder || p->sample_rate < 1000 || p->sample_rate > 192000 || p->ch_layout.nb_channels < 1 ||
      p->ch_layout.nb_channels > 8) {
    error = "bad sound format";
    return false;
  }
  audio = ff.avcodec_alloc_context3(decoder);
  if (!audio || ff.avcodec_parameters_to_context(audio, p) < 0 || ff.avcodec_open2(audio, decoder, nullptr) < 0) {
    error = "its sound cannot be decoded";
    return false;
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (ff.swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, audio_output_rate, &audio->ch_layout,
                          audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
      ff.swr_init(resampler) < 0) {
    error = "bad sound format";
    return false;
  }
  return true;
}

void MoviePlayer::Impl::take_pictures() {
  while (ff.avcodec_receive_frame(video, frame) == 0) {
    if (frame->width != width || frame->height != height) {
      broken = true;  // a picture of another size than the stream said
      ff.av_frame_unref(frame);
      return;
    }
    scaler = ff.sws_getCachedContext(scaler, width, height, AVPixelFormat(frame->format), width, height,
                                  AV_PIX_FMT_0RGB32, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler) {
      broken = true;
      ff.av_frame_unref(frame);
      return;
    }
    movie_io::Picture picture;
    picture.rgb.resize(size_t(width) * size_t(height));
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(picture.rgb.data()), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    ff.sws_scale(scaler, frame->data, frame->linesize, 0, height, planes, strides);
    for (uint32_t& pixel : picture.rgb) pixel &= 0xFFFFFF;  // the converter fills the top byte
    // Timestamps go forward a frame at a time when the file's are missing or run backwards.
    const double ms = frame->best_effort_timestamp == AV_NOPTS_VALUE ? -1.0
                                                                    : double(frame->best_effort_timestamp) * timeBaseMs;
    int64_t pts = ms >= 0.0 && ms < 1e12 ? int64_t(ms) : -1;
    if (pts <= lastPts || pts > lastPts + 3600 * 1000) pts = lastPts < 0 ? 0 : lastPts + int64_t(frameMs);
    lastPts = pts;
    picture.pts = pts;
    pictures.push_back(std::move(picture));
    ff.av_frame_unref(frame);
  }
}

void MoviePlayer::Impl::take_sound() {
  while (ff.avcodec_receive_frame(audio, frame) == 0) {
    const int room = ff.swr_get_out_samples(resampler, frame->nb_samples);
    if (room > 0 && room < audio_output_rate * 60) {
      std::vector<int16_t> out(size_t(room) * 2);
      uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
      const int got = ff.swr_convert(resampler, planes, room, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
      if (got > 0) {
        sound.push(out.data(), size_t(got) * 2);
        soundMs += int64_t(got) * 1000 / audio_output_rate;
      }
    }
    ff.av_frame_unref(frame);
  }
}

bool MoviePlayer::Impl::decode_packet() {
  if (ended || broken) return false;
  const int read = ff.av_read_frame(format, packet);
  if (read < 0) {
    // The end: what the decoders still hold comes out.
    ff.avcodec_send_packet(video, nullptr);
    take_pictures();
    if (audio) {
      ff.avcodec_send_packet(audio, nullptr);
      take_sound();
    }
    ended = true;
    return false;
  }
  if (packet->stream_index == videoIndex) {
    if (ff.avcodec_send_packet(video, packet) < 0)
      broken = true;
    else
      take_pictures();
  } else if (audio && packet->stream_index == audioIndex) {
    if (ff.avcodec_send_packet(audio, packet) >= 0) take_sound();  // a bad sound packet is skipped
  }
  ff.av_packet_unref(packet);
  return !broken;
}

void MoviePlayer::Impl::fill(int64_t target, int64_t soundUntil) {
  for (;;) {
    const bool picturesAhead = (!pictures.empty() && pictures.back().pts > target) || pictures.size() >= kMaxQueuedFrames ||
                               pictures.size() * shown.size() >= kMaxQueuedPixels;
    const bool soundAhead = !audio || soundMs >= soundUntil;
    if ((picturesAhead && soundAhead) || !decode_packet()) break;
  }
  while (!pictures.empty() && pictures.front().pts <= target) {
    shown.swap(pictures.front().rgb);
    pictures.pop_front();
  }
}

void MoviePlayer::Impl::tick(double now, bool& endedNow) {
  endedNow = false;
  if (!playing) return;
  int64_t target = startPosition + int64_t(now - startClock);
  if (endMs >= 0) target = std::min(target, endMs);
  fill(target, target + kSoundLeadMs);
  position = target;
  const bool runOut = ended && pictures.empty() && double(target) >= double(lastPts) + frameMs;
  if (broken || runOut || (endMs >= 0 && target >= endMs)) {
    playing = false;
    endedNow = true;
  }
}

MoviePlayer::MoviePlayer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

MoviePlayer::~MoviePlayer() = default;

std::unique_ptr<MoviePlayer> MoviePlayer::open(const char* name, std::string& error) {
  if (!load_ffmpeg()) {
    error = "the movie reader is missing";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // Only a regular file, and opened without waiting: a pipe of the movie's name would hold the game.
  if (!name || !(impl->source.file = open_file(name, "rb"))) {
    error = "no such file";
    return nullptr;
  }
  if (std::fseek(impl->source.file, 0, SEEK_END) != 0 || (impl->source.size = std::ftell(impl->source.file)) < 0 ||
      std::fseek(impl->source.file, 0, SEEK_SET) != 0) {
    error = "the file cannot be read";
    return nullptr;
  }
  if (!impl->open(error)) return nullptr;
  return std::unique_ptr<MoviePlayer>(new MoviePlayer(std::move(impl)));
}

std::unique_ptr<MoviePlayer> MoviePlayer::open_memory(const uint8_t* data, size_t size, std::string& error) {
  if (!load_ffmpeg()) {
    error = "the movie reader is missing";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->source.data = data;
  impl->source.size = int64_t(size);
  if (!impl->open(error)) return nullptr;
  return std::unique_ptr<MoviePlayer>(new MoviePlayer(std::move(impl)));
}

int MoviePlayer::width() const { return impl_->width; }
int MoviePlayer::height() const { return impl_->height; }
bool MoviePlayer::has_sound() const { return impl_->audio != nullptr; }
bool MoviePlayer::playing() const { return impl_->playing; }
int64_t MoviePlayer::position_ms() const { return impl_->position; }
const std::vector<uint32_t>& MoviePlayer::picture() const { return impl_->shown; }

void MoviePlayer::place(int x, int y) {
  impl_->placeX = x;
  impl_->placeY = y;
}

void MoviePlayer::play(int64_t end_ms) {
  Impl& m = *impl_;
  if (m.playing) return;
  m.endMs = end_ms;
  m.startClock = clock_ms();
  m.startPosition = m.position;
  m.playing = true;
  m.visible = true;
  if (std::find(players().begin(), players().end(), &m) == players().end()) players().push_back(&m);
  if (m.audio && !m.streaming) m.streaming = add_audio_stream(&m.sound);
  // The first picture and the sound ahead are ready before the clock moves on.
  m.fill(m.position, m.position + kSoundLeadMs);
}

void MoviePlayer::pause() {
  Impl& m = *impl_;
  if (!m.playing) return;
  m.position = std::min<int64_t>(m.startPosition + int64_t(clock_ms() - m.startClock),
                                 m.endMs >= 0 ? m.endMs : INT64_MAX);
  m.playing = false;
}

void MoviePlayer::decode_until(int64_t position_ms) {
  impl_->fill(position_ms, position_ms);
  impl_->position = position_ms;
}

void media_tick() {
  const double now = clock_ms();
  // A callee may close any movie: each is looked up again before it is used.
  const std::vector<MoviePlayer::Impl*> list = players();
  for (MoviePlayer::Impl* m : list) {
    if (std::find(players().begin(), players().end(), m) == players().end()) continue;
    bool endedNow = false;
    m->tick(now, endedNow);
    if (endedNow && m->owner->on_end) m->owner->on_end(m->position);
  }
}

namespace detail {

bool movies_showing() {
  for (const MoviePlayer::Impl* m : players())
    if (m->visible) return true;
  return false;
}

std::vector<ShownMovie> shown_movies() {
  std::vector<ShownMovie> list;
  for (const MoviePlayer::Impl* m : players())
    if (m->visible) list.push_back(ShownMovie{m->shown.data(), m->width, m->height, m->placeX, m->placeY});
  return list;
}

void compose_movies(uint32_t* frame, int width, int height) {
  for (const ShownMovie& m : shown_movies()) {
    const int x0 = std::max(0, m.x), y0 = std::max(0, m.y);
    const int x1 = std::min<int>(width, m.x + m.width), y1 = std::min<int>(height, m.y + m.height);
    if (x1 <= x0) continue;
    for (int y = y0; y < y1; ++y) {
      const uint32_t* src = m.pixels + size_t(y - m.y) * size_t(m.width) + size_t(x0 - m.x);
      uint32_t* dst = frame + size_t(y) * size_t(width) + size_t(x0);
      std::memcpy(dst, src, size_t(x1 - x0) * 4);
    }
  }
}

}  // namespace detail

}  // namespace platform
