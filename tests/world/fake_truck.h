// A truck for the race's tests: it records what the race asks of it.
#pragma once

#include "engine/task.h"
#include "race/race_truck.h"

class FakeTruck : public Task, public RaceTruck {
 public:
  Task* task() override { return this; }
  _Car_V* physics() override { return nullptr; }
  int model() const override { return 0; }
  void set_lamp(int, int) override {}
  void set_attached_to_viewer(int) override {}
  void set_start_permission(int on) override { permission = on; }
  void control(const KeyState&) override {}
  bool camera(T_Matrix&, vrNode*&) override { return false; }
  void set_racer_index(int i) override { index = i; }
  int racer_index() const override { return index; }
  int permission = -1;
  int index = -1;
};
