// The replay scene's control panel (ReplayMenu): its buttons of speed, single steps and TV camera,
// the lamp of the play state and the replay clock; the recordings the menus play through it (the
// demonstration "demo.tr" from the main menu, the last race's "tr.tr" from the town); and the end
// of a replay, back to where it was started from.
#pragma once

#include <cstdint>
#include <memory>

#include "display/mask.h"
#include "engine/widgets/dialog.h"

struct ibMask;
class ReplayAppl;

enum ReplayPanelId : int {
  replay_off = 4,
  replay_restart = 3,
  replay_faster = 300,
  replay_slower = 301,
  replay_play = 302,
  replay_backwards = 303,
  replay_tv_manual = 304,
  replay_tv_onboard = 305,
  replay_tv_director = 306,
  replay_next_truck = 307,
  replay_stop = 308,
  replay_step_forward = 309,
  replay_step_back = 310,
  replay_own_camera = 311,
  replay_escape = 27,
};

class ReplayMenu : public vrDialogBox {
 public:
  ReplayMenu(vrWindow* parent, itShell* shell);
  void draw() override;
  void on_message(KBMOQueueEntry& message) override;

  ibMask* led = nullptr;
  ibMask* digits[10] = {};
  ibMask* colon = nullptr;
  int32_t shownState = 0;
  int32_t panelX = 0, panelY = 0;  // the panel's top-left corner in the window
  // The panel's size against its pictures' (below 1 in a window narrower than the picture) and
  // the pictures at that size: the face, the buttons, the lamp and the clock's digits.
  double scale = 1.0;
  std::unique_ptr<ScaledMasks> scaled = std::make_unique<ScaledMasks>();
};

// The panel's lamp position (0..3) for a replay speed; `previous` when no rule applies.
int replay_play_state(bool viewerOn, double speed, int previous);
// The clock's four digits for a replay time in milliseconds: minute tens and units (minutes wrap
// at 99), second tens and units.
void replay_clock_digits(double milliseconds, int out[4]);

// A panel button: looks 0 and 1 "<set>\vtr<name>0.msk", looks 2 and 3 "<set>\vtr<name>1.msk" of
// the current mask set; its name as a text button in a world without the pictures. With a scale
// below 1 its pictures are taken from `copies` at that size (a text button keeps its size).
itButton* make_vtr_button(const char* name, int id, int x, int y, double scale = 1.0, ScaledMasks* copies = nullptr);
// The scale the panel's pictures are drawn at in a window: 1 where the panel fits, else the
// largest that fits it across and up.
double replay_panel_scale(int panelWidth, int panelHeight, int windowWidth, int windowHeight);

// Plays a recording in the replay scene with its panel; false (nothing changed) when it cannot be
// played. Installed as the menus' recording player.
bool play_recording_with_panel(const char* name, int32_t raceMode, int32_t rain, bool demonstration);
// A panel command (the replay scene's menu command); 1 when handled.
int replay_panel_command(int code);
// The panel of the running replay, null when none runs.
ReplayMenu* replay_panel();
