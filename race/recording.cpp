// The race's recording: the network objects' seams into the scene's tables, the truck
// announcements, and the file opened at the start of a race recorded with the record switch on.
#include "race/recording.h"

#include <algorithm>
#include <cstring>

#include "collision/moving_box.h"
#include "engine/le_bytes.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/net/net_bases.h"
#include "race/participants.h"
#include "race/race_hooks.h"
#include "race/net/race_messages.h"
#include "race/net/race_records.h"
#include "race/race_scene.h"
#include "race/race_truck.h"
#include "race/net/received_truck.h"
#include "race/net/remote_objects.h"
#include "race/scene_apps.h"
#include "physics/tech_data.h"
#include "scene/node.h"
#include "vehicle/vehicle_nodes.h"
#include "vehicle/truck_messages.h"

namespace {

constexpr int kAnnouncementBytes = 250;

MPAppl* object_scene() {
  NetAppl* scene = net_object_scene();
  return scene && scene->shares_objects() ? dynamic_cast<MPAppl*>(scene) : nullptr;
}

// Identifiers of a networked object: base (a copy's removal), base + 1 its placement, then its blocks.
void take_ids(_MovingBox& box) {
  MPAppl* scene = object_scene();
  if (!scene) return;
  vrNode* placing = box.vrNodeCall::space;
  int32_t base;
  if (box.received) {
    base = received_object_base();
    if (base < 0) return;
    scene->recvTable.add(base, net_object, static_cast<Task*>(&box), &box);
    scene->recvTable.add(base + 1, net_space, placing, &box);
    box.as_recorded = scene->replaying();
  } else {
    if (!scene->shares_objects() || scene->replaying()) return;
    base = scene->alloc_ids(&box);
    scene->sendTable.add(base + 1, net_space, placing, &box);
  }
  box.net_base = base;
  box.block_count = base + 2;
}

void register_block(_MovingBox& box, int16_t id, void* data, int bytes, bool sending) {
  MPAppl* scene = object_scene();
  if (!scene || box.net_base < 0) return;
  if (sending) scene->sendTable.add_block(id, data, bytes, &box);
  else scene->recvTable.add_block(id, data, bytes, &box);
}

void release(_MovingBox& box) {
  for_each_net_scene([&box](NetAppl& scene) {
    scene.recvTable.remove_owner(&box);
    scene.sendTable.remove_owner(&box);
  });
  if (!box.received && box.net_base >= 0)
    if (auto* scene = dynamic_cast<MPAppl*>(net_object_scene())) {
      // The others' copies (and the recording's) go with it.
      if (scene->shares_objects() && !scene->replaying()) scene->send_removal(box.net_base);
      scene->free_ids(box.net_base, &box);
    }
  box.net_base = -1;
}

// A trash box this station owns announces itself (903) once it stands in its room: its own name
// (the node that the copies are made from), its room and its placement there.
Task* (*g_make_trash_box)(vrSceneAppl*, vrNode*, int, int, const T_Matrix*) = nullptr;

Task* make_announced_trash_box(vrSceneAppl* s, vrNode* node, int kind, int owned, const T_Matrix* placement) {
  Task* made = g_make_trash_box ? g_make_trash_box(s, node, kind, owned, placement) : nullptr;
  auto* box = dynamic_cast<_MovingBox*>(made);
  NetAppl* scene = object_scene();
  if (!box || placement || box->received || box->net_base < 0 || !scene) return made;
  const T_Matrix m = box->node_to_body * box->matrix;
  float p[12];
  for (int r = 0; r < 4; ++r) p[3 * r] = m.row[r].x, p[3 * r + 1] = m.row[r].y, p[3 * r + 2] = m.row[r].z;
  const int type = kind >= 0 && kind < trash_box_count ? kind : 0;
  const char* room = box->item_space ? box->item_space->name() : nullptr;
  std::vector<uint8_t> a = object_announcement(trash_box_ini[type].name, room, p, kind, box->net_base);
  std::strncpy(reinterpret_cast<char*>(&a[48]), node->name(), 24);
  scene->send_bytes(903, a);
  return made;
}

void send(int16_t record_id, const std::vector<uint8_t>& bytes) {
  if (NetAppl* scene = net_object_scene()) scene->send_bytes(record_id, bytes);
}

// A race is recorded while the record switch is on: the file is opened before the race is built
// (and again when it restarts), so the trucks made in it register and announce themselves into it.
void race_restarting(vrSceneAppl* s) {
  auto* scene = dynamic_cast<NetAppl*>(s);
  __CarvSysAppl* app = game_application();
  const GameSettings& g = game_settings();
  if (!scene || !app || !app->replayScene || !g.recording) return;
  scene->history_open_record(app->replayScene->recording, recording_header(g.raceMode, g.weather));
}

void race_built(vrSceneAppl* s) {
  if (auto* scene = dynamic_cast<NetAppl*>(s); scene && scene->shares_objects()) announce_race_trucks(*scene);
}

// The race scene's receivers of byte records, after the networked objects: boxes, trucks, the
// race's messages.
int box_records(vrSceneAppl* s, int id, const uint8_t* data, size_t length) {
  // Any station may tell of a contact on a box owned here; a copy's wake and rest are its owner's.
  _MovingBox* box = _MovingBox::addressed(int16_t(id), data, length);
  if (!box) return 0;
  if (auto* scene = dynamic_cast<NetAppl*>(s); scene && box->received && !scene->from_the_objects_station(box->net_base, true))
    return 1;
  return _MovingBox::dispatch_net_message(int16_t(id), data, length);
}
int truck_records(vrSceneAppl* s, int id, const uint8_t* data, size_t length) {
  _Vehicle* truck = addressed_truck(id, data, int(length));
  if (!truck) return 0;
  // A truck's pose, damage and driver are its own station's to say.
  if (auto* scene = dynamic_cast<NetAppl*>(s); scene && !scene->from_the_objects_station(truck->net_base, truck->received))
    return 1;
  return dispatch_net_message(id, data, int(length));
}

void add_handler(int (*handler)(vrSceneAppl*, int, const uint8_t*, size_t)) {
  for (auto& slot : race_hooks().message_handlers) {
    if (slot == handler) return;
    if (!slot) {
      slot = handler;
      return;
    }
  }
}

RaceTruck* make_received(vrSceneAppl*, int model, vrNode* node, const Announcement& a) {
  return ReceivedTruck::make(model, node, a);
}

}  // namespace

