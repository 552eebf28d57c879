// The shared audio queue: buffers read as they play, doubled to the output rate, scaled by the gain.
#include "platform/audio_queue.h"

namespace platform::detail {

void AudioQueue::open(AudioMode mode, AudioClient& client, Lock& lock) {
  mode_ = mode;
  frameBytes_ = mode == AudioMode::stereo16 ? 4 : mode == AudioMode::stereo8 ? 2 : 1;
  client_ = &client;
  lock_ = &lock;
  queue_.clear();
  offset_ = 0;
  secondHalf_ = false;
  previous_[0] = previous_[1] = 0;
}

void AudioQueue::close() {
  if (!lock_) return;
  LockGuard guard(*lock_);
  queue_.clear();
  client_ = nullptr;
}

bool AudioQueue::write(AudioBuffer* buffer) {
  if (!lock_ || !buffer) return false;
  LockGuard guard(*lock_);
  if (!client_) return false;
  queue_.push_back(buffer);
  return true;
}

void AudioQueue::reset() {
  if (!lock_) return;
  LockGuard guard(*lock_);
  offset_ = 0;
  secondHalf_ = false;
  while (!queue_.empty()) {
    AudioBuffer* buffer = queue_.front();
    queue_.pop_front();
    if (AudioClient* client = client_.load()) client->buffer_done(buffer);
  }
}

void AudioQueue::read_frame(int32_t& left, int32_t& right) const {
  const uint8_t* p = queue_.front()->data + offset_;
  switch (mode_) {
    case AudioMode::stereo16:
      left = int16_t(uint16_t(p[0] | p[1] << 8));
      right = int16_t(uint16_t(p[2] | p[3] << 8));
      break;
    case AudioMode::stereo8:
      left = (int32_t(p[0]) - 128) * 256;
      right = (int32_t(p[1]) - 128) * 256;
      break;
    case AudioMode::mono8:
      left = right = (int32_t(p[0]) - 128) * 256;
      break;
  }
}

int AudioQueue::render(int16_t* out, int frames) {
  const int64_t gain[2] = {int64_t(volume_ & 0xFFFF), int64_t(volume_ >> 16)};
  int written = 0;
  while (written < frames && !queue_.empty()) {
    AudioBuffer* head = queue_.front();
    if (offset_ + frameBytes_ <= head->length) {
      int32_t frame[2];
      read_frame(frame[0], frame[1]);
      // Each library frame becomes two output frames: the mean with the frame before, then itself.
      for (int side = 0; side < 2; ++side) {
        const int32_t value = secondHalf_ ? frame[side] : (previous_[side] + frame[side]) / 2;
        out[2 * written + side] = int16_t(value * gain[side] / 65535);
      }
      ++written;
      if (!secondHalf_) {
        secondHalf_ = true;
        continue;
      }
      secondHalf_ = false;
      previous_[0] = frame[0];
      previous_[1] = frame[1];
      offset_ += frameBytes_;
      if (offset_ + frameBytes_ <= head->length) continue;
    }
    // Played through: handed back at once, and the caller hears of it before reading on.
    queue_.pop_front();
    offset_ = 0;
    secondHalf_ = false;
    client_.load()->buffer_done(head);
    break;
  }
  return written;
}

}  // namespace platform::detail
