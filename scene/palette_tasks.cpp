// The scene's palette tasks: a timed fade and a timed scaling of a range of the working palette.
#include "scene/palette_tasks.h"

#include "scene/scene_appl.h"

_anmPal* palette_task = nullptr;
_lEffect* light_effect = nullptr;

namespace {

// Both tasks change the palette for a duration counted from their first run after a restart.
// Marks the palette changed and returns the scene time, or a negative value once the time is up.
float palette_step(vrSceneAppl& scene, int runCount, float& start, float duration) {
  const float now = float(scene.absoluteTime);
  if (runCount == 0) start = now;
  scene.paletteChangePending = 1;
  if (start + duration < now || duration <= 0.0f) return -1.0f;
  return now;
}

}  // namespace

void _anmPal::launch(vrSceneAppl* s, int f, int l, uint8_t r, uint8_t g, uint8_t b, float d, int dir) {
  scene = s;
  first = f;
  last = l;
  colour[0] = r;
  colour[1] = g;
  colour[2] = b;
  duration = d;
  direction = dir;
  post_restart(0);
}

void _anmPal::run() {
  if (!scene) return;
  const float now = palette_step(*scene, runCount, start, duration);
  if (now < 0.0f) {
    // A fade of no length, whose alpha would divide by zero, shows its end at once: the full
    // colour when fading towards it (fading away from it ends on the palette as it is).
    if (duration <= 0.0f && direction) scene->palette.blend_range(first, last, colour[0], colour[1], colour[2], 255);
    return;
  }
  const float part = (now - start) * 255.0f / duration;
  const int alpha = int(direction ? part : 255.0f - part);
  scene->palette.blend_range(first, last, colour[0], colour[1], colour[2], alpha);
  post(1);
}

void _lEffect::launch(vrSceneAppl* s, int f, int l, float r, float g, float b, float c, float d) {
  scene = s;
  first = f;
  last = l;
  scale[0] = r;
  scale[1] = g;
  scale[2] = b;
  common = c;
  duration = d;
  post_restart(0);
}

void _lEffect::run() {
  if (!scene || palette_step(*scene, runCount, start, duration) < 0.0f) return;
  scene->palette.scale_range(first, last, common, common, common);
  scene->palette.scale_range(first, last, scale[0], scale[1], scale[2]);
  post(1);
}
