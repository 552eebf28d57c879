// The channel: an engine window that shows a scene through a render context (vrChannel).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/math.h"
#include "engine/window.h"

class vrNode;
struct vrModule;
class vrViewer;
class vrEnvironment;
class vrRenderContext;
class vrNodeCall;

// Post-processes a polygon clipped against the context's planes; its result replaces the
// clipping's result.
using vrClipCallback = int (*)(vrRenderContext* context, uint32_t attributes, int count, int& selector,
                               int clipped);

// Window flag of a channel whose module belongs to another channel.
constexpr uint32_t window_shared_module = 0x100;

// What the engine knows of a channel: the ring of values posted while drawing, its scene
// pointers and its frame times. Drawing lives with the scene layer, which overrides the passes.
class vrChannel : public vrWindow {
 public:
  static constexpr int ring_size = 100;

  vrChannel() = default;
  explicit vrChannel(std::unique_ptr<vrWindowSurface> surface);

  // The value ring: a full ring (write one behind read) drops the value; 0 means empty.
  void post_value(uintptr_t value);
  uintptr_t pop_value();
  void clear_values() { ringRead = ringWrite = 0; }

  virtual void prepare_surface() { activate(); }
  virtual void on_posted_value(uintptr_t) {}
  virtual void drain_posted_values();
  // Heading, and pitch and roll negated, of a matrix split into a pose.
  virtual void matrix_angles(const T_Matrix& m, float& heading, float& pitch, float& roll);
  // A module has just joined the channel (a world part placed by the loader): a channel that keeps a
  // module list links the new module's doors with the modules it already shows.
  virtual void moduleChanged(vrModule*) {}
  virtual void renderFrame() {}
  virtual void render_world() {}
  virtual void render_background() {}
  virtual void render_foreground() {}

  void draw() override { renderFrame(); }

  uintptr_t eventRing[ring_size] = {};  // test records posted while drawing
  int32_t ringRead = 0, ringWrite = 0;
  vrRenderContext* context = nullptr;  // owned by the scene layer's channel
  vrModule* module = nullptr;
  vrViewer* viewer = nullptr;
  vrEnvironment* environment = nullptr;
  vrNode* skyDomeSpace = nullptr;
  vrNode* skyDomeKey = nullptr;
  void* loader = nullptr;  // the world-part loader, when one runs
  double treeTime = 0.0, geometryTime = 0.0, fillTime = 0.0;  // ms of the last frame
  vrClipCallback clipCallback = nullptr;
  vrNode* foregroundRoot = nullptr;
  vrNode* backgroundRoot = nullptr;
  vrNode* viewerObject = nullptr;
};

// Splits a matrix built by the pose convention (rotation about Y by the roll, about X by minus
// the pitch, about Z by the heading, then the position) back into the pose.
void matrix_to_pose(const T_Matrix& m, double& x, double& y, double& z, double& heading, double& pitch,
                    double& roll);
// The pose matrix of that convention.
T_Matrix& pose_matrix(T_Matrix& out, double x, double y, double z, double heading, double pitch, double roll);
