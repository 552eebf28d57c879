// The game's truck object in the race: a _Vehicle that the race holds through its truck seam. The
// race's set-up builds the player's truck on its physics model; the truck is marked as viewed,
// driven by the arrow keys and followed by the chase camera until the cockpit viewer takes them over.
#pragma once

#include "race/race_truck.h"
#include "vehicle/vehicle.h"

class VehicleTruck : public _Vehicle, public RaceTruck {
 public:
  VehicleTruck(_Car_V* physics, int maskSet);
  ~VehicleTruck() override;

  Task* task() override { return this; }
  _Car_V* physics() override { return carv; }
  int model() const override { return techIndex; }
  void set_lamp(int lamp, int on) override;
  void set_attached_to_viewer(int on) override { _Vehicle::set_attached_to_viewer(on); }
  void set_start_permission(int on) override { released_ = on != 0; }
  void control(const KeyState& keys) override;
  bool camera(T_Matrix& pose, vrNode*& room) override;
  void set_racer_index(int index) override { setup.driverSlot = index; }
  int racer_index() const override { return setup.driverSlot; }
  void set_upgrades(uint32_t bits) override;
  void init_hold() override { init_hold_from_truck(); }
  void load_cargo(float mass, float volume) override { _Vehicle::load_cargo(mass, volume); }
  double hold_limit(int which) const override { return which == 0 ? get_hold_limit_a() : get_hold_limit_b(); }
  void set_damage_values(const float* values) override { set_damage_keys(values); }
  float total_damage() override { return get_total_damage(); }
  void repair(float amount) override { _Vehicle::repair(amount); }
  float cargo_damage() const override { return get_cargo_damage(); }
  int damage_values(float* out) override { return get_damage_values(out); }

  bool released() const override { return released_; }
  // Besides the parts it stands in, the truck keeps the room its camera is in.
  bool holds_part(const vrModule* part) const override;

 private:
  bool released_ = false;
  float steerTarget_ = 0.0f;
  vrNode* cameraRoom_ = nullptr;
  T_Vector cameraEye_;
};

// The maker of the race's trucks: the player's truck as a VehicleTruck, the computer racers as
// RacerTrucks.
RaceTruckMaker vehicle_truck_maker();
