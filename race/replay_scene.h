// The replay scene (ReplayAppl): plays a race recording ("tr.tr" or "demo.tr") through the same
// path received records take, rebuilding the announced trucks and the start light, and watches the
// first truck the recording made; its referee starts it again a few ticks before the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "race/net/net_bases.h"

class RaceTruck;
class __CarvSysAppl;

// The common base of the scenes other than the race.
class CarAppl : public MPAppl {
 public:
  CarAppl() : MPAppl(ibRect{0, 0, 0, 0}) {}
  // Frees the previous trucks and the key state, then the network scene's restart.
  void restart() override;
};

class ReplayAppl : public CarAppl {
 public:
  // The referee knows the replay scene and reads its playback through it.
  ReplayAppl();
  ~ReplayAppl() override;
  void create_viewer() override;
  void start_tasks() override;
  // The sky test nodes at the camera choose the replay's sky.
  void background_test(const vrEventRecord& record) override;
  void stop() override;
  // Opens the recording and plays its first ticks (the recorded objects are made there).
  void restart() override;
  void begin_frame() override;
  // Over the world: the cockpit's panel and gauges of the watched truck, then the race overlay.
  void render_foreground() override;
  void on_input(KBMOQueueEntry& message) override;
  int receive_message(int id, const uint8_t* data, size_t length) override;
  Task* make_remote_object(const Announcement& a) override;
  Task* make_remote_trash(const Announcement& a) override;

  const char* recording = "tr.tr";
  // Set at each start; afterwards the recorded wipers switch (its record 964) is written here, so
  // that 1 is also "wipers off", as the race's wipers start.
  int32_t started = 0;
  // The number of the recording's last tick that a frame record reaches.
  uint32_t lastTick = 0;
  RaceTruck* watched = nullptr;
  int32_t raceMode = 0, raceSetting = 0;
  // The times the recording was opened since the replay was started: what is wrong with it is
  // told on the first only, not at every start again.
  uint32_t rounds = 0;

 private:
  void let_go_of_the_camera();
};

// Why a recording that is there is not played.
enum class RecordingFault { none, too_short, no_race, too_large, damaged, no_route };
// The reason in English (warn.log's) or in Russian (the player's in a Russian game); a damaged
// recording's names its damage.
std::string recording_fault_text(RecordingFault fault, bool english, history::Damage damage = history::Damage::none);
// Notes in "warn.log" that the recording `name` is not played, why, and what shows it (its
// length, its header word, ...).
void note_recording_refused(const char* name, RecordingFault fault, const std::string& evidence,
                            history::Damage damage = history::Damage::none);
// Opens a recording: its header word read and its records indexed, to be read as they play (the
// file is never held in memory whole). False when it is absent (no fault), shorter than 12 bytes,
// larger than any race recorded (1 GB) or its header names no race mode; each refusal of a file
// that is there is noted in "warn.log", and given as the fault when asked for.
bool read_recording(const char* name, int32_t& header, history::Reader& records, RecordingFault* fault = nullptr);
// The replay start: the recording's route loaded into the replay scene, which is shown and
// restarted. False (nothing changes) without a playable recording; the refusal, when given, is
// then why a recording that is there cannot be played, in the game's language for the player
// (warn.log notes it in English).
bool start_replay(__CarvSysAppl& app, std::string* refusal = nullptr);
// The route of a race mode: folder and scene file for the colour depth; null folder for no route.
struct RouteScene {
  const char* folder = nullptr;
  const char* file = nullptr;
};
RouteScene route_scene(int32_t mode, int cres);
