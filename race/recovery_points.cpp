// The recovery point set and the search for a free place on the road near its best point.
#include "race/recovery_points.h"

#include <cmath>
#include <cstring>

#include "collision/contact_operations.h"
#include "collision/contact_queries.h"
#include "collision/moving_item.h"
#include "engine/frame_timing.h"
#include "physics/car_math.h"
#include "physics/car_v.h"
#include "vehicle/vehicle.h"

RecoveryPoints& recovery_points() {
  static RecoveryPoints points;
  return points;
}

void seed_recovery_points(RecoveryPoints& r, const T_Matrix& start, vrNode* space) {
  r.points[0] = r.bestPoint = start.row[3];
  r.directions[0] = r.bestDirection = carm::turn(start, T_Vector(0, 1, 0));
  r.space = space;
  r.count = 1;
  r.setId = 0;
}

int take_recovery_record(RecoveryPoints& r, uint32_t value, const uint32_t* data, size_t words,
                         const T_Vector& truckPosition, char name[33]) {
  name[0] = 0;
  const int32_t set = int32_t(value / 10), count = int32_t(value % 10);
  if (set == r.setId || count == 0) return 0;
  const size_t bytes = words * 4;
  if (size_t(count) * 24 > bytes || !data) return 0;
  r.setId = set;
  r.count = count;
  float best = 1.0e7f;
  const auto* raw = reinterpret_cast<const uint8_t*>(data);
  for (int i = 0; i < count; ++i) {
    float f[6];
    std::memcpy(f, raw + size_t(i) * 24, sizeof f);
    r.points[i] = T_Vector(f[0], f[1], f[2]);
    r.directions[i] = T_Vector(f[3], f[4], f[5]);
    const float d = carm::len2(r.points[i] - truckPosition);
    if (d < best) {
      best = d;
      r.bestPoint = r.points[i];
      r.bestDirection = r.directions[i];
    }
  }
  // The node name after the entries: up to a blank or 32 characters, and only bytes present.
  const size_t rest = bytes - size_t(count) * 24;
  size_t n = 0;
  while (n < rest && n < 32 && raw[size_t(count) * 24 + n] != ' ' && raw[size_t(count) * 24 + n] != 0) {
    name[n] = char(raw[size_t(count) * 24 + n]);
    ++n;
  }
  name[n] = 0;
  return 1;
}

namespace {

class SceneRecoveryWorld : public RecoveryWorld {
 public:
  uint32_t owner = 0;
  bool road_contact(vrNode* space, const T_Vector& top, const T_Vector& bottom, T_Vector& point,
                    T_Vector& normal) override {
    return space && (RoadSegmentContactPoint(space, top, bottom, point, normal) & HIT_CONTACT);
  }
  vrNode* space_of(vrNode* from, const T_Vector& a, const T_Vector& b) override {
    return from ? FindTreeCollision(from, a, b) : nullptr;
  }
  int segment(vrNode* space, const T_Vector& a, const T_Vector& b) override {
    if (!space) return 0;
    vrCollision record;
    record.user = 0;
    if (!(WalkTreeForContactMode4(space, a, b, record) & HIT_CONTACT)) return 0;
    return record.hitOwner && record.hitOwner != owner ? 2 : 1;
  }
};

}  // namespace

RecoveryWorld& scene_recovery_world(uint32_t ownOwnerTag) {
  static SceneRecoveryWorld world;
  world.owner = ownOwnerTag;
  return world;
}

int find_recovery_place(RecoveryWorld& world, const RecoveryPoints& r, const T_Vector* footprint, int points,
                        vrNode*& space, T_Matrix& pose) {
  T_Matrix M;
  MakePoseMatrix(M, r.bestPoint, -std::atan2(r.bestDirection.x, r.bestDirection.y), 0, 0);
  T_Vector contact, normal;
  const T_Vector up(0, 0, 1);
  if (!world.road_contact(r.space, r.bestPoint + up * 10.0f, r.bestPoint - up * 10.0f, contact, normal)) return 1;
  const T_Vector lifted = contact + normal * 1.5f;
  vrNode* liftedSpace = world.space_of(r.space, r.bestPoint, lifted);
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 3; ++i) {
      const T_Vector offset(i == 0 ? 0.0f : i == 1 ? 2.0f : -2.0f, -4.0f * float(j), 0.0f);
      const T_Matrix candidate = carm::translation(offset) * M;
      const T_Vector at = candidate.row[3];
      vrNode* s = world.space_of(liftedSpace, lifted, at);
      if (world.segment(s, at, at + up * 2.0f) != 0) return 1;
      if (world.segment(s, at + up * 5.0f, at - up * 5.0f) != 1) continue;
      bool blocked = false;
      for (int k = 0; k < points; ++k) {
        const T_Vector p = footprint[k] * candidate;
        // Probed from above: the road's faces answer a segment that comes down onto them, and one
        // coming up from under the ground meets nothing, which would end every put-back. Asked of
        // the room the point lies in: near a door the truck's far end stands in the next room,
        // whose ground the candidate's own room does not hold.
        const int met = world.segment(world.space_of(s, at, p), p + up * 10.0f, p - up * 10.0f);
        if (met == 0) return 1;
        if (met == 2) {
          blocked = true;
          break;
        }
      }
      if (!blocked) {
        space = s;
        pose = candidate;
        return 0;
      }
    }
  }
  return 2;
}

int truck_footprint(_Vehicle* v, T_Vector* out, int room) {
  // Taking fewer than all the points would leave the box's point cursor part-way, and its next
  // walk would begin there.
  static_assert(_MovingBox::kPoints <= kFootprintRoom, "a truck's footprint must fit whole");
  int points = 0;
  if (v) {
    T_Vector p;
    while (points < room && v->next_col_point(p)) out[points++] = p;
  } else if (room > 0) {
    out[points++] = T_Vector();
  }
  return points;
}

void place_recovered(_Vehicle* v, _Car_V* car, vrNode* space, const T_Matrix& pose) {
  if (v && car) {
    v->place_at(space, pose);
    car->select_gear1();
  } else if (v) {
    v->set_pose(space, pose);
  } else if (car) {
    car->set_matrix(space, pose);
  }
}

int put_back_on_road(_Vehicle* v, _Car_V* car, const RecoveryPoints& r, vrNode*& space, T_Matrix& pose) {
  if (car) car->unpark();
  if (v) {
    v->set_velocity(T_Vector());
    v->set_angular_velocity(T_Vector());
  } else if (car) {
    car->set_velocity(T_Vector());
    car->set_angular_velocity(T_Vector());
  }
  T_Vector footprint[kFootprintRoom];
  const int points = truck_footprint(v, footprint, kFootprintRoom);
  const int result = find_recovery_place(scene_recovery_world(v ? v->ownerTag : 0), r, footprint, points, space, pose);
  if (result == 0) place_recovered(v, car, space, pose);
  return result;
}
