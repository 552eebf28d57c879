// The race-message task.
#include "race/cockpit/mess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/mask.h"
#include "display/mask_blit.h"
#include "display/surface.h"
#include "display/text.h"
#include "engine/application.h"
#include "engine/name_registry.h"
#include "race/career/career.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/cockpit/panel_look.h"
#include "race/race_clock.h"
#include "scene/node_access.h"
#include "scene/scene_appl.h"

namespace {

// Messages 8 and 21 are shown as whole pictures, so race_message_lines has no text for them and
// both box_bottom and draw test for them before asking for lines.
constexpr int32_t kCongratulations = 8, kEnding = 21;
constexpr double kNoticeMs = 3000.0, kPictureMs = 10000.0, kBurstMs = 200.0;

void play_named(const char* name, float level) {
  PlaySoundOnceSafe(static_cast<SoundVoice*>(findSound(name)), level, level);
}

// The picture of message 8 or 21 for the display's picture set and the language.
ibMask* message_picture(int32_t n) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%s\\%s", is_english() ? "e" : "r", mask_set_folder(get_mask_set()),
                n == kCongratulations ? "congrat.msk" : "end_car1.msk");
  return static_cast<ibMask*>(findMask(name));
}

// Chooses the short two-line wording of messages 6 and 7; the other modes get four lines, one of
// which shows the damaged cargo share.
bool trial_or_circuit() {
  const int32_t mode = game_settings().raceMode;
  return mode == race_trial || mode == race_circuit;
}

void fireworks(Mess& m, double now) {
  // The first call only sets the mark: the difference below is then 0, so the first burst comes
  // 200 ms later.
  if (m.lastBurst < 0) m.lastBurst = now;  // the first call starts the count
  if (now - m.lastBurst < kBurstMs) return;
  m.lastBurst = now;
  // The burst is placed relative to the camera: b shifts it -10 to 9 along row 0, a shifts it -5
  // to 4 along row 2, and it is always 10 along row 1. The sound below plays even when no scene or
  // firework hook is set.
  const int a = std::rand() % 10 - 5;
  const int b = std::rand() % 20 - 10;
  auto* scene = dynamic_cast<vrSceneAppl*>(m.scene);
  if (scene && mess_calls().firework) {
    T_Matrix camera;
    scene->camera_matrix(camera);
    const T_Vector point = camera.row[3] + camera.row[0] * float(b) + camera.row[1] * 10.0f + camera.row[2] * float(a);
    vrNode* space = scene->viewer ? static_cast<vrNode*>(scene->viewer->firstObject) : nullptr;
    mess_calls().firework(space, point);
  }
  play_named(std::rand() % 3 == 0 ? "firewrk1Sound" : "firewrk2Sound", 0.5f);
}

}  // namespace

Mess*& race_messages() {
  static Mess* messages = nullptr;
  return messages;
}

MessCalls& mess_calls() {
  static MessCalls calls;
  return calls;
}

Mess::Mess(vrApplication* scene_) : Task(kPriority), scene(scene_) {}

Mess::~Mess() {
  // Clears the shared pointer only if it still refers to this task, so a late destruction cannot
  // drop a successor already registered there.
  if (race_messages() == this) race_messages() = nullptr;
}

void Mess::post(int32_t n, int32_t first, int32_t second) {
  // An equal number loses too, so posting the same message every frame does not restart its time.
  // With 7 pending, posts of 7 or 9 are ignored and 5 takes over; 0 always gets through.
  if (n != 0 && pending != 0 && n >= pending) return;
  pending = n;
  value = first;
  value2 = second;
  postedAt = race_clock_ms();
}

void Mess::run() {
  const double now = race_clock_ms();
  // A message posted while the scene starts counts from its first frames.
  if (runCount < 2) postedAt = now;
  // Messages 1 to 4 have no timeout here: they stay until a lower number replaces them or 0 clears
  // them.
  if (pending >= 5) {
    if (pending == kEnding) {
      fireworks(*this, now);
      if (now > postedAt + kPictureMs) {
        pending = 0;
        if (CareerGame* game = current_game().get()) game->raceOver = 1;
      }
    } else if (now > postedAt + (pending == kCongratulations ? kPictureMs : kNoticeMs)) {
      pending = 0;
    }
  }
  // The qualifier matters: Mess::post hides the base method, so a plain post(1) would post race
  // message 1 instead.
  Task::post(1);
}

