// The three small settings screens of a race: the effects switches, the sound levels and the
// driving controls. Each remembers its values when shown, so that CANCEL and Escape restore them,
// and gives the focus back to the scene that opened it.
#pragma once

#include <cstdint>

#include "display/mask.h"
#include "menus/menu_screen.h"

class vrApplication;

class SettingsScreen : public MenuScreen {
 public:
  SettingsScreen();
  virtual void show_for(vrApplication* app);
  // Up and Down walk the whole screen, the items from the top and then OK and CANCEL, so that the
  // keyboard reaches the buttons; the rest goes to the widgets.
  void on_message(KBMOQueueEntry& message) override;

 protected:
  // Lays the items out as a column above OK and CANCEL, centred over the race.
  void finish_layout(itParent* items);
  void back();
  vrApplication* owner = nullptr;
  itParent* group = nullptr;
  itParent* itemColumn = nullptr;
  itParent* buttonRow = nullptr;
  ScaledMasks scaledButtons;  // OK's and CANCEL's pictures shrunk for a small window
};

// The effect word with one switch set or cleared.
uint32_t effect_switch(uint32_t eff, uint32_t bit, bool on);

class OptMenu : public SettingsScreen {
 public:
  OptMenu();
  void show_for(vrApplication* app) override;
  void on_event(int code) override;
  uint32_t eff = 0, copy = 0;
};

// The CD music's level from the main and music levels (0..100 each): main x music / 10000.
float music_level(int main, int music);

class SoundMenu : public SettingsScreen {
 public:
  SoundMenu();
  void show_for(vrApplication* app) override;
  void on_event(int code) override;
  void apply() const;
  int16_t levels[4] = {50, 50, 50, 50};  // main, music, engine, skid
  int16_t copies[4] = {};
};

class ControlsMenu : public SettingsScreen {
 public:
  ControlsMenu();
  ~ControlsMenu() override;
  void show_for(vrApplication* app) override;
  void on_event(int code) override;
  int16_t sens = 50, power = 50, autgb = 1;
  int16_t copies[3] = {};
  itCButton* gearbox = nullptr;
};
