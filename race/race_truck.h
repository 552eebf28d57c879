// The seam through which the race holds and creates its trucks: what a truck must offer the race
// and the maker that builds them (the game's truck object and its computer racers by default).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/math.h"

class Task;
class vrNode;
class vrSceneAppl;
struct _Car_V;
struct KeyState;
struct Announcement;

// A truck as the race sees it. Its task (priority 100) belongs to the scene's task manager, which
// deletes it, and the truck with it, when the scene clears its tasks.
class RaceTruck {
 public:
  virtual ~RaceTruck() = default;
  virtual Task* task() = 0;
  // The dynamics model; null for a truck without one (a received copy).
  virtual _Car_V* physics() = 0;
  virtual int model() const = 0;
  // Lamp switches 0..2: head lamps, second lamps, third lamps.
  virtual void set_lamp(int lamp, int on) = 0;
  virtual void set_attached_to_viewer(int on) = 0;
  // The start: 1 lets the truck go (the player's start permission, a racer's start flags), 0
  // holds it on its slot.
  virtual void set_start_permission(int on) = 0;
  // Whether the start has let the truck go.
  virtual bool released() const { return true; }
  // Driving from the key state and the camera that follows the truck, until the cockpit viewer
  // takes them over: false when the truck places no camera.
  virtual void control(const KeyState& keys) = 0;
  virtual bool camera(T_Matrix& pose, vrNode*& room) = 0;
  // The place in the race's table of drivers (sent to the other stations).
  virtual void set_racer_index(int index) = 0;
  virtual int racer_index() const = 0;
  // The equipment the upgrade bits give (a truck without equipment ignores them).
  virtual void set_upgrades(uint32_t /*bits*/) {}
  // The hold's limits: 0 mass, 1 volume; -1 for a truck without a cargo body.
  virtual double hold_limit(int /*which*/) const { return -1.0; }
  // The hold fitted as the truck's technical data gives it (the town's trucks carry cargo).
  virtual void init_hold() {}
  // Cargo of a mass (kg) and volume (m3) stowed in the hold (a truck without a hold ignores it).
  virtual void load_cargo(float /*mass*/, float /*volume*/) {}
  // The damage values a driver's record gives the truck when a race is set up.
  virtual void set_damage_values(const float* /*values*/) {}
  // Damage as the race rules read and mend it: the total (0..1), a repair by an amount, the
  // cargo's damage and the values a driver's record keeps (the count filled; 0 for none).
  virtual float total_damage() { return 0.0f; }
  virtual void repair(float /*amount*/) {}
  virtual float cargo_damage() const { return 0.0f; }
  virtual int damage_values(float* /*out*/) { return 0; }
  // A computer racer's pace and side of the road, which the referee sets (others ignore them).
  virtual void set_pace(double /*pace*/) {}
  virtual double pace() const { return 0.0; }
  virtual void set_side(double /*side*/) {}
};

// What a computer racer is built from.
struct RacerStart {
  vrNode* room = nullptr;
  T_Matrix pose;
  int model = 0;
  int pictureSet = 1;
  int automaticGearbox = 1;
};

// Render mode of a truck: 1 software 8-bit, 2 the second software kind, else 0.
struct RaceTruckMaker {
  // Loads the truck models' scene bindings with the network-id base and the geometry sections.
  void (*load_models)(int idBase, const char* sectionFormat) = nullptr;
  // The player's truck over its dynamics model (the truck owns the model from then on).
  RaceTruck* (*make_player)(vrSceneAppl* scene, _Car_V* physics, int renderMode) = nullptr;
  // A computer-driven racer.
  RaceTruck* (*make_racer)(vrSceneAppl* scene, const RacerStart& start) = nullptr;
  // A truck placed for show at `pose` in `space`: no physics model, settled on its wheels, held on
  // its place (control mode 2) with the plain collision detail. Returns its task.
  Task* (*make_show)(vrNode* space, const T_Matrix& pose, int model, int renderMode) = nullptr;
  // A truck another station announced: model, the announced node and the announcement.
  RaceTruck* (*make_received)(vrSceneAppl* scene, int model, vrNode* node, const Announcement& a) = nullptr;
  // The class name of a truck model as announcements give it; null past the models.
  const char* (*model_class_name)(int model) = nullptr;
  // Frees every truck of the previous race that is still alive.
  void (*reset_all)() = nullptr;
};

// The maker in use: the game's trucks unless another was installed.
RaceTruckMaker& race_truck_maker();
void install_race_truck_maker(const RaceTruckMaker& maker);

// The network-id base the scenes load the truck models with.
inline constexpr int kTruckIdBase = 980;
// The chase camera's distance behind a truck, m.
inline constexpr float kChaseDistance = 12.0f;
// The render mode a truck draws in, by the video word's renderer kind.
int truck_render_mode();

// The first model from `model` on (wrapping) that the technical data holds; 0 when it holds none.
int usable_truck_model(int model);