int32_t damaged_share() {
  CareerGame* game = current_game().get();
  if (!game || game->ownIndex < 0 || game->ownIndex >= kCareerSlots) return 0;
  const CareerPlayer& own = game->players[game->ownIndex];
  // A cost of 1 or less returns 0, which also keeps the division below from a zero divisor.
  const int32_t cost = own.cargo_cost();
  if (cost <= 1) return 0;
  // The kept percentage is cut to a whole number, so the share rounds up: cost 3 with value 2
  // keeps 66 and gives 34. A value above the cost would give a negative share, hence the clamp to
  // 0.
  const int32_t share = 100 - int32_t(100.0 * own.cargo_value(own.current_cargo_damage()) / cost);
  return share < 0 ? 0 : share;
}

int race_message_lines(int32_t n, int32_t first, int32_t second, char lines[4][96]) {
  int texts[4] = {};
  int count = 0;
  auto add = [&](std::initializer_list<int> t) {
    // Nothing checks the bound here, so no case may add more than the four lines the arrays hold.
    for (int i : t) texts[count++] = i;
  };
  const bool simple = trial_or_circuit();
  switch (n) {
    case 1: add({56}); break;
    case 2: add({57}); break;
    case 3: add({58}); break;
    case 4:
      if (game_settings().hardware) add({82, 83});
      else add({80, 81});
      break;
    case 5: add({51}); break;
    case 6:
      if (simple) add({59, 60});
      else add({61, 62, 63, 64});
      break;
    case 7:
      if (simple) add({65, 66});
      else add({67, 68, 69, 70});
      break;
    case 9: add({73}); break;
    case 10: add({71}); break;
    case 11: add({72}); break;
    case 12: add({74}); break;
    case 13: add({75}); break;
    case 14: add({78}); break;
    case 15: add({79}); break;
    case 17: add({76}); break;
    case 18: add({52, 53}); break;
    case 19: add({54}); break;
    default: break;
  }
  // The branches go by text number, not message number, so a text whose format gains a placeholder
  // must be added to the matching branch. The last branch prints through "%s", leaving percent
  // signs in plain texts literal.
  for (int i = 0; i < count; ++i) {
    const int t = texts[i];
    const char* format = game_text(t);
    // Each text takes the values its own format names: the damaged share, or the message's values.
    if (t == 62 || t == 68)
      std::snprintf(lines[i], 96, format, damaged_share());
    else if (t == 51)
      std::snprintf(lines[i], 96, format, first, second);
    else if (t == 54 || t == 71 || t == 72 || t == 73)
      std::snprintf(lines[i], 96, format, first);
    else
      std::snprintf(lines[i], 96, "%s", format);
  }
  return count;
}

int Mess::box_bottom() const {
  if (!pending || pending == kCongratulations || pending == kEnding) return 0;
  char lines[4][96];
  // One line gives 25 and four give 55, which is 5 rows below the last line's y in draw (20 and
  // 50). Change the two together.
  return 5 + 10 * (race_message_lines(pending, value, value2, lines) + 1);
}

void Mess::draw(ibSurface* surface, const ibFont* font, int w, int h) {
  if (!pending || !surface) return;
  if (pending == kCongratulations || pending == kEnding) {
    ibMask* picture = message_picture(pending);
    if (picture) blit_mask(surface, (w - picture->width) / 2, (h - picture->height) / 2, picture, 0);
    // The picture is drawn on every call, but the sound is tied to a single run count so that it
    // does not restart each frame.
    if (runCount == 2) play_named(pending == kCongratulations ? "fanfareSound" : "gameoverSound", 1.0f);
    return;
  }
  char lines[4][96];
  const int count = race_message_lines(pending, value, value2, lines);
  draw_panel_box(surface, itRect{10, 5, w - 10, box_bottom()});
  if (!font) return;
  for (int i = 0; i < count; ++i)
    draw_text(surface, (w - text_width(font, lines[i])) / 2, 20 + 10 * i, font, lines[i], colour_title);
}
