// The options screen and its notice box.
#include "menus/options_menu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "display/device.h"
#include "display/text.h"
#include "engine/input.h"
#include "engine/joystick.h"
#include "engine/sys_appl.h"
#include "engine/widgets/widget_paint.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/menu_settings.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "race/game_settings.h"
#include "race/game_text.h"

namespace {

// Lets the player choose picture size, display mode, control device and key bindings, and shows
// short notices in a box. HardMenu edits the shared bindings and hardware setting in place while
// keeping its own video word; open takes a copy that Escape puts back, and ok probes a full-screen
// mode before anything is saved. Binding a row goes through capture and assign_code, whether the
// code comes from a key, the mouse or the polled joystick. MessMenu closes the loop: after a
// failed probe its OK resets the video choice and shows the options again.
enum : int { ok_id = 1, default_id = 108, size_small = 304, kind_320 = 307, kind_640 = 308, kind_800 = 309,
             device_first = 700, row_first = 1000 };

struct ProbedMode {
  const char* key;
  int width, height, kind;
  uint32_t flags;
};
// The order matters to HardMenu::ok: indexes 0 to 2 are the software modes by size, and 3 to 5 the
// accelerated ones in the same order.
constexpr ProbedMode kModes[6] = {
    {"vpss", 320, 200, 1, 0x600},  {"vpsm", 640, 480, 1, 0x600},  {"vpsl", 800, 600, 1, 0x600},
    {"vpas", 320, 200, 2, 0x7600}, {"vpam", 640, 480, 2, 0x7600}, {"vpal", 800, 600, 2, 0x7600},
};

int query_mode(int width, int height, int kind, uint32_t flags, int* format, int* depth) {
  return query_display_mode(width, height, kind, flags, format, depth);
}

// A group whose items keep the places they were made at (a menu would stack them).
itParent* radio_group() { return new itParent("MENU"); }

void choose(itParent* group, int id) {
  for (itItem* c = group->children; c; c = c->next())
    c->state = c->id == id ? c->state | kStatePressed : c->state & ~kStatePressed;
}

}  // namespace

int hardware_kind(const std::string& hardacc, int deviceWord) {
  // "accel2" gives kind 2 whatever the device is. "on" follows the device: word 3 gives 1, word 2
  // gives 2, and any other gives 0, which means no hardware.
  if (hardacc == "accel2") return 2;
  if (hardacc != "on") return 0;
  return deviceWord == 3 ? 1 : deviceWord == 2 ? 2 : 0;
}

int display_device_word() { return display_device().hardwareOpen ? 3 : display_driver_kind(); }

int joystick_capture_code(JoystickCapture& c, const double axes[4], int buttons) {
  // Only buttons that were up at the last poll count, so a button held down is reported once.
  // Buttons are looked at before the axes.
  const int pressed = buttons & ~c.buttons;
  c.buttons = buttons;
  for (int i = 0; i < 4; ++i)
    if (pressed & (1 << i)) return kJoystickButtonEntry + i;
  int far = 0;
  // The axis farthest from its centre at 0.5 is the one meant; small drift on the others is
  // ignored.
  for (int i = 1; i < 4; ++i)
    if (std::abs(axes[i] - 0.5) > std::abs(axes[far] - 0.5)) far = i;
  const double off = axes[far] - 0.5;
  if (c.axesHeld) {
    // After a capture the stick must come back within 0.12 of the centre before an axis counts
    // again; until then only buttons get through.
    if (std::abs(off) < 0.12) c.axesHeld = false;
    return -1;
  }
  if (std::abs(off) <= 0.25) return -1;
  // Each axis has two codes, even for plus and odd for minus: axis 1 at 0.1 is off by -0.4 and
  // gives 268 + 2 + 1 = 271, which input_code_name shows as "Joy A2-".
  return 268 + 2 * far + (off < 0 ? 1 : 0);
}

