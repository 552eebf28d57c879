// A race truck that does nothing: tests derive from it and give only the calls they look at.
#pragma once

#include "race/race_truck.h"

struct StubTruck : RaceTruck {
  Task* task() override { return nullptr; }
  _Car_V* physics() override { return nullptr; }
  int model() const override { return 0; }
  void set_lamp(int, int) override {}
  void set_attached_to_viewer(int) override {}
  void set_start_permission(int) override {}
  void control(const KeyState&) override {}
  bool camera(T_Matrix&, vrNode*&) override { return false; }
  void set_racer_index(int) override {}
  int racer_index() const override { return 0; }
};
