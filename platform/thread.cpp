// Thread, event and lock operations.
#include "platform/thread.h"

#include <chrono>

namespace platform {

// Runs worker threads and lets threads signal each other through an event and a message queue.
// Both keep their state under a mutex and wait with a predicate, so a signal sent before the wait
// is still seen. Each take() needs one handled() after it, or wait_handled() times out.
void Thread::start(std::function<void()> body) {
  // Assigning over a joinable std::thread would terminate the program, so the old one is dealt
  // with first.
  join();
  thread_ = std::thread(std::move(body));
}

void Thread::join() {
  if (!thread_.joinable()) return;
  // A thread that ends its own object cannot wait for itself.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void AutoResetEvent::set() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = true;
  }
  cv_.notify_one();
}

void AutoResetEvent::reset() {
  std::lock_guard<std::mutex> guard(mutex_);
  set_ = false;
}

bool AutoResetEvent::wait(int timeout_ms) {
  std::unique_lock<std::mutex> guard(mutex_);
  if (timeout_ms < 0) {
    cv_.wait(guard, [this] { return set_; });
  } else if (!cv_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] { return set_; })) {
    return false;
  }
  set_ = false;
  return true;
}

}  // namespace platform

namespace platform {

void MessageQueue::post(uint32_t id, uintptr_t a, uintptr_t b) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    queue_.push_back(Message{id, a, b});
    ++posted_;
  }
  // take() and wait_handled() share cv_, so waking a single thread could wake the wrong one.
  cv_.notify_all();
}

MessageQueue::Message MessageQueue::take() {
  std::unique_lock<std::mutex> guard(mutex_);
  cv_.wait(guard, [this] { return !queue_.empty(); });
  Message m = queue_.front();
  queue_.pop_front();
  return m;
}

void MessageQueue::handled() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ++finished_;
  }
  cv_.notify_all();
}

bool MessageQueue::wait_handled(int timeout_ms) {
  std::unique_lock<std::mutex> guard(mutex_);
  return cv_.wait_for(guard, std::chrono::milliseconds(timeout_ms), [this] { return finished_ >= posted_; });
}

void MessageQueue::clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Dropped messages count as finished: with 5 posted, 2 finished and 3 queued, finished_ becomes
  // 5 and wait_handled() returns true.
  finished_ += queue_.size();
  queue_.clear();
  cv_.notify_all();
}

}  // namespace platform