int32_t recording_header(int32_t mode, int32_t setting) { return 1000 * (setting ? 1 : 0) + mode; }

bool read_recording_header(int32_t header, int32_t& mode, int32_t& setting) {
  const int32_t m = header > 900 ? header % 1000 : header;
  if (m < race_trial || m > race_mountain || header < 0 || header >= 2000) return false;
  mode = m;
  setting = header >= 1000 ? 1 : 0;
  return true;
}

std::vector<uint8_t> object_announcement(const char* className, const char* roomName, const float placement[12],
                                        int32_t slot, int32_t base) {
  std::vector<uint8_t> b(kAnnouncementBytes, 0);
  if (className) std::strncpy(reinterpret_cast<char*>(&b[0]), className, 24);
  if (roomName) std::strncpy(reinterpret_cast<char*>(&b[24]), roomName, 24);
  std::memcpy(&b[72], placement, 48);
  put_le32(&b[130], uint32_t(slot));
  put_le32(&b[160], uint32_t(base));
  return b;
}

void announce_race_trucks(NetAppl& scene) {
  const RaceVehicles& list = race_vehicles();
  for (int i = 0; i < list.count; ++i) {
    auto* truck = dynamic_cast<_Vehicle*>(list.list[i] ? list.list[i]->task() : nullptr);
    if (!truck || truck->net_base < 0 || truck->received) continue;
    float m[12];
    for (int r = 0; r < 4; ++r) m[3 * r] = truck->matrix.row[r].x, m[3 * r + 1] = truck->matrix.row[r].y,
                                m[3 * r + 2] = truck->matrix.row[r].z;
    const char* room = truck->item_space ? truck->item_space->name() : nullptr;
    scene.send_bytes(900, object_announcement(truck_class_name(truck->techIndex), room, m, 1, truck->net_base));
    // The driver's slot follows its truck to the other stations, and to one that enters later.
    std::vector<uint8_t> slot;
    if (truck_message::sendMember(*truck, &truck->setup.driverSlot, 4, &slot))
      if (auto* objects = dynamic_cast<MPAppl*>(&scene))
        objects->keep_for_latecomers(truck->net_base, _MovingItem::net_id_next(), slot);
  }
}

void install_recording() {
  truck_message::install();
  MovingBoxNet& net = moving_box_net();
  net.take_ids = take_ids;
  net.register_block = register_block;
  net.release = release;
  net.send = send;
  race_hooks().race_restarting = race_restarting;
  race_hooks().race_built = race_built;
  add_handler(box_records);
  add_handler(truck_records);
  add_handler(receive_race_record);
  RaceTrashCalls& trash = race_trash_calls();
  if (trash.make_trash_box != make_announced_trash_box) {
    g_make_trash_box = trash.make_trash_box;
    trash.make_trash_box = make_announced_trash_box;
  }
  RaceTruckMaker& maker = race_truck_maker();
  if (!maker.make_received) maker.make_received = make_received;
  if (!maker.model_class_name) maker.model_class_name = truck_class_name;
}
