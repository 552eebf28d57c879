// Scene services of the application: node access by type, point walks, paths, pose following, fades.
#include "scene/scene_services.h"

#include <cmath>

#include "display/palette.h"
#include "engine/application.h"
#include "platform/clock.h"
#include "scene/node.h"
#include "scene/node_group.h"
#include "scene/node_test.h"

void set_space_matrix(vrNode* node, const T_Matrix& m, int mode) {
  if (node && node->nodeType() == NT_SPACE) static_cast<vrNodeSpace*>(node)->setMatrix(m, mode);
}

void get_space_world_matrix(vrNode* node, T_Matrix& out) {
  // For a null node or another type, out keeps whatever it held, so a caller that cannot be sure
  // of the node should fill it first.
  if (node && node->nodeType() == NT_SPACE) static_cast<vrNodeSpace*>(node)->getWorldMatrix(out);
}

void get_space_matrix(vrNode* node, T_Matrix& out) {
  if (node && node->nodeType() == NT_SPACE) static_cast<vrNodeSpace*>(node)->getMatrix(out);
}

void set_case_child(vrNode* node, int index) {
  if (!node || node->nodeType() != NT_CASE) return;
  // The selector is stored unsigned, so a negative index has to be turned away before the cast.
  if (index < 0 || index >= node->listCount()) return;
  static_cast<vrNodeCase*>(node)->selector = uint32_t(index);
}

int get_case_child(vrNode* node) {
  if (!node || node->nodeType() != NT_CASE) return -1;
  return int(static_cast<vrNodeCase*>(node)->selector);
}

vrNode* get_root_node(vrNode* node) {
  // A node that is itself a root gives null, not itself, so null does not prove that the node was
  // missing.
  if (!node || !node->parent) return nullptr;
  while (node->parent) node = node->parent;
  return node;
}

namespace {

// The walk's point, callback and argument live for one walk; walks do not nest.
struct PointWalk {
  // Held in the frame of the group being walked, not always the caller's: walk_node rewrites it on
  // the way down and puts it back.
  T_Vector point;
  vrTestCallback callback = nullptr;
  void* user = nullptr;
} walk;

void walk_node(vrNode* node);

void walk_list(vrNode* head) {
  for (vrNode* n = head; n; n = n->nextNode()) walk_node(n);
}

// Node types without a case end their branch here, so whatever hangs below them is not searched.
void walk_node(vrNode* node) {
  if (!node) return;
  switch (node->nodeType()) {
    case NT_TEST: {
      auto* test = static_cast<vrNodeTest*>(node);
      // A test node reports nothing itself; it picks the branch: list 0 with the point inside its
      // shape, list 1 outside.
      walk_list(node->getList(testShapeContains(test->surface, walk.point) ? 0 : 1));
      break;
    }
    // Both sides are walked, whichever side of the plane the point lies on.
    case NT_PLANE:
      walk_list(node->getList(0));
      walk_list(node->getList(1));
      break;
    case NT_STGROUP:
    case NT_ROOM:
    case NT_LAMP:
      walk_list(node->getList(0));
      break;
    case NT_GROUP: {
      const T_Vector saved = walk.point;
      if (vrNodeSpace* space = static_cast<vrNodeGroup*>(node)->space) {
        T_Matrix world, inverse;
        space->getWorldMatrix(world);
        T_Matrix::invert(inverse, world);
        walk.point = saved * inverse;
      }
      walk_list(node->getList(0));
      // Without this, the group's later siblings would be tested with the point still moved by
      // this group's matrix.
      walk.point = saved;
      break;
    }
    case NT_EVENT: {
      auto* event = static_cast<vrNodeEvent*>(node);
      // The callback gets the address of the node's own record, not a copy.
      if (testShapeContains(event->surface, walk.point) && walk.callback)
        walk.callback(&event->parameters, walk.user);
      break;
    }
    default: break;
  }
}

}  // namespace

void visit_tests_at_point(vrNode* subtree, const T_Vector& point, vrTestCallback callback, void* user) {
  // F9 (with protected input) switches the scene's tests off: no zone reports a hit meanwhile.
  if (!debug_capture.sceneSwitch) return;
  walk.point = point;
  walk.callback = callback;
  walk.user = user;
  walk_node(subtree);
}

std::string base_path(const std::string& baseDirectory, const char* file) {
  std::string out = baseDirectory == ".\\" ? std::string() : baseDirectory;
  return out + (file ? file : "");
}

// The parts are joined with no separator added, so each directory must bring its own trailing
// backslash: "D:\game\", "data\" and "a.b3d" give "D:\game\data\a.b3d". A null file leaves just
// the directories.
std::string data_path(const std::string& baseDirectory, const char* subdirectory, const char* file) {
  std::string out = baseDirectory == ".\\" ? std::string() : baseDirectory;
  if (subdirectory && std::string(subdirectory) != ".\\") out += subdirectory;
  return out + (file ? file : "");
}

namespace {

constexpr double pose_dead_band = 0.001;

// Not a gradual approach: past the band the result lands at once 0.001 short of the target, on the
// side it came from. From 0 to 0.5 gives 0.499, while a target of 0.0005 leaves 0.
double follow(double current, double target, bool wrap) {
  double d = target - current;
  if (wrap) {
    // Takes the short way round: from 3.1 to -3.1 the difference of -6.2 becomes about 0.083, so
    // the result is -3.101, approached from below.
    if (d > M_PI)
      d -= 2 * M_PI;
    else if (d < -M_PI)
      d += 2 * M_PI;
  }
  if (d > pose_dead_band) return target - pose_dead_band;
  if (d < -pose_dead_band) return target + pose_dead_band;
  return current;
}

}  // namespace

void sync_pose(vrApplication& app, const T_Matrix& m) {
  double x, y, z, heading, pitch, roll;
  matrix_to_pose(m, x, y, z, heading, pitch, roll);
  app.pose[0] = x;
  app.pose[1] = y;
  app.pose[2] = z;
  // The position above is copied exactly; the angles alone get the dead band, and of these just
  // the heading wraps.
  app.pose[3] = follow(app.pose[3], heading, true);
  app.pose[4] = follow(app.pose[4], pitch, false);
  app.pose[5] = follow(app.pose[5], roll, false);
  app.moveEnd = m.row[3];
}

namespace {
long g_fadeSteps = 0;
}

void fade_palette(const ibPalette& palette, int first, int last, int red, int green, int blue, float duration,
                  int direction) {
  const double start = platform::clock_ms();
  ibPalette working;
  // A duration of zero or less skips the loop, so no palette is shown and the division by duration
  // is never reached.
  for (float elapsed = float((platform::clock_ms() - start) / 1000.0); elapsed < duration;
       elapsed = float((platform::clock_ms() - start) / 1000.0)) {
    // Each step starts again from the source colours; blending the previous step's result would
    // compound the fade.
    working.copy_colours(palette);
    const float part = elapsed * 255.0f / duration;
    // A nonzero direction raises the level from 0 towards 255, zero lowers it from 255. Half a
    // second into a two-second fade, part is 63.75, giving 63 or 191.
    const int level = int(direction ? part : 255.0f - part);
    working.blend_range(first, last, uint8_t(red), uint8_t(green), uint8_t(blue), level);
    select_palette(working);
    ++g_fadeSteps;
    // A step a frame's time: the wait goes by on the platform's clock, which a headless run
    // moves on only when asked.
    platform::sleep_ms(platform::virtual_frame_ms);
  }
}

long palette_fade_steps() { return g_fadeSteps; }
