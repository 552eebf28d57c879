// The race-message task.
#include "race/mess.h"

#include "engine/application.h"
#include "engine/frame_timing.h"

// Holds one pending race message by priority, in a task reached through a shared pointer that its
// destructor clears.
Mess*& race_messages() {
  static Mess* messages = nullptr;
  return messages;
}

Mess::Mess(vrApplication* scene_) : Task(kPriority), scene(scene_) {}

Mess::~Mess() {
  if (race_messages() == this) race_messages() = nullptr;
}

void Mess::run() { Task::post(1); }

void Mess::post(int32_t n, int32_t v) {
  // An equal number is refused too: with 5 pending, a second 5 leaves the first value and time.
  if (n != 0 && pending != 0 && n >= pending) return;
  pending = n;
  value = v;
  postedAt = engine_time();
}
