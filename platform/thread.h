// Threads, auto-reset events with a time-out, and locks for the engine's worker threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// A joinable worker thread; the destructor joins a thread that is still running.
class Thread {
 public:
  Thread() = default;
  explicit Thread(std::function<void()> body) { start(std::move(body)); }
  ~Thread() { join(); }
  Thread(Thread&&) = default;
  Thread& operator=(Thread&& other) {
    join();
    thread_ = std::move(other.thread_);
    return *this;
  }

  void start(std::function<void()> body);
  void join();
  bool running() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

// An event that releases one waiter per set() and then resets itself.
class AutoResetEvent {
 public:
  static constexpr int infinite = -1;
  explicit AutoResetEvent(bool initially_set = false) : set_(initially_set) {}

  void set();
  void reset();
  // True when the event was set (and is now reset again), false when timeout_ms passed first.
  // Time-outs are real time, also under the headless back-end.
  bool wait(int timeout_ms = infinite);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_;
};

// A thread's message queue: any thread posts, the owning thread takes the messages one by one and
// says when it has dealt with each.
class MessageQueue {
 public:
  struct Message {
    uint32_t id = 0;
    uintptr_t a = 0, b = 0;
  };

  void post(uint32_t id, uintptr_t a = 0, uintptr_t b = 0);
  // Waits for the next message.
  Message take();
  // The message last taken has been dealt with.
  void handled();
  // Waits until every message posted so far has been taken and dealt with; false when that took
  // longer than timeout_ms (real time).
  bool wait_handled(int timeout_ms);
  // Drops what is still queued (a queue whose thread has ended).
  void clear();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Message> queue_;
  uint64_t posted_ = 0, finished_ = 0;
};

// A recursive mutual-exclusion lock: the thread that holds it may take it again.
class Lock {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a Lock for a scope.
class LockGuard {
 public:
  explicit LockGuard(Lock& lock) : lock_(lock) { lock_.lock(); }
  ~LockGuard() { lock_.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock& lock_;
};

}  // namespace platform
