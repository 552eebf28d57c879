// The camera director: each tick it follows the truck, picks the shot (fixed track cameras near
// their trigger points, else the next kind when a shot is over), moves the camera by the shot's
// law, keeps it out of walls and hands the picture over.
#include <algorithm>
#include <cmath>

#include "collision/contact_queries.h"
#include "engine/diagnostics.h"
#include "engine/frame_timing.h"
#include "engine/name_registry.h"
#include "physics/car_math.h"
#include "race/cameras/chase_camera.h"
#include "race/race_truck.h"
#include "race/cameras/tv_camera.h"
#include "scene/roads/road.h"
#include "scene/roads/room_roads.h"
#include "scene/scene_appl.h"
#include "scene/scene_services.h"

namespace {

// Walks the camera point from `from` towards `to`, pushing it off what it meets; ten contacts put
// it back at `from`. Returns the room that holds it.
vrNode* place_camera_point(uint32_t owner, vrNode* start, const T_Vector& from, T_Vector& to) {
  // Without a start room nothing is walked: the result is null and `to` keeps its value.
  if (!start) return nullptr;
  for (int i = 0; i < 10; ++i) {
    vrCollision record;
    if (!(WalkTreeForContact3(start, from, to, record, owner, 0.3f) & HIT_CONTACT)) break;
    // The tenth pass gets here only after ten contacts in a row, as in a tight corner; `from` is
    // then the fallback.
    if (i == 9) {
      to = from;
      break;
    }
    // The point lands 0.303 off the surface, just over the 0.3 handed to the walk, so the next
    // pass does not meet the same surface again.
    to = record.contactPoint + record.contactNormal * (1.01f * 0.3f);
  }
  return FindTreeCollision(start, from, to);
}

float frame_length() {
  const vrSceneAppl* owner = tv_camera().owner;
  return owner ? float(owner->frameLength) : FrameStep();
}

}  // namespace

TV_Camera_Task::TV_Camera_Task() : Task(kPriority) {}

TV_Camera_Task::~TV_Camera_Task() {
  // A director that was already replaced must not clear the pointer to its successor.
  if (tv_camera().director == this) tv_camera().director = nullptr;
}

void TV_Camera_Task::reset() {
  orbitAngle = 0;
  if (!count_requests()) post_restart(1);
}

void TV_Camera_Task::begin_shot(vrNode* room_, const T_Matrix& pose) {
  if (RaceTruck* truck = tv_camera().vehicle) get_space_world_matrix(race_truck_space(truck), vehicleMatrix);
  orbitAngle = 0;
  room = room_;
  shotTime = 0;
  shotOver = 0;
  shotStart = AbsoluteTime();
  camera = pose;
}

void TV_Camera_Task::start_shot(int k) {
  RaceTruck* truck = tv_camera().vehicle;
  if (!truck) return;
  kind = k;
  vrNode* base = get_root_node(race_truck_space(truck));
  if (!base) base = race_truck_space(truck);
  vehicleMatrix = race_truck_world(truck);
  const int model = race_truck_model(truck);
  switch (k) {
    case 0:
      shotMatrix = carm::translation(T_Vector(1.9f, 0.1f, 1.0f));
      camera = shotMatrix * vehicleMatrix;
      break;
    case 1: {
      const T_Vector q = vehicle_camera_point(model, -1);
      shotMatrix = carm::translation(q + T_Vector(0.9f, 1.0f, 0));
      // The fly-in starts (-1.8, -3, 2) away from its end pose in the truck's frame; fly_in()
      // shrinks that offset.
      flyMatrix = carm::translation(q + T_Vector(-0.9f, -2.0f, 2.0f));
      camera = flyMatrix * vehicleMatrix;
      break;
    }
    case 2:
      orbitAngle = 0;
      // orbit() reads shotStart, which begin_shot() sets only afterwards; the previous shot's
      // start would give a wrong turning speed here.
      shotStart = AbsoluteTime();
      camera = orbit();
      break;
    default:
      // Here shotMatrix is a world pose, while kinds 0 and 1 keep it relative to the truck.
      shotMatrix = carm::translation(T_Vector(0, 0, 4.0f)) * vehicleMatrix;
      camera = shotMatrix;
      break;
  }
  T_Vector p = camera.row[3];
  vrNode* at = place_camera_point(race_truck_owner(truck), base, vehicleMatrix.row[3], p);
  camera.row[3] = p;
  begin_shot(at, camera);
}

