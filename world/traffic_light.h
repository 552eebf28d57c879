// The start light of a race: a task that switches the route's red, yellow and green lamps through
// the start sequence, sounds the alarm, and at green lets the player's truck go, releases the
// computer racers and stamps the race's start.
#pragma once

#include <cstdint>

#include "engine/task.h"

class vrNode;
class vrSceneAppl;
struct SoundVoice;

// The sync identifier of the owner's light.
constexpr int32_t kTrafficLightId = 982;

class _Traffic_Light : public Task {
 public:
  enum Phase : int32_t { phase_wait = 0, phase_yellow = 2, phase_green = 3, phase_done = 4 };
  static constexpr int32_t kPriority = 100;

  // The owner's light (it computes the sequence in a single game and on a server).
  explicit _Traffic_Light(vrSceneAppl* scene);
  // A copy of another station's light, fed its state under the identifier.
  _Traffic_Light(vrSceneAppl* scene, int32_t id);

  void run() override;
  // The sequence from now: red 2 s, yellow flashes until 5.5 s, then green for 5 s.
  void resetPhases();
  // Selects lamp `state` lit (1 red, 2 yellow, 3 green), the others dark; missing lamps are skipped.
  void show(int32_t state);
  // Releases the computer racers and stamps the race's start time.
  void start_racers();

  vrSceneAppl* scene;
  int32_t computes = 0;
  int32_t state = 0;
  int32_t greenSounded = 0;
  vrNode* lamps[3] = {};
  float waitEnd = 2.0f, yellowStart = 2.0f, yellowEnd = 5.0f, greenEnd = 0.0f;
  int32_t phase = phase_wait;
  SoundVoice* alarm = nullptr;
  int32_t startsRace = 0;
  int32_t replaying = 0;
  int32_t syncId = kTrafficLightId;

 private:
  void common_setup();
  void let_the_player_go();
};
