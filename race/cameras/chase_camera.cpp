// The chase camera and the obstacle-avoiding camera placement.
#include "race/cameras/chase_camera.h"

#include <algorithm>
#include <cmath>

#include "collision/contact_queries.h"
#include "physics/car_math.h"
#include "physics/tech_data.h"
#include "scene/collision_record.h"

namespace {

// The sweep radius also sets how far clear_walk pushes a blocked end away from a surface, so
// changing it moves both together.
constexpr float kProbeRadius = 0.3f;

class WorldProbe : public CameraProbe {
 public:
  // A null node counts as clear, so a placement without a room goes through unhindered instead of
  // failing.
  bool query(vrNode* node, const T_Vector& a, const T_Vector& b, uint32_t ignoreOwner, vrCollision& record) override {
    if (!node) return false;
    return (WalkTreeForContact3(node, a, b, record, ignoreOwner, kProbeRadius) & HIT_CONTACT) != 0;
  }
  vrNode* room_of(vrNode* node, const T_Vector& a, const T_Vector& b) override {
    return node ? FindTreeCollision(node, a, b) : nullptr;
  }
};

// Walks the segment from a towards b, pushing the end off each contact, at most ten queries; a
// contact in the tenth puts the end back to a.
T_Vector clear_walk(CameraProbe& probe, vrNode* node, uint32_t owner, const T_Vector& a, T_Vector b) {
  for (int i = 0; i < 10; ++i) {
    vrCollision record;
    if (!probe.query(node, a, b, owner, record)) return b;
    if (i == 9) return a;
    // The new end is measured from the contact, not from the old end: 1.01 * 0.3 puts it 0.303 off
    // the surface. The extra hundredth keeps the next sweep from touching the same surface again.
    b = record.contactPoint + record.contactNormal * (1.01f * kProbeRadius);
  }
  return b;
}

double wrap_pi(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

// The tolerance is a hundredth of pi, or 1.8 degrees.
bool near_angle(double a, double b) { return std::fabs(a - b) < 0.031415926; }

}  // namespace

CameraProbe& world_camera_probe() {
  static WorldProbe probe;
  return probe;
}

ClearPlacementState& clear_placement_state() {
  static ClearPlacementState state;
  return state;
}

// An unknown model or index gives a zero vector, which places the camera at the truck's own
// origin.
T_Vector vehicle_camera_point(int model, int index) {
  if (model < 0 || model >= kTechModels) return T_Vector();
  const Carv_Tech& t = carv_tech[model];
  if (index == -1) return t.tvCameraRightConer;
  return index >= 0 && index < 4 ? t.tv_camera_positions[index] : T_Vector();
}

ChaseCamera& chase_camera() {
  static ChaseCamera camera;
  return camera;
}

double chase_blend(double k, double dt) {
  dt = std::min(dt, 0.3);
  if (k <= 0) return 0.0;
  return std::exp(std::log(k) * dt / 0.1);
}

void vector_angles(const T_Vector& v, double& b, double& a) {
  const double l = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  if (l <= 0) {
    b = a = 0;
    return;
  }
  b = std::acos(std::clamp(v.z / l, -1.0, 1.0));
  // Near the poles sin(b) approaches zero and the division below would blow up.
  if (b < 0.001 || b > kPi - 0.001) {
    a = 0;
    return;
  }
  a = std::acos(std::clamp(v.x / l / std::sin(b), -1.0, 1.0));
  // acos covers just half the circle, so the sign of y picks the other half: (0, -1, 0) gives 2 pi
  // - pi/2 = 3 pi/2.
  if (v.y < 0) a = 2 * kPi - a;
}

T_Matrix heading_pitch_pose(const T_Vector& p, double heading, double pitch) {
  T_Matrix rx, rz;
  T_Matrix::rotation_x(rx, float(-pitch));
  T_Matrix::rotation_z(rz, float(heading));
  return rx * rz * carm::translation(p);
}

// Tries up to ten directions around the cleared look-at point, keeping the wanted distance and
// height while turning away from what blocks the view. P is read as the wanted point and
// overwritten with the final one.
vrNode* find_clear_camera_position(CameraProbe& probe, uint32_t owner, vrNode* start, const T_Matrix& V,
                                   const T_Vector& T0, T_Vector& P) {
  ClearPlacementState& st = clear_placement_state();
  const T_Vector truck = V.row[3];
  // 1. A look-at point clear of the truck's surroundings.
  const T_Vector A = clear_walk(probe, start, owner, truck, T0);
  vrNode* R = probe.room_of(start, truck, A);

  // 2. The wanted offset in the truck's frame, from the given look-at point.
  const T_Vector d = P - T0;
  // The zero translation makes this a pure change of axes, since d is an offset and not a point.
  const T_Vector l = carm::turn(carm::inverse(T_Matrix(V.row[0], V.row[1], V.row[2], T_Vector())), d);
  const double r = std::sqrt(double(l.x) * l.x + double(l.y) * l.y);
  const double h = l.z;
  double y0 = kPi / 2;  // straight above: the search starts across the truck
  if (r > 1e-6) {
    // Yaw 0 is straight behind the truck, along -y: l = (0, -10, 2) gives acos(1) = 0, and l =
    // (-10, 0, 2) gives -pi/2.
    y0 = std::acos(std::clamp(-l.y / r, -1.0, 1.0));
    if (l.x < 0) y0 = -y0;
  }

  double yaw = y0, pitch = 0;
  for (int n = 0;; ++n) {
    T_Matrix rx, rz;
    T_Matrix::rotation_x(rx, float(pitch));
    T_Matrix::rotation_z(rz, float(yaw));
    const T_Vector offset = T_Vector(0, float(-r), float(h)) * rx * rz;
    const T_Vector Q = A + carm::turn(V, offset);
    vrCollision record;
    if (!probe.query(R, A, Q, owner, record)) {
      if (n == 0) {
        P = Q;
        return probe.room_of(R, A, Q);
      }
      // A turned direction is clear, so the camera starts there and walks back towards the end
      // stored by the last blocked try. This keeps it close to the wanted view.
      vrNode* at = probe.room_of(R, A, Q);
      P = clear_walk(probe, at, owner, Q, st.lastBlocked);
      return probe.room_of(at, Q, P);
    }
    st.lastBlocked = record.end;
    st.candidates[n] = record.contactPoint;
    if (n == 9) {
      // All ten tries were blocked: the contact farthest from the look-at point leaves the most
      // room for the camera. The walk towards it can still fall back to A itself.
      int best = 0;
      float bestDistance = -1;
      for (int i = 0; i < 10; ++i) {
        const float dd = carm::len2(st.candidates[i] - A);
        if (dd > bestDistance) bestDistance = dd, best = i;
      }
      P = clear_walk(probe, R, owner, A, st.candidates[best]);
      return probe.room_of(R, A, P);
    }
    // Turn: the direction is kept near the axes, where it would flip from call to call.
    if (near_angle(y0, 0) || near_angle(y0, kPi / 2) || near_angle(y0, -kPi / 2) || near_angle(y0, kPi) ||
        near_angle(y0, -kPi))
      st.turnDir = st.lastTurnDir;
    else
      st.turnDir = ((y0 > -kPi / 2 && y0 < 0) || (y0 > kPi / 2 && y0 < kPi)) ? 1 : 0;
    // The turn heads for the nearer end of the truck's long axis: y0 = -0.5 gives 1 and yaw rises
    // to 0, y0 = 2 gives 1 and yaw rises to pi, y0 = 0.5 gives 0 and yaw falls to 0.
    st.lastTurnDir = st.turnDir;
    // Floor-like and ceiling-like contacts change the pitch by 4.5 degrees, as turning sideways
    // would not get off them; walls change the yaw by 9.
    const float nz = record.contactNormal.z;
    if (nz > 0.75f)
      pitch -= kPi / 40;
    else if (nz < -0.75f)
      pitch += kPi / 40;
    else
      yaw += st.turnDir == 1 ? kPi / 20 : -kPi / 20;
    if (yaw > kPi) yaw -= 2 * kPi;
    if (yaw < -kPi) yaw += 2 * kPi;
  }
}

// The truck's forward row is flattened first, so its pitch and roll do not tilt the camera. A
// forward of (1, 0) gives A = -pi/2. The height grows with the square of the distance: 10.5 gives
// about 0.11, 15 gives 0.225.
T_Matrix ChaseCamera::desired_pose(const T_Matrix& V, const T_Vector& lookOffset) const {
  T_Vector f = V.row[1];
  f.z = 0;
  f = carm::unit(f);
  double A = std::acos(std::clamp(double(f.y), -1.0, 1.0));
  if (f.x > 0) A = -A;
  const T_Vector T0 = V.row[3] + lookOffset;
  T_Matrix rz;
  T_Matrix::rotation_z(rz, float(turn + A));
  return carm::translation(T_Vector(0, float(-distance), float(0.001 * distance * distance))) * rz *
         carm::translation(T0);
}

void ChaseCamera::reset(const CameraSubject& s, CameraProbe& probe) {
  room = s.root;
  matrix = s.world;
  distance = 10.5;
  turn = 0.0;
  T_Matrix out;
  room = place(s, probe, out, 0.0, 0.0, 0.0, false, false, false, false, false);
  matrix = out;
  yaw = 0.0;
  pitch = 0.0;
  // Set after place, which clears it, so that the next call also runs without smoothing and
  // ignores the zero angles above.
  resetPending = 1;
}

vrNode* ChaseCamera::place(const CameraSubject& s, CameraProbe& probe, T_Matrix& out, double k, double dt,
                           double keyStep, bool closer, bool farther, bool turnOne, bool turnOther, bool trial) {
  if (resetPending) {
    resetPending = 0;
    k = 0;
  }
  const double kk = chase_blend(k, dt);
  const double limit = trial ? 10.0 : 15.0;
  // The step is counted before moving closer, so the distance stays above 6: at 6.2 a step of 0.3
  // is refused. Moving away tests the distance before the step and may end up to one step past the
  // limit.
  if (closer && keyStep * 15.0 + 6.0 < distance) distance -= keyStep * 15.0;
  if (farther && limit > distance) distance += keyStep * 15.0;
  if (turnOne) turn -= keyStep * kPi / 3.0;
  if (turnOther) turn += keyStep * kPi / 3.0;
  turn = wrap_pi(turn);

  T_Matrix D = desired_pose(s.world, s.lookOffset);
  D.row[3] = matrix.row[3] * float(kk) + D.row[3] * float(1.0 - kk);
  // The smoothed position is stored before obstacles are avoided, so a push off a wall does not
  // feed into the next tick's smoothing.
  matrix = D;
  const T_Vector T0 = s.world.row[3] + s.lookOffset;
  room = s.space;
  T_Vector p = D.row[3];
  room = find_clear_camera_position(probe, s.owner, room, s.itemMatrix, T0, p);

  double b, a;
  vector_angles(carm::unit(s.itemMatrix.row[3] - p), b, a);
  // Azimuth counts from x but heading from y, so looking along +y gives heading 0. Likewise a
  // level view gives pitch 0.
  double h = a - kPi / 2;
  const double pw = b - kPi / 2;
  // Brings the new heading within half a turn of the old, so the blend takes the short way round:
  // from yaw 6.2 to h = 0.1 it aims at 6.38, not back through 3.
  if (yaw - h > kPi) h += 2 * kPi;
  if (yaw - h < -kPi) h -= 2 * kPi;
  yaw = (1 - kk) * h + kk * yaw;
  if (yaw < 0) yaw += 2 * kPi;
  if (yaw > 2 * kPi) yaw -= 2 * kPi;
  pitch = (1 - kk) * pw + kk * pitch;
  out = heading_pitch_pose(p, yaw, pitch);
  return room;
}
