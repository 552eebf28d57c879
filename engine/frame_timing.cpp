// The engine clock, the frame step and time, the degree sine table and pose helpers.
#include "engine/frame_timing.h"

#include <cmath>

#include "engine/application.h"
#include "engine/diagnostics.h"
#include "platform/clock.h"

float frame_scale_a = 1.0f, frame_scale_b = 1.0f, frame_scale_c = 1.0f;

namespace {
constexpr double table_pi = 3.1415926;  // the table's own pi, for filling and for lookups
constexpr float table_pi_f = 3.1415926f;
vrApplication* timed_application = nullptr;
float sine_table[360];
}  // namespace

double engine_time() {
  // The engine's clock: a 32-bit millisecond count, which wraps after about 49.7 days.
  return double(uint32_t(uint64_t(platform::clock_ms())));
}

void InitDegreeTable(vrApplication* application) {
  timed_application = application;
  for (int i = 0; i < 360; ++i) sine_table[i] = float(std::sin(i * table_pi * 2.0 / 360.0));
}

void ForgetTimedApplication(const vrApplication* application) {
  if (timed_application == application) timed_application = nullptr;
}

float DegreeTableLookup(float angle) {
  // Single precision, so that a right angle written with the table's pi reads 90 degrees.
  int i = int(angle * 180.0f / table_pi_f);
  return i >= 0 && i < 360 ? sine_table[i] : 0.0f;
}

float FrameStep() {
  if (!timed_application) return 0.0f;
  double length = timed_application->frameLength;
  return float(length <= 0.25 ? length : 0.25);
}

float AbsoluteTime() { return timed_application ? float(timed_application->absoluteTime) : 0.0f; }

namespace {
uint64_t frames_begun = 0;
}  // namespace

uint64_t FrameNumber() { return frames_begun; }
void CountFrame() { ++frames_begun; }

void CheckMemory(const void* pointer) {
  if (!pointer) FatalError("Not Enough memory for dynamic data");
}

void GetPoseFromMatrix(const T_Matrix& m, float* x, float* y, float* z, float* a, float* b,
                       float* c) {
  float angles[3];
  T_Vector position;
  m.to_angles(angles, position);
  *x = position.x;
  *y = position.y;
  *z = position.z;
  // The decomposition yields the X, Y and Z angles; the pose's a, b and c turn about Z, X and Y.
  *a = angles[2];
  *b = angles[0];
  *c = angles[1];
}

T_Matrix& MakePoseMatrix(T_Matrix& out, const T_Vector& position, float a, float b, float c) {
  T_Matrix ry, rx, rz, t;
  T_Matrix::rotation_y(ry, c);
  T_Matrix::rotation_x(rx, b);
  T_Matrix::rotation_z(rz, a);
  T_Matrix::translation(t, position);
  out = ry * rx * rz * t;
  return out;
}

T_Vector& Vec3MulComponents(T_Vector& out, const T_Vector& a, const T_Vector& b) {
  out = {a.x * b.x, a.y * b.y, a.z * b.z};
  return out;
}

T_Vector& Vec3DivComponents(T_Vector& out, const T_Vector& a, const T_Vector& b) {
  out = {a.x / b.x, a.y / b.y, a.z / b.z};
  return out;
}
