// A truck another station (or a recording) announced: the truck object as a received copy, held by
// the race and replay scenes through the race's truck seam. It drives nothing itself: its placement,
// motion and dashboard arrive through the scene's receive table and its messages.
#pragma once

#include "race/race_truck.h"
#include "vehicle/vehicle.h"

struct Announcement;

class ReceivedTruck : public _Vehicle, public RaceTruck {
 public:
  // Null when the truck cannot be received (past the moving items' limit).
  static ReceivedTruck* make(int model, vrNode* room, const Announcement& a);

  Task* task() override { return this; }
  _Car_V* physics() override { return nullptr; }
  int model() const override { return techIndex; }
  void set_lamp(int lamp, int on) override;
  void set_attached_to_viewer(int on) override { _Vehicle::set_attached_to_viewer(on); }
  void set_start_permission(int) override {}
  void control(const KeyState&) override {}
  bool camera(T_Matrix& pose, vrNode*& room) override;
  void set_racer_index(int index) override { setup.driverSlot = index; }
  int racer_index() const override { return setup.driverSlot; }

 private:
  ReceivedTruck(int model, vrNode* room, const T_Matrix& start);
};

// The class name of a truck model as announcements carry it: its model's root node; null past the
// models or before they are bound.
const char* truck_class_name(int model);
// The base identifier a received object takes while it is built (the factory sets it from the
// announcement); -1 outside a factory.
int32_t& received_object_base();
