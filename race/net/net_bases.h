// The network bases of the game's scenes: a scene has its object synchronisation tables, its network
// tick, its message sender and queue, and the animation history it records to or plays back; the
// scenes with networked objects hand out object identifiers and build announced objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/history_file.h"
#include "net/packet.h"
#include "race/net/announcement.h"
#include "net/net_sys_appl.h"
#include "net/net_tables.h"
#include "scene/scene_appl.h"

class Task;
class vrNode;

class NetAppl : public vrSceneAppl {
 public:
  static constexpr int kQueueLimit = 999;

  explicit NetAppl(const ibRect& rect);
  ~NetAppl() override;
  // Empties both tables and reads the object table file into them, then starts the engine's tasks.
  void start_tasks() override;
  // Drops the queued packets, sets the receive and send flags, and puts the replay at its start.
  void restart() override;
  // The tasks go, and with them every object the tables point into.
  void stop() override;

  // Once per frame: the tables' packets and a frame record while recording, the queued packets,
  // and the replay step while replaying.
  virtual void net_tick();
  // A byte record no table entry took: 1 when handled.
  virtual int receive_message(int /*id*/, const uint8_t* /*data*/, size_t /*length*/) { return 0; }
  // The record at the packet's cursor applied to the receive table or handed on: 1 when taken.
  int process_packet(packet& p, bool interpolate, double t);
  // Every record of received bytes in turn, until the walk stops.
  void process_bytes(const uint8_t* bytes, size_t n, bool interpolate = false, double t = 0.0);
  // The same for a message from a player of the session: a copy's entries take records only from
  // the player that announced it.
  void process_from(uint32_t sender, const uint8_t* bytes, size_t n);

  // Sends bytes to the other stations straight through the transport (nothing while networking
  // is off or no session is open); not recorded.
  virtual void send(const uint8_t* data, size_t length);
  // Sends bytes to one player of the session only (nothing outside one); not recorded.
  virtual void send_to(uint32_t player, const uint8_t* data, size_t length);
  // The player id of the station whose message is being applied (0 outside the receiving loop).
  uint32_t current_sender() const { return sender_; }
  // False (with a warning) for a message about a moving object that its sender does not run: a
  // copy's from any player but the one that announced it (base: the copy's first identifier),
  // one of this station's own from any player. Outside the receiving loop everything passes.
  bool from_the_objects_station(int32_t base, bool copy) const;
  // Broadcasts (with a transport) and records the packet, while the send flag is set.
  void send_message(const packet& p);
  // A byte record of its own packet.
  void send_bytes(int id, const std::vector<uint8_t>& bytes);
  // Told of every byte record send_bytes sent.
  virtual void sent_bytes(int /*id*/, const std::vector<uint8_t>& /*bytes*/) {}
  void queue_message(std::unique_ptr<packet> p);
  size_t queued() const { return queue_.size(); }

  // Recording: the file opened (header word, then a frame mark), and closed with its end record.
  bool history_open_record(const char* name, int32_t header);
  void history_mark_frame();
  void history_close();
  bool recording() const { return recording_; }
  // Playback: the records after the header word; false when there are none to play. A damaged
  // recording plays as far as its whole records go. On a replay's first opening that is told in
  // "warn.log" and the recording's warnings are told afresh; an opening again (the replay's loop)
  // tells neither again, and goes on counting the repeated ones. The reader's form reads a file as
  // it plays (see read_recording).
  bool history_open_replay(history::Reader reader, bool firstOpening = true);
  bool history_open_replay(std::vector<uint8_t> bytes, bool firstOpening = true);
  bool replaying() const { return replaying_; }
  const history::Reader& history_reader() const { return reader_; }
  // True when networking is on or the scene records: objects then register and announce themselves.
  bool shares_objects() const;
  static NetAppl* first_scene();
  NetAppl* next_scene() const { return nextScene_; }

  NetRecvTable recvTable;
  NetSendTable sendTable;
  // The object table file read into the tables at each start of the tasks; empty for none (the
  // scene takes it from truck.ini, ENV "table", when networking is on as it is made or when it
  // first starts its tasks; a missing file is told in warn.log).
  std::string tableName;
  int32_t receiveFlag = 1;
  int32_t sendFlag = 1;
  int32_t stepRequest = 0;  // the replay's single step: +1, -1 or 0
  double replaySpeed = 1.0;
  double replayPosition = 0.0;  // ms
  uint32_t frameCounter = 0;