const char* input_code_name(int code) {
  // Built once, at the first call. A code left without a name gives an empty string, and
  // assign_code refuses such a code, so adding a name here also makes the code bindable.
  static const std::string* names = [] {
    static std::string n[kInputCodes];
    n[8] = "BkSp", n[9] = "Tab", n[13] = "Enter", n[17] = "Ctrl", n[32] = "Space";
    n[33] = "PgUp", n[34] = "PgDn", n[35] = "End", n[36] = "Home";
    n[37] = "\x82", n[38] = "\x80", n[39] = "\x83", n[40] = "\x81";
    n[45] = "Ins", n[46] = "Del";
    for (int i = 0; i <= 9; ++i) n[96 + i] = "Num " + std::to_string(i);
    n[106] = "Gr *", n[107] = "Gr +", n[109] = "Gr -", n[111] = "Gr /";
    for (int i = 1; i <= 9; ++i) n[111 + i] = "F" + std::to_string(i);
    n[188] = "<", n[190] = ">";
    for (int c = '0'; c <= '9'; ++c) n[c] = std::string(1, char(c));
    for (int c = 'A'; c <= 'Z'; ++c) n[c] = std::string(1, char(c));
    n[256] = "LMouse", n[258] = "RMouse";
    for (int i = 1; i <= 4; ++i) n[258 + i] = "Joy B" + std::to_string(i);
    n[264] = "MouseX+", n[265] = "MouseX-", n[266] = "MouseY+", n[267] = "MouseY-";
    for (int a = 1; a <= 4; ++a) {
      n[266 + 2 * a] = "Joy A" + std::to_string(a) + "+";
      n[267 + 2 * a] = "Joy A" + std::to_string(a) + "-";
    }
    return n;
  }();
  return code >= 0 && code < kInputCodes ? names[code].c_str() : "";
}

int binding_key_column(const ibFont* font) {
  int widest = 0;
  for (const BindingRow& row : kBindingRows) widest = std::max(widest, text_width(font, game_text(row.text)));
  // Three blanks: one reads as a word break, and "Manual geer box G" would read as one phrase.
  return widest + 3 * text_width(font, " ");
}

std::string binding_row_text(const ibFont* font, const char* label, const char* key, int column) {
  std::string text = label;
  text += ' ';
  // Without a font nothing has a width: one blank parts the two.
  const int blank = text_width(font, " ");
  // Blanks are added until the key starts at the column or just past it: with a blank 4 wide, a
  // label of 50 and a column of 62, three are added.
  for (int width = text_width(font, text.c_str()); blank > 0 && width < column; width += blank) text += ' ';
  return text + key;
}

// Binds the code to the waiting action for the current device. Returns -2 when nothing was
// changed, -1 when the binding is complete, or the action that already had this code, which
// becomes the waiting one.
int assign_code(MenuBindings& b, int& waiting, int code) {
  if (waiting < 0 || waiting >= kBindingWords || !*input_code_name(code)) return -2;
  const int device = std::clamp(int(b.device), 0, 2);
  const int action = waiting;
  int partner = -1;
  if (code >= 263) {
    // Movement codes fit only actions 0 to 3, which work as the opposite pairs 0 with 3 and 1 with
    // 2.
    if (action > 3) return -2;
    partner = action == 0 ? 3 : action == 3 ? 0 : action == 1 ? 2 : 1;
  }
  int conflict = -1;
  for (int a = 0; a < kBindingWords; ++a)
    if (a != action && a != partner && b.codes[a].code[device] == code) conflict = a;
  b.codes[action].code[device] = uint16_t(code);
  // The partner gets the other direction of the same axis: 264 on action 0 puts 265 on action 3,
  // and 265 puts 264 there.
  if (partner >= 0) b.codes[partner].code[device] = uint16_t(code & 1 ? code - 1 : code + 1);
  waiting = conflict;
  return conflict;
}

