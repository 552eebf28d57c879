// The received truck: made from an announcement, placed by what the scene receives.
#include "race/net/received_truck.h"

#include "collision/moving_item.h"
#include "engine/diagnostics.h"
#include "physics/tech_data.h"
#include "race/net/announcement.h"
#include "scene/node.h"
#include "vehicle/vehicle_nodes.h"

// Turns an announcement into a truck object placed and identified as the sender stated. The base
// identifier passes through a shared static rather than a parameter: make sets it just before
// construction and puts it back to -1 right after, so objects built later do not take it.
int32_t& received_object_base() {
  static int32_t base = -1;
  return base;
}

const char* truck_class_name(int model) {
  if (model < 0 || model >= tech_model_count || model >= 10) return nullptr;
  const VehicleNodeRow& row = vehicle_rows[model];
  return row.root ? row.root->name() : nullptr;
}

ReceivedTruck::ReceivedTruck(int model, vrNode* room, const T_Matrix& start)
    : _Vehicle(truck_class_name(model), true, start, room, model) {
  register_net_vars();
  setup_model(0);
  controlMode = 0;
}

ReceivedTruck* ReceivedTruck::make(int model, vrNode* room, const Announcement& a) {
  if (!truck_class_name(model)) return nullptr;
  // Tested before anything is built, so a refusal leaves nothing to undo; a priority of
  // BEGIN_PRIOR - 1 is already too high.
  if (Moving_Priority() + 1 >= BEGIN_PRIOR) {
    warn_log_count("ReceivedTruck: refused a received truck past the priority limit", Moving_Priority());
    return nullptr;
  }
  received_object_base() = a.baseId;
  auto* truck = new ReceivedTruck(model, room, a.placement);
  received_object_base() = -1;
  // A zero parameter becomes 1, so net_slave is nonzero on a received truck.
  truck->net_slave = a.parameters[0] ? a.parameters[0] : 1;
  return truck;
}

void ReceivedTruck::set_lamp(int lamp, int on) {
  static const int kWords[3] = {LAMP_FRONT, LAMP_TAIL, LAMP_GLOW};
  if (lamp >= 0 && lamp < 3) setup.lamps[kWords[lamp]] = on ? 1 : 0;
}

bool ReceivedTruck::camera(T_Matrix& pose, vrNode*& room) {
  if (!item_space) return false;
  get_chase_camera_matrix(kChaseDistance, pose);
  room = item_space;
  return true;
}