  // Every waiting message of the transport: applied, and recorded while recording. Each tick
  // calls it; a hidden scene, whose ticks stand still, can be asked directly.
  void receive_all();

 private:
  // Takes the table's name from truck.ini when networking is on and the scene has none yet.
  void take_table_name();
  // Plays records from the replay cursor up to and including the next frame record; the end
  // record puts the cursor back where the call began.
  void play_frame(bool interpolate, double t);
  void play_record(const history::Record& r, bool interpolate, double t);
  // The last frame at or before p: the cursor goes to the start of its tick; a and b are its time
  // and the next frame's (b = a when there is none).
  void locate(double p, double& a, double& b);
  void replay_step();

  // False (with a warning) for a record from a player other than the one whose copy owns the entry.
  bool heard_from_owner(int id) const;
  // False (with a warning) for a message that only the session's server sends, from another player.
  bool from_the_server(int id) const;
  // False (with a warning) for a message about a driver slot (952 + n, 962, 965) from a player that
  // does not run that driver.
  bool from_the_slots_station(int id, const uint8_t* data, size_t n) const;

  NetAppl* nextScene_ = nullptr;
  uint32_t sender_ = 0;
  std::vector<std::unique_ptr<packet>> queue_;
  history::Writer writer_;
  history::Reader reader_;
  bool recording_ = false, replaying_ = false;
  uint32_t cursor_ = 0;  // where the next record to play starts
};

// A scene with networked objects: object identifiers by slot and the factories of announcements
// 900 (trucks, the light) and 903 (trash boxes). The default factories make nothing.
class MPAppl : public NetAppl {
 public:
  static constexpr int kSlots = 100, kIdsPerSlot = 20;
  explicit MPAppl(const ibRect& rect) : NetAppl(rect) {}
  // Frees every slot (objects of the old race are gone) before the scene restarts.
  void restart() override;
  int receive_message(int id, const uint8_t* data, size_t length) override;
  virtual Task* make_remote_object(const Announcement&) { return nullptr; }
  virtual Task* make_remote_trash(const Announcement&) { return nullptr; }

  // The identifier base: station x 2000 + 1000.
  int32_t id_base() const;
  // The base identifier of the first free slot from the one after the last handed out, held for
  // the owner; the internal error "anmindex limit" when all are used.
  int32_t alloc_ids(const void* owner = nullptr);
  // Frees the slot whose first identifier is the base, when the owner holds it (any holder for none).
  void free_ids(int32_t base, const void* owner = nullptr);
  // An owned object's removal: the long record to its base identifier now, the byte record 904
  // (the base and a zero byte) at the next tick.
  void send_removal(int32_t base);
  // A record that a station entering the race later must also have of the object at the base
  // (its announcement is kept by itself; the truck adds its driver's slot).
  void keep_for_latecomers(int32_t base, int id, const std::vector<uint8_t>& bytes);
  // The kept records of every object this station owns, to that player alone.
  void announce_again_to(uint32_t player);
  void sent_bytes(int id, const std::vector<uint8_t>& bytes) override;
  // The race's, the town's and the replay's picture: the band its viewer shows it in.
  itRect picture_rect() const override;

  uint8_t slots[kSlots] = {};

 private:
  // A replayed copy of a networked object (an entry of kind 2 that still has its object).
  bool replaying_object(const NetAnmItem* e) const;
  // Whether the player whose message is applied may announce an object at the base identifier:
  // a slot of its own station's range (the start light's 982: the server's). Outside a session and
  // for a recording everything in the object ranges passes.
  bool sender_may_use(int32_t base) const;

  const void* slotOwners_[kSlots] = {};
  int nextSlot_ = 0;
  // The records that announced each owned object (base identifier, packet bytes), in sending
  // order; and the players heard announcing since the restart.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> kept_;
  std::vector<uint32_t> heard_;
  // A replay's copies: the class and further name of the announcement each base's copy was made
  // from.
  std::vector<std::pair<int32_t, std::string>> madeFrom_;
};

// The scene whose tables objects register in while it builds or plays a race (the last that
// started its tasks); null before.
NetAppl*& net_object_scene();
// Every network scene alive (an object that goes takes its entries out of each).
template <class F>
void for_each_net_scene(F f) {
  for (NetAppl* s = NetAppl::first_scene(); s; s = s->next_scene()) f(*s);
}