HardMenu::HardMenu() {
  set_cursor();
  set_background("o\\back_opt.txr");
  const std::string hardacc = effects_word("hardacc", "off");
  hardwareKind = hardware_kind(hardacc, display_device_word());
  const int32_t word = effects_long("video", 33);
  // The stored word holds the hardware choice in bit 0x10000 and the video word below it. The
  // default 33 is 0x21: size 2, low bits 1, not full screen.
  video = word & 0xFFFF;
  GameSettings& s = game_settings();
  // A stored hardware choice is dropped when the device offers no hardware kind.
  s.hardware = (word & 0x10000) && hardwareKind ? 1 : 0;
  video = (video & ~0xF) | (s.hardware ? 2 : 1);
  MenuBindings& b = menu_bindings();
  b.device = effects_long("control", 0);
  if (b.device < 0 || b.device > 2) b.device = 0;
  vmode = effects_word("vmode", "off") == "on" ? 0 : 1;

  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  inner->add(place_picture_button("o\\defaul_", default_id, 10, 440));
  inner->add(place_picture_button("o\\ok_", ok_id, 10, 400));
  auto* sizes = radio_group();
  const char* sizeNames[3] = {"o\\small_", "o\\med_", "o\\big_"};
  for (int i = 2; i >= 0; --i)
    sizes->add(make_radio_button(sizeNames[i], size_small + i, 10, 90 + 34 * i, ((video >> 4) & 3) == i + 1));
  sizes->layout();
  inner->add(sizes);
  sizeGroup = sizes;
  auto* kinds = radio_group();
  const bool full = (video & 0x100) != 0;
  kinds->add(make_radio_button("o\\rs800_", kind_800, 10, 264, full && s.hardware));
  kinds->add(make_radio_button("o\\rs640_", kind_640, 10, 230, full && !s.hardware));
  kinds->add(make_radio_button("o\\rs320_", kind_320, 10, 196, !full && !s.hardware));
  kinds->layout();
  inner->add(kinds);
  kindGroup = kinds;
  auto* devices = radio_group();
  const char* deviceNames[3] = {"o\\keyb_", "o\\mouse_", "o\\joyst_"};
  for (int i = 2; i >= 0; --i) devices->add(make_radio_button(deviceNames[i], device_first + i, 10, 302 + 32 * i, b.device == i));
  devices->layout();
  inner->add(devices);
  deviceGroup = devices;
  auto* list = radio_group();
  for (int r = 32; r >= 0; --r) {
    // The id carries the action and not the row, as on_event turns it straight back into the
    // waiting action.
    rows[r] = make_text_radio_button(game_text(kBindingRows[r].text), row_first + kBindingRows[r].action);
    const int column = r < 17 ? 0 : 1, line = r < 17 ? r : r - 17;
    rows[r]->moveBy(245 + 200 * column - rows[r]->x0, 88 + 22 * line - rows[r]->y0);
    list->add(rows[r]);
  }
  list->layout();
  inner->add(list);
  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);
}

void HardMenu::reset_video() { take_video(33, false); }

void HardMenu::take_video(int32_t word, bool hardware) {
  GameSettings& s = game_settings();
  s.hardware = hardware ? hardwareKind : 0;
  // The low four bits are rebuilt from the hardware choice and not taken from the word, so the two
  // cannot disagree.
  video = (word & 0xFFFF & ~0xF) | (s.hardware ? 2 : 1);
  const int size = (video >> 4) & 3;
  // A size outside 1 to 3 chooses the middle button.
  choose(sizeGroup, size_small + (size >= 1 && size <= 3 ? size - 1 : 1));
  choose(kindGroup, !(video & 0x100) ? kind_320 : s.hardware ? kind_800 : kind_640);
}

void HardMenu::take_device(int device) {
  menu_bindings().device = std::clamp(device, 0, 2);
  choose(deviceGroup, device_first + menu_bindings().device);
}

void HardMenu::open() {
  // Copied before the screen is shown, so Escape returns to the state at this opening.
  kept = Kept{menu_bindings(), video, game_settings().hardware};
  MenuScreen::open();
}

void HardMenu::poll_joystick() {
  if (waiting < 0 || menu_bindings().device != 2 || !key_state().joystickEnabled) return;
  JoystickState state{};
  int buttons = 0;
  if (joy_read(&state, &buttons) != 0) return;
  const int code = joystick_capture_code(joystick, state.axis, buttons);
  if (code < 0) return;
  const int before = waiting;
  capture(code);
  // A stick held over to bind one row would bind the conflicting row at once.
  if (code >= kFirstAxisCode && waiting >= 0 && waiting != before) joystick.axesHeld = true;
}

void HardMenu::redraw(ibSurface* surface) {
  // The joystick's buttons and axes, polled while a row waits with the joystick chosen.
  poll_joystick();
  MenuBindings& b = menu_bindings();
  // The waiting row's key is shown and hidden for half a second each.
  const bool blink = (long(platform::clock_ms()) / 500) & 1;
  const ibFont* font = menu_resources().menuFont;
  const int column = binding_key_column(font);
  for (int r = 0; r < 33; ++r) {
    const int action = kBindingRows[r].action;
    const char* key = action == waiting && blink ? "" : input_code_name(b.codes[action].code[std::clamp(int(b.device), 0, 2)]);
    rows[r]->setText(binding_row_text(font, game_text(kBindingRows[r].text), key, column).c_str());
    // The width is fixed again after each new text; with columns 200 apart, 190 leaves a gap of
    // 10.
    rows[r]->x1 = rows[r]->x0 + 190;
  }
  MenuScreen::redraw(surface);
}

