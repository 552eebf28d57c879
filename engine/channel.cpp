// The channel's engine part: its value ring and the pose split of its camera matrices.
#include "engine/channel.h"

#include "engine/frame_timing.h"

vrChannel::vrChannel(std::unique_ptr<vrWindowSurface> s) : vrWindow(std::move(s)) {}

void vrChannel::post_value(uintptr_t value) {
  int next = (ringWrite + 1) % ring_size;
  if (next == ringRead) return;
  eventRing[ringWrite] = value;
  ringWrite = next;
}

uintptr_t vrChannel::pop_value() {
  if (ringRead == ringWrite) return 0;
  uintptr_t value = eventRing[ringRead];
  ringRead = (ringRead + 1) % ring_size;
  return value;
}

void vrChannel::drain_posted_values() {
  // A posted 0 reads as the end of the ring: it is never delivered.
  while (uintptr_t value = pop_value()) on_posted_value(value);
}

void vrChannel::matrix_angles(const T_Matrix& m, float& heading, float& pitch, float& roll) {
  double x, y, z, h, p, r;
  matrix_to_pose(m, x, y, z, h, p, r);
  heading = float(h);
  pitch = float(-p);
  roll = float(-r);
}

void matrix_to_pose(const T_Matrix& m, double& x, double& y, double& z, double& heading, double& pitch,
                    double& roll) {
  float fx, fy, fz, a, b, c;
  GetPoseFromMatrix(m, &fx, &fy, &fz, &a, &b, &c);
  x = fx;
  y = fy;
  z = fz;
  heading = a;
  pitch = -b;  // the pose turns about X by minus the pitch
  roll = c;
}

T_Matrix& pose_matrix(T_Matrix& out, double x, double y, double z, double heading, double pitch, double roll) {
  return MakePoseMatrix(out, T_Vector(float(x), float(y), float(z)), float(heading), float(-pitch),
                        float(roll));
}
