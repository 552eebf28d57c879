// The race-message task: the message the race shows next; a message with a lower number replaces
// the one pending, and message 0 clears it. Drawing it comes with the race messages.
#pragma once

#include <cstdint>

#include "engine/task.h"

class vrApplication;

class Mess : public Task {
 public:
  static constexpr int32_t kPriority = 11;
  explicit Mess(vrApplication* scene);
  ~Mess() override;
  void run() override;
  // Posts message n with its value when nothing is pending or n is lower; 0 clears.
  // (Task::post stays reachable as Task::post for the task's own re-posting.)
  void post(int32_t n, int32_t value = 0);

  vrApplication* scene;
  int32_t pending = 0;  // 0: none
  int32_t value = 0;
  double postedAt = 0.0;  // engine clock, ms
};

// The race's message task, null outside a race.
Mess*& race_messages();