void HardMenu::capture(int code) {
  // A refused code leaves the row waiting and its button pressed.
  if (assign_code(menu_bindings(), waiting, code) == -2) return;
  for (itItem* r : rows)
    if (r) r->state &= ~kStatePressed;
  // After a conflict the row that lost its code to this one lights up as the next to bind.
  if (waiting >= 0)
    for (int r = 0; r < 33; ++r)
      if (kBindingRows[r].action == waiting) rows[r]->state |= kStatePressed;
}

void HardMenu::on_message(KBMOQueueEntry& m) {
  if (waiting >= 0) {
    const MenuBindings& b = menu_bindings();
    // F5 is not captured and goes on to the ordinary handling. A key without a name, such as Shift
    // or F10, is captured but refused, and the row goes on waiting.
    if (m.message == kbmo_key_down && m.key != platform::vk::f1 + 4) {
      capture(m.key & 0xFF);
      return;
    }
    if (b.device == 1) {
      if (m.message == kbmo_lbutton_down) return capture(256);
      if (m.message == kbmo_rbutton_down) return capture(258);
      if (m.message == kbmo_mouse_move) {
        // The first move only sets the starting point: its distance is 0, which counts as settled.
        if (lastMouseX < 0) lastMouseX = m.x, lastMouseY = m.y;
        const int dx = m.x - lastMouseX, dy = m.y - lastMouseY;
        const int far = std::max(std::abs(dx), std::abs(dy));
        // A move of under 5 must come before one of over 20 is taken, and each capture asks for it
        // again, so one sweep of the mouse cannot bind two rows.
        if (!mouseSettled) {
          if (far < 5) mouseSettled = true;
        } else if (far > 20) {
          // The longer direction decides: 30 right and 5 up gives 264, MouseX+.
          capture(std::abs(dy) > std::abs(dx) ? (dy > 0 ? 266 : 267) : (dx > 0 ? 264 : 265));
          mouseSettled = false;
        }
        lastMouseX = m.x, lastMouseY = m.y;
        return;
      }
    }
  }
  MenuScreen::on_message(m);
}

void HardMenu::on_event(int code) {
  GameSettings& s = game_settings();
  MenuBindings& b = menu_bindings();
  if (code >= row_first && code < row_first + kBindingWords) {
    // A click on another row is ignored while one waits.
    if (waiting < 0) waiting = code - row_first;
    return;
  }
  switch (code) {
    case ok_id:
      // OK is held back while a row waits, so a row in conflict must be given a code before the
      // bindings can be saved this way.
      if (waiting < 0) ok();
      break;
    case default_id: {
      waiting = -1;
      const int device = b.device;
      init_default_bindings(b);
      // The defaults are for the codes; the chosen device is carried over them.
      b.device = device;
      break;
    }
    case 304:
    case 305:
    case 306:
      // The size goes into bits 4 and 5: code 306 gives 3, stored as 0x30.
      video = (video & ~0x30) | ((code - 303) << 4);
      break;
    case kind_320:
      video = (video & ~0x10F) | 1;
      s.hardware = 0;
      break;
    case kind_640:
      video = (video & ~0xF) | 0x100 | 1;
      s.hardware = 0;
      break;
    case kind_800:
      video = (video & ~0xF) | 0x100 | 2;
      s.hardware = hardwareKind;
      break;
    case 700:
    case 701:
    case 702:
      b.device = code - 700;
      break;
    case 27: {
      // Escape keeps nothing of what was changed here.
      waiting = -1;
      b = kept.bindings;
      take_video(kept.video, kept.hardware != 0);
      // take_video writes hardwareKind, which may be 2 where the constructor stored 1, so the
      // exact earlier value is put back after it.
      s.hardware = kept.hardware;
      choose(deviceGroup, device_first + std::clamp(int(b.device), 0, 2));
      switch_screen(this, menu_screens().mainMenu);
      break;
    }
    default:
      break;
  }
}

