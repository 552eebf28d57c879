// The effects, audio and driving-controls screens.
#include "menus/settings_screens.h"

#include <algorithm>
#include <vector>

#include "engine/application.h"
#include "engine/input.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_scroll.h"
#include "menus/cd_music.h"
#include "menus/menu_looks.h"
#include "menus/menu_settings.h"
#include "platform/keys.h"
#include "physics/car_v.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/race_truck.h"
#include "race/race_world.h"
#include "race/cockpit/viewer.h"
#include "sound/sound_interface.h"

namespace {

// Builds three settings screens on a shared base and moves their values between the widgets, the
// stored effects settings and the running game. Each constructor reads the stored values, makes
// its items and hands them to finish_layout, which sets the group, column and button row that
// focus and key handling need. show_for opens the screen and then copies the current values;
// on_event keeps the edits on OK or puts the copies back on CANCEL and Escape.
enum : int { ok_id = 1, cancel_id = 2, escape_id = 27, gearbox_on = 127, gearbox_off = 128 };

struct EffectToggle {
  const char* label;
  const char* picture;
  // Event that switches the effect on; id + 1 switches it off, so the next number must stay free:
  // 240 turns lightning on and 241 turns it off.
  int id;
  uint32_t bit;
};
// In the order they are built.
constexpr EffectToggle kToggles[] = {
    {"Lightning       ", "ligh", 240, eff_lightning}, {"Shadows         ", "shad", 210, eff_shadows},
    {"Drops           ", "drop", 220, eff_drops},     {"Tyre marks      ", "trac", 260, eff_tyre_marks},
    {"Blinding by sun ", "blin", 250, eff_blinding},  {"Exhaust         ", "exha", 270, eff_exhaust},
};

const char* cancel_picture() {
  // The small options size (bits 4-5 of the video word) has its own short CANCEL.
  return ((game_settings().video >> 4) & 3) == 1 ? "canc_" : "cancel_";
}

itScrollBar* slider(int textIndex, int16_t* value) { return make_scroll_bar(game_text(textIndex), value, -1); }

void set_on(itItem* item, bool on) {
  if (!item) return;
  if (on)
    item->state |= kStatePressed;
  else
    item->state &= ~kStatePressed;
}

_Car_V* own_truck() {
  _Viewer* v = current_viewer();
  return v && v->vehicle ? v->vehicle->physics() : nullptr;
}

}  // namespace

SettingsScreen::SettingsScreen() {
  itShell::style = 0;
  for (itVisuals& l : itShell::looks) l = itVisuals{};
}

void SettingsScreen::show_for(vrApplication* app) {
  owner = app;
  // Each showing starts at the top item.
  if (group && itemColumn && itemColumn->children) {
    itemColumn->setFocus(itemColumn->children);
    group->setFocus(itemColumn);
  }
  open();
}

void SettingsScreen::on_message(KBMOQueueEntry& m) {
  const bool down = m.key == platform::vk::down, up = m.key == platform::vk::up;
  if (m.message != kbmo_key_down || (!down && !up) || !group || !itemColumn || !buttonRow) {
    MenuScreen::on_message(m);
    return;
  }
  struct Place {
    itParent* parent;
    itItem* item;
  };
  // The walk is gathered anew at each key press, column first and buttons after, leaving out items
  // that cannot take the focus at that moment.
  std::vector<Place> places;
  for (itParent* parent : {itemColumn, buttonRow})
    for (itItem* c = parent->children; c; c = c->next())
      if (c->can_focus() && !(c->style & kStyleNoNavigation)) places.push_back({parent, c});
  if (places.empty()) return;
  int at = 0;
  for (size_t i = 0; i < places.size(); ++i)
    if (group->focus == places[i].parent && places[i].parent->focus == places[i].item) at = int(i);
  const int n = int(places.size());
  // Adding n - 1 steps back without a negative remainder: with 8 places, Up from 0 gives (0 + 7) %
  // 8 = 7, the last, and Down from 7 gives 0.
  const Place& next = places[size_t((at + (down ? 1 : n - 1)) % n)];
  // Both levels are set, the item within its parent and the parent within the group, since the
  // search above recognises the current place by both.
  next.parent->setFocus(next.item);
  group->setFocus(next.parent);
}

void SettingsScreen::finish_layout(itParent* items) {
  group = new itMenu("MENU", kStyleFillTranslucent);
  itemColumn = items;
  for (itVisuals& l : group->looks) l = menu_resources().looks[7];
  auto* buttons = new itMenu("MENU");
  buttons->add(make_menu_button("CANCEL", cancel_picture(), cancel_id));
  buttons->add(make_menu_button("OK", "ok_", ok_id));
  buttons->layoutRow(8);
  vrSysAppl* sys = sys_appl();
  const int W = sys ? sys->xres : 640, H = sys ? sys->yres : 480;
  // OK and CANCEL side by side are wider than a small window: their pictures are shrunk to the
  // window, the group's margins kept.
  fit_button_group(buttons, W - 24, true, 8, scaledButtons);
  buttonRow = buttons;
  group->add(buttons);
  group->add(items);
  group->layoutColumn(8);
  // Measured once the buttons have been shrunk. moveBy takes an offset, so the present corner is
  // subtracted: a group 300 wide at x 10 in a 640 window moves by 170 - 10 = 160.
  const int w = group->x1 - group->x0, h = group->y1 - group->y0;
  group->moveBy((W - w) / 2 - group->x0, (H - h) / 2 - group->y0);
  add(group);
  setFocus(group);
}

void SettingsScreen::back() {
  close();
  if (vrSysAppl* sys = sys_appl(); sys && owner) sys->set_focus(owner);
}

