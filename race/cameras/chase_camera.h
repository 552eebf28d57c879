// The chase camera behind the player's truck (distance and turn on four keys, smoothed, kept out
// of walls) and the obstacle-avoiding camera placement it shares with the TV director.
#pragma once

#include <cstdint>

#include "engine/math.h"

class vrNode;
struct vrCollision;

// The segment queries the placement runs: a swept sphere of radius 0.3 from a to b on the node,
// ignoring the owner; true on a contact, with the contact point and normal in world axes in the
// record. The room that holds a clear end point comes from `room_of`.
struct CameraProbe {
  virtual ~CameraProbe() = default;
  virtual bool query(vrNode* node, const T_Vector& a, const T_Vector& b, uint32_t ignoreOwner, vrCollision& record) = 0;
  virtual vrNode* room_of(vrNode* node, const T_Vector& a, const T_Vector& b) = 0;
};
// The probe through the scene's rooms.
CameraProbe& world_camera_probe();

// What a placement needs of the followed truck.
struct CameraSubject {
  T_Matrix world;        // the truck's world matrix
  T_Matrix itemMatrix;   // its moving-item matrix (its position is what the camera looks at)
  vrNode* space = nullptr;
  vrNode* root = nullptr;  // the topmost ancestor of its node
  T_Vector lookOffset;   // the model's second TV camera point, added in world axes
  uint32_t owner = 0;    // the collision owner tag the queries ignore
};

// The module data of the placement, kept between calls (shared by the chase camera and director).
struct ClearPlacementState {
  T_Vector candidates[10];
  T_Vector lastBlocked;
  int32_t turnDir = 1, lastTurnDir = 1;
};
ClearPlacementState& clear_placement_state();

// Moves the camera point P so that it is clear of obstacles seen from the look-at point T0 (itself
// cleared from the truck's position); returns the room that holds the final P.
vrNode* find_clear_camera_position(CameraProbe& probe, uint32_t ignoreOwner, vrNode* start, const T_Matrix& V,
                                   const T_Vector& T0, T_Vector& P);

struct ChaseCamera {
  T_Matrix matrix;
  vrNode* room = nullptr;
  double distance = 5.0;
  double turn = 0.0;
  double yaw = 0.0;
  double pitch = 0.0;
  int32_t resetPending = 1;

  void reset(const CameraSubject& s, CameraProbe& probe);
  // The smoothed, cleared camera of this tick with blend k (per 0.1 s); returns its room. `dt` is
  // the frame length, `keyStep` the race scene's frame length for the keys; `trial` limits the
  // distance to 10.
  vrNode* place(const CameraSubject& s, CameraProbe& probe, T_Matrix& out, double k, double dt, double keyStep,
                bool closer, bool farther, bool turnOne, bool turnOther, bool trial);
  // The wanted pose: `distance` behind the look-at point along the turned heading.
  T_Matrix desired_pose(const T_Matrix& V, const T_Vector& lookOffset) const;
};

// A camera point of a truck model: -1 its "tvCameraRightConer", 0..3 its "tvCameraPosition%d".
T_Vector vehicle_camera_point(int model, int index);

// The program's chase camera.
ChaseCamera& chase_camera();

// The blend per tick for a per-0.1-second factor k and frame length dt (at most 0.3 s).
double chase_blend(double k, double dt);
// Polar angle b and azimuth a of a direction (the azimuth 0 straight up or down).
void vector_angles(const T_Vector& u, double& b, double& a);
// The pose at p with heading and pitch and no roll: rotation_x(-pitch) x rotation_z(heading) x translation(p).
T_Matrix heading_pitch_pose(const T_Vector& p, double heading, double pitch);
