// Auto-reset events and locks between threads.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/thread.h"

// Checks the event within one thread, then as a two-way handshake with a worker, and last the lock
// with two threads contending; a wait returns true when it uses up a set and false on time-out.
TEST(AutoResetEvent, ReleasesOneWaitPerSetAndTimesOut) {
  platform::AutoResetEvent event;
  EXPECT_FALSE(event.wait(10));  // not set: the time-out
  event.set();
  event.set();                   // setting twice still releases one wait
  EXPECT_TRUE(event.wait(0));
  EXPECT_FALSE(event.wait(10));

  platform::AutoResetEvent initially(true);
  EXPECT_TRUE(initially.wait(0));
  initially.set();
  initially.reset();
  EXPECT_FALSE(initially.wait(0));
}

TEST(AutoResetEvent, WakesAWaitingThread) {
  platform::AutoResetEvent go, done;
  std::atomic<int> jobs{0};
  platform::Thread worker([&] {
    while (go.wait(5000) && jobs.load() >= 0) {
      // The third job leaves before the set below, so the one after the loop answers it: each go
      // gets one done.
      if (++jobs == 3) break;
      done.set();
    }
    done.set();
  });
  for (int i = 0; i < 3; ++i) {
    go.set();
    ASSERT_TRUE(done.wait(5000));
  }
  worker.join();
  EXPECT_EQ(jobs.load(), 3);
  EXPECT_FALSE(worker.running());
}

TEST(Lock, KeepsCountsExactAcrossThreads) {
  platform::Lock lock;
  long counter = 0;
  auto add = [&] {
    for (int i = 0; i < 20000; ++i) {
      platform::LockGuard guard(lock);
      platform::LockGuard again(lock);  // re-entered by the same thread
      ++counter;
    }
  };
  {
    // Leaving this block destroys both threads, which must have finished before counter is read: 2
    // x 20000.
    platform::Thread a(add), b(add);
  }
  EXPECT_EQ(counter, 40000);
}