uint32_t effect_switch(uint32_t eff, uint32_t bit, bool on) { return on ? eff | bit : eff & ~bit; }

OptMenu::OptMenu() {
  eff = uint32_t(effects_long("eff", 0));
  auto* items = new itMenu("MENU");
  for (const EffectToggle& t : kToggles) items->add(make_toggle_button(t.label, t.picture, t.id, (eff & t.bit) != 0));
  items->layoutColumn(2);
  finish_layout(items);
}

void OptMenu::show_for(vrApplication* app) {
  SettingsScreen::show_for(app);
  copy = eff;
  // Cancelling restores eff but not the buttons, so their pressed state is set again from eff on
  // each showing.
  for (const EffectToggle& t : kToggles) set_on(findById(t.id), (eff & t.bit) != 0);
}

void OptMenu::on_event(int code) {
  for (const EffectToggle& t : kToggles)
    if (code == t.id || code == t.id + 1) {
      eff = effect_switch(eff, t.bit, code == t.id);
      return;
    }
  if (code == ok_id) {
    back();
    put_effects_long("eff", int32_t(eff));
    game_settings().eff = eff;
    if (race_world_calls().apply_display_options) race_world_calls().apply_display_options(eff);
  } else if (code == cancel_id || code == escape_id) {
    eff = copy;
    back();
  }
}

// Each level is limited to 0..100 before multiplying: 80 and 50 give 4000 / 10000 = 0.4, and 150
// counts as 100.
float music_level(int main, int music) { return float(std::clamp(main, 0, 100) * std::clamp(music, 0, 100)) / 10000.0f; }

SoundMenu::SoundMenu() {
  const char* keys[4] = {"sfxvol", "midivol", "engvol", "skivol"};
  for (int i = 0; i < 4; ++i) levels[i] = int16_t(std::clamp(effects_long(keys[i], 50), 0, 100));
  auto* items = new itMenu("MENU");
  // Built skid, engine, music, main: the column shows main at the top.
  items->add(slider(142, &levels[3]));
  items->add(slider(143, &levels[2]));
  items->add(slider(144, &levels[1]));
  items->add(slider(145, &levels[0]));
  // The callback captures nothing and gets the screen through context. Moving a bar runs apply, so
  // the change takes effect before OK.
  for (itItem* c = items->children; c; c = c->next())
    if (auto* bar = dynamic_cast<itScrollBar*>(c)) bar->onChange = [](void* self) { static_cast<SoundMenu*>(self)->apply(); }, bar->context = this;
  items->layoutColumn(6);
  finish_layout(items);
}

// Passes the levels to the sound and to the game settings but not to storage, which is written on
// OK alone. The engine and skid levels reach only the settings here.
void SoundMenu::apply() const {
  sound_set_master_level(float(levels[0]) / 100.0f);
  cd_music_set_level(music_level(levels[0], levels[1]));
  GameSettings& s = game_settings();
  s.sfxvol = levels[0];
  s.midivol = levels[1];
  s.engvol = levels[2];
  s.skivol = levels[3];
}

void SoundMenu::show_for(vrApplication* app) {
  SettingsScreen::show_for(app);
  std::copy(std::begin(levels), std::end(levels), copies);
}

void SoundMenu::on_event(int code) {
  if (code == ok_id) {
    apply();
    back();
    const char* keys[4] = {"sfxvol", "midivol", "engvol", "skivol"};
    for (int i = 0; i < 4; ++i) put_effects_long(keys[i], levels[i]);
  } else if (code == cancel_id || code == escape_id) {
    // The old levels must be back before apply runs, since moving a bar has already changed the
    // live sound.
    std::copy(std::begin(copies), std::end(copies), levels);
    back();
    apply();
  }
}

ControlsMenu::ControlsMenu() {
  sens = int16_t(std::clamp(effects_long("sens", 50), 0, 100));
  power = int16_t(std::clamp(effects_long("power", 50), 0, 100));
  autgb = effects_word("autgb", "on") == "on" ? 1 : 0;
  auto* items = new itMenu("MENU");
  gearbox = make_toggle_button("AUTOMATIC GEARBOX", "auto", gearbox_on, autgb == 1);
  items->add(gearbox);
  items->add(slider(147, &power));
  items->add(slider(146, &sens));
  items->layoutColumn(6);
  finish_layout(items);
}

// Stores the values when the screen is destroyed; OK updates only the game settings and the truck,
// unlike the other two screens, which store at once.
ControlsMenu::~ControlsMenu() {
  put_effects_long("power", power);
  put_effects_long("sens", sens);
  put_effects_word("autgb", autgb == 1 ? "on" : "off");
}

void ControlsMenu::show_for(vrApplication* app) {
  SettingsScreen::show_for(app);
  copies[0] = sens;
  copies[1] = power;
  copies[2] = autgb;
  set_on(gearbox, autgb == 1);
}

void ControlsMenu::on_event(int code) {
  if (code == gearbox_on || code == gearbox_off) {
    autgb = code == gearbox_on ? 1 : 0;
    return;
  }
  if (code == ok_id || code == cancel_id || code == escape_id) {
    if (code != ok_id) {
      sens = copies[0];
      power = copies[1];
      autgb = copies[2];
    }
    // OK and cancelling share this tail: after the copies are put back, the same lines hand the
    // old values to the settings. The gearbox choice also goes directly to the viewed truck, if
    // there is one.
    back();
    game_settings().sens = sens;
    game_settings().power = power;
    game_settings().autgb = autgb;
    if (_Car_V* truck = own_truck()) truck->set_AutoGear(autgb);
  }
}
