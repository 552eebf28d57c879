// The race-message task: the numbered notice the race shows next in a banner across the top (or,
// for the congratulations and the ending, a whole picture). A message with a lower number replaces
// the one pending, and message 0 clears it. Notices from 5 on go 3 s after their first frames, the
// congratulations after 10 s; the ending fires fireworks for 10 s and then ends the game.
#pragma once

#include <cstdint>

#include "engine/math.h"
#include "engine/task.h"

class vrApplication;
class vrNode;
struct ibSurface;
struct ibFont;

class Mess : public Task {
 public:
  static constexpr int32_t kPriority = 11;
  explicit Mess(vrApplication* scene);
  ~Mess() override;
  void run() override;
  // Posts message n with its values when nothing is pending or n is lower; 0 clears. A post that
  // loses keeps the pending message's values.
  // (Task::post stays reachable as Task::post for the task's own re-posting.)
  void post(int32_t n, int32_t first = 0, int32_t second = 0);
  // The pending message on a surface of width w and height h.
  void draw(ibSurface* surface, const ibFont* font, int w, int h);
  // The last row of the box a pending text message spans across the picture's top; 0 while no text
  // message is pending (none, or a picture in the middle).
  int box_bottom() const;

  vrApplication* scene;
  int32_t pending = 0;  // 0: none
  int32_t value = 0, value2 = 0;
  double postedAt = 0.0;  // race clock, ms
  double lastBurst = -1.0;  // the fireworks' last burst, ms (-1: none yet)
};

// The race's message task, null outside a race (a dying task clears it).
Mess*& race_messages();

// The text lines of a message (up to four) for the mode and display; the count.
int race_message_lines(int32_t n, int32_t first, int32_t second, char lines[4][96]);
// The share of the own driver's cargo that was damaged, in percent (messages 6 and 7).
int32_t damaged_share();

// The fireworks' and pictures' reach into the world effects and the picture registry.
struct MessCalls {
  // One firework burst at a point of a space.
  void (*firework)(vrNode* space, const T_Vector& point) = nullptr;
};
MessCalls& mess_calls();
