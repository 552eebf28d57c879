// The cab view's pieces of arithmetic: the wheels' lean of the driver's head and the cab's swing.
#pragma once

#include "engine/math.h"

struct HeadLean {
  float sum = 0;  // the four suspension values added up (the head bob's source)
  T_Vector lean;  // the lean about the horizontal axes
};
// Each wheel k adds 0.7 asin(0.7 s_k / r_k) about the horizontal axis across its vector d_k; a
// wheel at r = 0 adds nothing and the arc sine's argument is held to -1..1.
HeadLean wheel_lean(const float s[4], const T_Vector d[4]);

// The cab's swing for the look word (-2..2, positive left) and the seat position.
T_Matrix software_cab_matrix(int lookWord, float seat);
