// The route's own animated objects: fires, turning and cruising objects.
#include "world/animated/world_objects.h"

#include <cmath>

#include "engine/application.h"
#include "race/start_grid.h"
#include "scene/module.h"
#include "scene/node.h"
#include "scene/node_call.h"
#include "scene/scene_appl.h"
#include "world/effects/effect_lookup.h"
#include "world/effects/particles.h"
#include "world/race_environment.h"

namespace {

// A fire's flame: the exhaust flame's pictures (12 sizes in 4 layers over 8 frames, from
// "f0114.msk" of the display depth's picture set) and its pace, at the size of a drum's mouth.
constexpr double kFlamePeriod = 0.1, kFlameGrowth = 0.1;
constexpr int32_t kFlameSizes = 12, kFlameLayers = 4, kFlameFrames = 8;
constexpr double kFlameStartSize = 1.0, kFlameEndSize = 2.4;
// The flame's centre stands this far above the top of the node's model.
constexpr float kFlameLift = 0.4f;
// What the objects' node ids give: a turn a second for every unit of the kind (the id's middle
// digits), and a cruise of 30 m reach at 6 m/s.
constexpr float kTurnRate = 0.6f;
constexpr float kCruiseReach = 30.0f, kCruiseSpeed = 6.0f;
constexpr float kTurningRadius = 0.5f, kCruisingRadius = 4.0f;

// The placement the animated call node's construction hands back (read through `matrix` after it).
T_Matrix& placement_buffer() {
  static T_Matrix m;
  return m;
}

double object_clock(const vrApplication* scene) { return scene ? scene->absoluteTime : 0.0; }

// The flame's first mask in the scene module's table, by the picture set.
int fire_flame_pictures(vrApplication* scene) {
  static const char* const kFolders[3] = {"msk", "m15", "m16"};
  const int set = race_environment().pictureSet;
  const std::string name = std::string(kFolders[set < 0 ? 0 : set > 2 ? 2 : set]) + "\\f0114.msk";
  return effect_mask_run(scene, name.c_str(), kFlameSizes * kFlameLayers * kFlameFrames);
}

T_Matrix object_world_matrix(vrNodeCall* node) {
  T_Matrix m;
  if (node->space) node->space->getWorldMatrix(m);
  return m;
}

}  // namespace

WorldTurning::WorldTurning(vrApplication* scene, vrNodeCall* node, float rate)
    : _AnmObject(scene, node ? node->getRoot() : nullptr, node, kPriority, kTurningRadius, 0,
                  placement_buffer(), kByObject),
      rest(matrix) {
  rates[1] = rate;
  // It turns where it stands: what it leans on is met, and neither is pushed.
  _MotionObject::flags = kStopAtContact | kQuietOther | kQuietSelf;
}

void WorldTurning::run() {
  angle = std::fmod(double(rates[1]) * object_clock(application), 2.0 * 3.14159265358979);
  T_Matrix turn;
  T_Matrix::rotation_z(turn, float(angle));
  move(turn * rest, 0);
  post(1);
}

WorldCruising::WorldCruising(vrApplication* scene, vrNodeCall* node, float reach_, float speed_)
    : _MotionObject(scene, node, kPriority, kCruisingRadius, 0), rest(matrix), reach(reach_), speed(speed_) {
  // It keeps to the room the route put it in: a world part's room would take the route's node
  // away with it when the part goes. What it meets in the air it is not pushed off.
  _MotionObject::flags = kStopAtContact;
}

WorldCruising::~WorldCruising() {
  // The route's node stands where the route put it again: the next race starts the cruise there.
  if (space) place(rest);
}

T_Matrix WorldCruising::pose_at(double time) const {
  // Round a circle that passes through the rest position, heading along the rest's forward axis
  // there and turning left.
  const double a = reach > 0 ? speed * time / reach : 0.0;
  T_Matrix turn;
  T_Matrix::rotation_z(turn, float(a));
  // In the rest's own frame the circle's centre lies `reach` to the left (-x is left of +y).
  const T_Vector centre(-reach, 0, 0);
  T_Matrix to_centre, back;
  T_Matrix::translation(to_centre, T_Vector(reach, 0, 0));
  T_Matrix::translation(back, centre);
  return to_centre * turn * back * rest;
}

void WorldCruising::run() {
  move(pose_at(object_clock(application)), 0);
  post(1);
}

WorldObjectCount make_world_objects(vrSceneAppl* scene) {
  WorldObjectCount made;
  if (!scene || scene->modules.empty()) return made;
  const vrModule* own = scene->modules.front().get();
  int flames = -2;  // not looked up yet
  int32_t cursor = -1;
  while (vrNode* node = next_anmobj(cursor)) {
    if (node->owner != own) continue;
    const AnmobjId id = split_anmobj_id(cursor);
    auto* call = static_cast<vrNodeCall*>(node);
    switch (id.cls) {
      case world_fire: {
        if (flames == -2) flames = fire_flame_pictures(scene);
        if (flames < 0 || !call->space) break;
        const T_Matrix m = object_world_matrix(call);
        // The model stands on its origin: its bounding ball's centre is half its height up.
        const float top = call->called ? 2.0f * call->called->sphere.centre.z : 0.0f;
        const T_Vector at = m.row[3] + m.row[2] * (top + kFlameLift);
        auto* flame = new _Flame(scene, node->getRoot(), kFlamePeriod, kFlameGrowth, flames, kFlameSizes, kFlameLayers,
                                 kFlameFrames, kFlameStartSize, kFlameEndSize, at);
        flame->post_restart(1);
        ++made.fires;
        break;
      }
      case world_turning: {
        auto* turning = new WorldTurning(scene, call, kTurnRate * float(id.subtype + 1));
        turning->post_restart(1);
        ++made.turning;
        break;
      }
      case world_cruising: {
        if (!call->space) break;
        auto* cruising = new WorldCruising(scene, call, kCruiseReach * float(id.subtype + 1), kCruiseSpeed);
        cruising->post_restart(1);
        ++made.cruising;
        break;
      }
      default: break;
    }
  }
  return made;
}