void HardMenu::ok() {
  GameSettings& s = game_settings();
  // Only a full-screen choice is probed; without 0x100 the settings are saved straight away.
  if (video & 0x100) {
    const int size = (video >> 4) & 3;
    // Size 2 with the hardware bits gives 1 + 3 = 4, the accelerated 640 by 480 entry.
    const int mode = (size >= 1 && size <= 3 ? size - 1 : 1) + ((video & 0xF) == 2 ? 3 : 0);
    // Probed when chosen, not at start: probing the device opens it for a moment.
    const ProbedMode& m = kModes[mode];
    const ProbeAnswer a = probe_video_mode(m.key, m.width, m.height, m.kind, m.flags, query_mode);
    // Without a hardware device (`hardacc` gives no kind) the accelerated modes cannot be drawn,
    // whatever the stored probe says: the player is told, not left in software without a word.
    works[mode] = a.works && (mode < 3 || hardwareKind != 0);
    probeDepth[mode] = a.depth;
    if (!works[mode]) {
      auto* box = static_cast<MessMenu*>(menu_screens().messMenu);
      if (box) box->show_message(mode >= 3 && hardwareKind != 0 && probeDepth[mode] == 5 ? 4 : 2);
      // Nothing has been saved yet, and the notice's OK resets the video choice.
      return;
    }
  }
  switch_screen(this, menu_screens().mainMenu);
  save_key_bindings();
  // Medium size, full screen and hardware make 0x122 + 0x10000 = 0x10122, which the constructor
  // takes apart again.
  put_effects_long("video", video + (s.hardware ? 0x10000 : 0));
  put_effects_long("control", menu_bindings().device);
  s.control = menu_bindings().device;
  // The running settings keep their own low four bits and take only the rest of the choice.
  s.video = (s.video & 0xF) | (video & ~0xF);
}

MessMenu::MessMenu() {
  set_cursor();
  // The shell itself gets no look; the background mask is given to the inner panel, so the notice
  // covers only the panel's area.
  itShell::style = 0;
  for (itVisuals& l : itShell::looks) l = itVisuals{};
  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  ibMask* back = find_menu_mask("w\\fon_1.msk");
  itVisuals look = menu_resources().looks[6];
  look.mask = back;
  for (itVisuals& l : inner->looks) l = look;
  inner->style = kStyleMask;
  int backgroundHeight = 0;
  if (back) it_paint().mask_size(back, backgroundWidth, backgroundHeight);
  // OK in the panel's own coordinates, on the background's lower part. The panel keeps the place
  // of its children: laying it out as a column would stretch OK to the panel's width (so that a
  // click found nothing) and leave the panel's corner on the button.
  inner->add(place_picture_button("w\\ok1_", ok_id, 123, 62));
  inner->x0 = 100;
  inner->y0 = 200;
  inner->x1 = inner->x0 + backgroundWidth;
  inner->y1 = inner->y0 + backgroundHeight;
  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);
}

void MessMenu::show_message(int number) {
  message = number;
  lines.clear();
  back = nullptr;
  open();
}

void MessMenu::show_lines(std::vector<std::string> text, MenuScreen* then) {
  // Number 0 means the text is in lines; redraw and on_event tell the two kinds of notice apart by
  // it.
  message = 0;
  back = then;
  lines = std::move(text);
  if (lines.size() > 3) lines.resize(3);
  open();
}

void MessMenu::redraw(ibSurface* surface) {
  MenuScreen::redraw(surface);
  int first = 0, count = 0, top = 0;
  if (message == 2) first = 155, count = 3, top = 213;
  if (message == 4) first = 158, count = 2, top = 210;
  // Lines stand 15 apart and move up as they grow in number, to stay centred: three start at 204,
  // two at 212.
  if (message == 0 && !lines.empty()) count = int(lines.size()), top = 228 - 8 * count;
  ibFont* font = menu_resources().largeFont ? menu_resources().largeFont : menu_resources().menuFont;
  // The rows above are the lines' tops; text is drawn from the row of the glyphs' feet.
  const int feet = std::max(it_font_height(font), 1) - 1;
  for (int i = 0; i < count; ++i) {
    const char* line = message == 0 ? lines[size_t(i)].c_str() : game_text(first + i);
    const int x = 97 + (backgroundWidth - it_text_width(font, line)) / 2;
    const int y = top + 15 * i + feet;
    // The shadow goes first, 2 right and down, so that the text drawn after it lies on top.
    it_paint().draw_text(surface, x + 2, y + 2, font, line, 0);
    it_paint().draw_text(surface, x, y, font, line, 4);
  }
}

void MessMenu::on_event(int code) {
  // Escape answers the notice as OK does: leaving it is all there is to do.
  if (code != ok_id && code != 27) return;
  close();
  MenuScreens& screens = menu_screens();
  if (message == 2 || message == 4) {
    if (auto* options = static_cast<HardMenu*>(screens.hardMenu)) {
      options->reset_video();
      // Shown again, not opened afresh: Escape still puts back what the screen showed at first.
      options->MenuScreen::open();
    }
  } else if (MenuScreen* next = back ? back : screens.mainMenu) {
    // Forgotten before the next screen opens, so a later notice cannot return to it by mistake.
    back = nullptr;
    next->open();
  }
}
