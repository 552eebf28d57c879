// The race's stand-in truck until the game's truck object takes its place: the bare physics model
// run as a task, held on its slot until the start lets it go, driven by the arrows (the player)
// or by a plain throttle (a computer racer), with a camera behind it.
#pragma once

#include <memory>

#include "engine/task.h"
#include "race/race_truck.h"

class PhysicsTruck : public Task, public RaceTruck {
 public:
  // Owns the model. A racer holds its own speed once released; the player drives by keys.
  PhysicsTruck(std::unique_ptr<_Car_V> physics, bool racer);
  ~PhysicsTruck() override;

  void run() override;

  Task* task() override { return this; }
  _Car_V* physics() override { return car_.get(); }
  int model() const override { return model_; }
  void set_lamp(int lamp, int on) override;
  void set_attached_to_viewer(int on) override;
  void set_start_permission(int on) override { released_ = on != 0; }
  void control(const KeyState& keys) override;
  bool camera(T_Matrix& pose, vrNode*& room) override;
  void set_racer_index(int index) override { racerIndex_ = index; }
  int racer_index() const override { return racerIndex_; }

  bool released() const override { return released_; }
  int lamp(int i) const { return lamps_[i]; }

 private:
  std::unique_ptr<_Car_V> car_;
  bool racer_;
  bool released_ = false;
  int model_ = 0;
  int racerIndex_ = -1;
  int lamps_[3] = {};
  float steerTarget_ = 0.0f;
  vrNode* cameraRoom_ = nullptr;
  T_Vector cameraEye_;
};

// The maker that builds PhysicsTrucks (installed until the truck object's own).
RaceTruckMaker physics_truck_maker();
