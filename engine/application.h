// The scene application as far as the system application and the frame timing read it.
#pragma once

#include <cstdint>

#include "engine/window.h"

// The scene applications' base (a window of the shell list that runs a scene). Only the fields
// that the frame loop and the frame-timing module read are here so far.
class vrApplication : public vrWindow {
 public:
  using vrWindow::vrWindow;

  int32_t restartRequest = 0;
  int32_t quitRequest = 0;     // the system application turns it into its exit flag
  double frameLength = 0.1;    // seconds
  double absoluteTime = 0.0;   // seconds
};