void TV_Camera_Task::start_shot_at(int k, const T_Matrix& M) {
  RaceTruck* truck = tv_camera().vehicle;
  if (!truck) return;
  vehicleMatrix = race_truck_world(truck);
  kind = k;
  shotMatrix = M;
  camera = M * vehicleMatrix;
  vrNode* base = get_root_node(race_truck_space(truck));
  if (!base) base = race_truck_space(truck);
  T_Vector p = camera.row[3];
  vrNode* at = place_camera_point(race_truck_owner(truck), base, vehicleMatrix.row[3], p);
  camera.row[3] = p;
  begin_shot(at, camera);
}

T_Matrix TV_Camera_Task::fly_in() {
  const T_Vector d = flyMatrix.row[3] - shotMatrix.row[3];
  // The offset shrinks per tick, not per second: y and z start 3.61 long together, and 3.61 *
  // 0.97^n falls below 0.1 at about the 118th tick. x fades sooner.
  const T_Vector e(0.92f * d.x, 0.97f * d.y, 0.97f * d.z);
  if (carm::len(e) < 0.1f && tv_camera().mode == tv_director) shotOver = 1;
  flyMatrix = carm::translation(e) * shotMatrix;
  return flyMatrix * vehicleMatrix;
}

T_Matrix TV_Camera_Task::orbit() {
  const float t = (AbsoluteTime() - shotStart) / 20.0f;
  const float s = std::sin(t);
  // The speed eases in from rest, and s * |s| keeps the sign of s. At 15 s, t is 0.75, s is 0.68
  // and w is about 0.146.
  const float w = 0.31415926f * s * std::fabs(s);
  orbitAngle = std::fmod(orbitAngle + FrameStep() * w, 2 * float(kPi));
  // fmod keeps the sign of its argument, so a negative angle is lifted back into one turn.
  if (orbitAngle < 0) orbitAngle += 2 * float(kPi);
  if (!std::isfinite(orbitAngle)) FatalError("getCirclePos");
  T_Matrix rx, rz;
  T_Matrix::rotation_x(rx, -std::atan(1.0f / 3.0f));
  T_Matrix::rotation_z(rz, orbitAngle);
  // The tilt of atan(1/3) matches 3.33 up over 10 back, so the camera faces the truck's origin.
  // Only the truck's position enters, so its heading and roll do not swing the orbit.
  return rx * carm::translation(T_Vector(0, -10.0f, 3.3333333f)) * rz * carm::translation(vehicleMatrix.row[3]);
}

T_Matrix TV_Camera_Task::road_camera() {
  RoadList* roads = room ? room_road_list(room) : nullptr;
  if (!roads) {
    // With no roads the camera holds its last pose; while locked on, the shot is not ended for it.
    if (tv_camera().state != tv_locked) shotOver = 1;
    return camera;
  }
  double distance = 0;
  int32_t section = 0;
  _Road* path = road_find_nearest(roads, vehicleMatrix, distance, section, nullptr, 0xffff, nullptr);
  if (!path) {
    shotOver = 1;
    return camera;
  }
  // A negative section encodes its index as -section - 1: -1 is 0 and -3 is 2.
  if (section < 0) section = -section - 1;
  T_Vector d;
  road_direction_at(path, d, section, vehicleMatrix);
  d.z = 0;
  // A direction with almost no level part is not normalized, which avoids dividing by nearly zero.
  if (carm::len(d) >= 1e-5f) d = carm::unit(d);
  shotMatrix = vehicleMatrix * carm::translation(d * (kind == 3 ? -10.0f : 8.0f));
  vrCollision record;
  const T_Vector at = shotMatrix.row[3];
  // The ground is sought from 20 above to 20 below the point; where none is met, the last tick's
  // camera height stays.
  if (WalkTreeForContact1(room, at + T_Vector(0, 0, 20.0f), at - T_Vector(0, 0, 20.0f), record))
    shotMatrix.row[3].z = record.contactPoint.z + (kind == 3 ? 6.0f : 2.0f);
  else
    shotMatrix.row[3].z = camera.row[3].z;
  return shotMatrix;
}

