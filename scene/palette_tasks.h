// The scene's palette tasks: a fade of a palette range toward a colour, and a scaling flash.
#pragma once

#include <cstdint>

#include "engine/task.h"

class vrSceneAppl;

// Fades entries first..last of the scene's working palette from or toward a colour.
class _anmPal : public Task {
 public:
  _anmPal() : Task(399) {}
  void launch(vrSceneAppl* scene, int first, int last, uint8_t r, uint8_t g, uint8_t b, float duration,
              int direction);
  void run() override;

  vrSceneAppl* scene = nullptr;
  int32_t first = 0, last = 255;
  uint8_t colour[3] = {0, 0, 0};
  float duration = 0.0f;
  float start = 0.0f;
  int32_t direction = 0;
};

// Scales entries first..last of the working palette for a while (lightning).
class _lEffect : public Task {
 public:
  _lEffect() : Task(399) {}
  void launch(vrSceneAppl* scene, int first, int last, float r, float g, float b, float common, float duration);
  void run() override;

  vrSceneAppl* scene = nullptr;
  int32_t first = 0, last = 255;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float common = 1.0f;
  float duration = 0.0f;
  float start = 0.0f;
};

// The current scene's palette tasks (the last ones a scene application made).
extern _anmPal* palette_task;
extern _lEffect* light_effect;
