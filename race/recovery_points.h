// The recovery point set the scene's test nodes feed, and putting a stopped truck back on the road
// at its best point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/math.h"

class vrNode;
class _Vehicle;
struct _Car_V;

struct RecoveryPoints {
  int32_t setId = 0;
  int32_t count = 0;
  T_Vector points[10];
  T_Vector bestPoint;
  T_Vector directions[10];
  T_Vector bestDirection;
  vrNode* space = nullptr;
};

RecoveryPoints& recovery_points();

// Seeds the set with one point: the start position, its forward axis and its space.
void seed_recovery_points(RecoveryPoints& r, const T_Matrix& start, vrNode* space);

// A kind-11 record: value (set x 10 + count), its data of `words` 4-byte units. Returns 1 when a
// new set was taken; then `name` holds the node name of the bytes after the entries ("" when none).
// A record whose entries do not fit its data, or with more than ten, is ignored (returns 0).
int take_recovery_record(RecoveryPoints& r, uint32_t value, const uint32_t* data, size_t words,
                         const T_Vector& truckPosition, char name[33]);

// The world as the put-back sees it, so that it can be checked against a made-up one.
struct RecoveryWorld {
  virtual ~RecoveryWorld() = default;
  // The road under a vertical segment: true with the contact point and normal.
  virtual bool road_contact(vrNode* space, const T_Vector& top, const T_Vector& bottom, T_Vector& point,
                            T_Vector& normal) = 0;
  virtual vrNode* space_of(vrNode* from, const T_Vector& a, const T_Vector& b) = 0;
  // A segment query: 0 nothing met, 1 the world (or the truck itself), 2 another object.
  virtual int segment(vrNode* space, const T_Vector& a, const T_Vector& b) = 0;
};
RecoveryWorld& scene_recovery_world(uint32_t ownOwnerTag);

// The place found for the truck: 0 placed (space and pose set), 1 no road or no room, 2 blocked.
// `footprint` holds the truck's collision points in its body frame.
int find_recovery_place(RecoveryWorld& world, const RecoveryPoints& r, const T_Vector* footprint, int points,
                        vrNode*& space, T_Matrix& pose);

// Room for every collision point of a truck.
constexpr int kFootprintRoom = 64;
// The truck's collision points in its body frame, at most `room` of them; without a truck, the origin.
int truck_footprint(_Vehicle* v, T_Vector* out, int room);
// Stands the truck on its wheels at the place found: its box and its model (in first gear), or
// whichever of the two there is.
void place_recovered(_Vehicle* v, _Car_V* car, vrNode* space, const T_Matrix& pose);
// Puts a stopped truck (its box, its model or both) back on the road near the set's best point.
// Its stopped flag is cleared and it is stilled first, whether or not a place is found, so that a
// failed put-back leaves it lying still where it was. The result is find_recovery_place's; on 0
// the truck stands at `pose` in `space`.
int put_back_on_road(_Vehicle* v, _Car_V* car, const RecoveryPoints& r, vrNode*& space, T_Matrix& pose);