T_Matrix TV_Camera_Task::aim_at_vehicle(const T_Matrix& P) const {
  // The truck's position in P's own frame. The turns are applied before P, so they change where
  // the camera looks and not where it stands.
  const T_Vector r = vehicleMatrix.row[3] * carm::inverse(P);
  double b, a;
  vector_angles(r, b, a);
  T_Matrix rx, rz;
  T_Matrix::rotation_x(rx, float(float(kPi) / 2 - b));
  T_Matrix::rotation_z(rz, float(a - float(kPi) / 2));
  return rx * rz * P;
}

void TV_Camera_Task::choose_shot() {
  TV_Camera& tv = tv_camera();
  if (tv.mode == tv_onboard) return;
  // A track shot is not begun again while it runs, or its clock would restart each tick near the
  // trigger. Otherwise the first camera within 20 cuts in, even on an unfinished shot.
  if (tv.mode == tv_director && kind != 5) {
    const T_Vector at = vehicleMatrix.row[3];
    for (int i = 0; i < tv.trackCount; ++i) {
      if (carm::len(at - tv.tracks[i].trigger) < 20.0f) {
        kind = 5;
        shotMatrix = tv.tracks[i].matrix;
        begin_shot(static_cast<vrNode*>(findObject(nullptr, tv.tracks[i].room)), shotMatrix);
        return;
      }
    }
  }
  if (shotOver) {
    shotOver = 0;
    start_shot(next_shot_kind(kind, tv.raceMode));
  }
}

void TV_Camera_Task::run() {
  TV_Camera& tv = tv_camera();
  RaceTruck* truck = tv.vehicle;
  if (!truck) {
    // Without a truck the task still posts itself, so it picks up a truck that is set later.
    post(1);
    return;
  }
  vehicleMatrix = race_truck_world(truck);
  // A track camera keeps the room found by its name; the other kinds start each tick from the
  // truck's root node.
  if (kind != 5) {
    vrNode* space = race_truck_space(truck);
    vrNode* root = get_root_node(space);
    room = root ? root : space;
  }
  // This comes before the switch, so a new shot is posed in the same tick, while a shot that ends
  // below is replaced on the next one.
  choose_shot();
  shotTime += frame_length();
  // Only the director mode times shots out; in the other modes they run on.
  const bool clocks = tv.mode == tv_director;
  T_Matrix M;
  switch (kind) {
    case 0:
      M = shotMatrix * vehicleMatrix;
      if (clocks && shotTime > 7.0f) shotOver = 1;
      break;
    case 1: M = fly_in(); break;
    case 2:
      M = orbit();
      if (clocks && shotTime > 15.0f) shotOver = 1;
      break;
    case 3:
    case 4:
      M = road_camera();
      if (clocks && shotTime > 10.0f) shotOver = 1;
      break;
    default:
      M = aim_at_vehicle(shotMatrix);
      if (clocks && shotTime > 10.0f) shotOver = 1;
      break;
  }
  const uint32_t owner = race_truck_owner(truck);
  if (kind >= 1 && kind <= 4) {
    const T_Vector T0 = vehicleMatrix.row[3] + vehicle_camera_point(race_truck_model(truck), 1);
    T_Vector p = M.row[3];
    room = find_clear_camera_position(world_camera_probe(), owner, room, vehicleMatrix, T0, p);
    M.row[3] = p;
  } else if (kind == 0) {
    T_Vector p = M.row[3];
    room = place_camera_point(owner, room, vehicleMatrix.row[3], p);
    M.row[3] = p;
  }
  // Kinds 2 to 4 are aimed after the wall test, since it may have moved the camera. Kind 5 was
  // aimed in the switch, and kinds 0 and 1 keep the truck's own orientation.
  camera = kind >= 2 && kind <= 4 ? aim_at_vehicle(M) : M;
  post(1);
  tv.set_view(room, camera);
}
