// vrFlick: an engine window that shows a FLIC animation, one frame per interval, starting over.
#pragma once

#include <memory>

#include "engine/window.h"
#include "sound/flick.h"

struct itRect;

class vrFlick : public vrWindow {
 public:
  // The animation is the rectangle's size (right - left + 1 by bottom - top + 1). A rectangle
  // with right < left or bottom < top (or a side over 4096) is refused: the window shows nothing.
  vrFlick(vrWindow* parent, const itRect& rect, const char* fileName, double intervalMs);
  void draw() override;

  std::unique_ptr<Flick> flick;
  int nextFrame = 0;
  double lastFrameTime = 0.0;  // ms on the engine clock
  double interval = 0.0;       // ms
  bool wrapped = false;
};
