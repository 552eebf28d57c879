// A computer-driven rival in the race: the game's truck object driven by the computer racer, held
// by the race through its truck seam, writing its laps into its driver's career record.
#pragma once

#include <string>
#include <vector>

#include "race/vehicle_truck.h"
#include "vehicle/racer.h"

class RacerTruck : public VehicleTruck, public AIVehicle {
 public:
  // Owns the physics model; the scene's loader brings the world parts it drives into.
  RacerTruck(_Car_V* physics, int maskSet, vrSceneAppl* scene);

  // The task's frame: the race's state for the racers, then the racer's frame.
  void run() override;

  // The racer's hooks on the truck.
  void run_truck_frame() override;
  // While gliding, the truck goes where the glide puts it, as the bare model does.
  int move(float dt, uint32_t flags) override;
  void set_control_mode(int mode) override;
  void follow_reference(const T_Matrix& pose) override;
  void hand_back(const T_Vector& velocity) override;
  uint32_t contact_flags() const override;
  int32_t blocking_racer() const override;
  bool attached() const override;
  bool put_back_on_road(vrNode* space, const T_Matrix& pose) override;

  // The race's view: the start releases the driver, the keys are not its, and its index binds it to
  // its row of the current game's drivers.
  void set_start_permission(int on) override;
  void control(const KeyState&) override {}
  void set_racer_index(int index) override;
  // The referee's pace and side of the road for the glide.
  void set_pace(double p) override { AIVehicle::pace = p; }
  double pace() const override { return AIVehicle::pace; }
  void set_side(double s) override { AIVehicle::side = s; }

  // Besides the parts it stands in, a racer keeps those it asks for.
  bool holds_part(const vrModule* part) const override;
  // The world parts this racer asked for in its last frame (standing where a part is requested, or
  // waiting at a door for one).
  bool asks_for(const std::string& part) const;
  // Asks the scene's loader for a part, noting it.
  void ask_for(const char* part);

 private:
  vrSceneAppl* scene_;
  std::vector<std::string> asked_;
};

// Builds a racer at its grid place (the race's make_racer).
RaceTruck* make_racer_truck(vrSceneAppl* scene, const RacerStart& start);

// Fills the racers' view of the race from the race scene: its words, the camera, the viewer's truck
// and every truck in the race.
void refresh_racer_game();

// Whether the computer's driver drives the player's truck (HAULWAY_DRIVER=computer): the world
// generator records its demonstration so, a race round the circuit.
bool& computer_drives_player();
// Once a frame after the driving keys, while the computer drives: the racer's driver takes the
// wheel and pedals of the viewer's truck (afresh when the viewer rides another truck) and sets off
// once the start light has let the truck go. The truck stays the player's in everything else.
void drive_player_by_computer(RaceTruck* truck, bool released);
// The truck goes: a computer's driver of it goes too (kept, it would drive whatever model the next
// race built at the freed model's address, reading the freed truck).
void forget_player_driver(const RaceTruck* truck);
