// The network scene: its tick, the records it applies, the messages it sends and records, and the
// playback of an animation history; the identifier slots and announcements of networked objects.
#include "race/net/net_bases.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/diagnostics.h"
#include "engine/ini.h"
#include "engine/le_bytes.h"
#include "engine/task.h"
#include "net/transport/net_frame.h"
#include "net/transport/net_transport.h"
#include "engine/widgets/widget_item.h"
#include "race/career/career.h"
#include "race/cockpit/viewer.h"
#include "race/game_settings.h"
#include "race/net/net_slots.h"
#include "race/net/object_table.h"
#include "scene/node.h"
#include "scene/node_access.h"
#include "scene/scene_services.h"

namespace {

// The join handshake's request (a name), which only the server's serving screen answers.
constexpr int kJoinRequest = 902;

bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// The shorter way from one angle to another.
double turn_toward(double from, double to) {
  double d = to - from;
  if (d > kPi) d -= 2 * kPi;
  if (d < -kPi) d += 2 * kPi;
  return d;
}

vrNetSysAppl* net_system() { return dynamic_cast<vrNetSysAppl*>(sys_appl()); }

// A replayed copy that its recording removed stays, out of sight, and shows again when the replay
// goes back past its removal.
void show_object(void* task, bool shown) {
  if (auto* node = dynamic_cast<vrNode*>(static_cast<Task*>(task))) SetHideNode(node, shown ? 0 : 1);
}

// Networking is on and a session is open: messages go out and come in.
bool in_session() {
  const vrNetSysAppl* sys = net_system();
  return sys && sys->netOn && sys->connected;
}

}  // namespace

NetAppl*& net_object_scene() {
  static NetAppl* scene = nullptr;
  return scene;
}

namespace {
// The scenes alive, as a plain chain: it outlives every scene, whatever order the program's
// static objects go in.
NetAppl* g_first_scene = nullptr;
}  // namespace

NetAppl* NetAppl::first_scene() { return g_first_scene; }

NetAppl::NetAppl(const ibRect& rect) : vrSceneAppl(rect) {
  nextScene_ = g_first_scene;
  g_first_scene = this;
  take_table_name();
}

void NetAppl::take_table_name() {
  if (!tableName.empty()) return;
  if (const vrNetSysAppl* sys = net_system(); sys && sys->netOn)
    tableName = ini_get_text("ENV", "table", "net.cfg", sys->iniPath.c_str(), 50);
}

NetAppl::~NetAppl() {
  history_close();
  // The objects go while the tables they registered in are still here; the scene's stop lets go of
  // the effect tasks it points at globally before they go with the rest.
  NetAppl::stop();
  if (net_object_scene() == this) net_object_scene() = nullptr;
  for (NetAppl** at = &g_first_scene; *at; at = &(*at)->nextScene_)
    if (*at == this) {
      *at = nextScene_;
      break;
    }
}

void NetAppl::start_tasks() {
  recvTable.clear();
  sendTable.clear();
  // A scene made before the menus started networking takes the table's name when it first starts
  // in a network game: the network screens start networking long after every scene was made.
  take_table_name();
  // The file's entries are read here, after the scene's load, or emptying the tables would drop them.
  if (!tableName.empty()) read_object_table(*this, tableName.c_str());
  net_object_scene() = this;
  vrSceneAppl::start_tasks();
}

void NetAppl::stop() {
  vrSceneAppl::stop();
  recvTable.clear();
  sendTable.clear();
}

void NetAppl::restart() {
  queue_.clear();
  receiveFlag = sendFlag = 1;
  vrSceneAppl::restart();
  replayPosition = 0.0;
}

bool NetAppl::shares_objects() const {
  const vrNetSysAppl* sys = net_system();
  return (sys && sys->netOn) || recording_ || replaying_;
}

void NetAppl::send(const uint8_t* data, size_t length) {
  if (in_session() && data && length > 0) platform::net_broadcast(data, int32_t(length));
}

void NetAppl::send_to(uint32_t player, const uint8_t* data, size_t length) {
  if (!in_session() || !player || !data || length == 0) return;
  uint8_t address[12] = {};
  platform::netframe::put_u32(address, player);
  platform::net_send(address, data, int32_t(length));
}

void NetAppl::send_message(const packet& p) {
  if (!sendFlag) return;
  send(p.data(), p.byteCount());
  if (recording_ && writer_.is_open()) writer_.record(history::kPacket, p.data(), p.byteCount());
}

void NetAppl::send_bytes(int id, const std::vector<uint8_t>& bytes) {
  packet p;
  if (!p.putBytes(id, bytes.data(), int(bytes.size()))) {
    warn_log_count("NetAppl: a message too long for a packet was not sent", int64_t(bytes.size()));
    return;
  }
  send_message(p);
  if (sendFlag) sent_bytes(id, bytes);
}

void NetAppl::queue_message(std::unique_ptr<packet> p) {
  if (queue_.size() >= size_t(kQueueLimit)) return;
  queue_.push_back(std::move(p));
}

bool NetAppl::history_open_record(const char* name, int32_t header) {
  history_close();
  replaying_ = false;
  if (!writer_.open(name)) {
    warn_log("NetAppl: the recording file cannot be made", 0);
    return false;
  }
  recording_ = true;
  frameCounter = 0;
  writer_.word(header);
  history_mark_frame();
  return true;
}

void NetAppl::history_mark_frame() {
  if (recording_ && writer_.is_open()) writer_.record(history::kMark, nullptr, 0);
}

void NetAppl::history_close() {
  if (writer_.is_open()) {
    if (recording_) {
      uint8_t b[4];
      put_le32(b, frameCounter);
      writer_.record(history::kEnd, b, 4);
    }
    if (!writer_.close()) warn_log("NetAppl: the recording file could not be written", 0);
  }
  recording_ = false;
  replaying_ = false;
  // A replay's file and index go with it.
  reader_.close();
}

bool NetAppl::history_open_replay(std::vector<uint8_t> bytes, bool firstOpening) {
  history::Reader reader;
  reader.load(std::move(bytes));
  return history_open_replay(std::move(reader), firstOpening);
}

bool NetAppl::history_open_replay(history::Reader reader, bool firstOpening) {
  history_close();
  reader_ = std::move(reader);
  if (reader_.damaged() && firstOpening) {
    const std::string text = std::string("The recording is damaged (") + reader_.damage() +
                             ") and plays only as far as its whole records go; whole records";
    warn_log_count(text.c_str(), int64_t(reader_.count()));
  }
  cursor_ = 0;
  frameCounter = 0;
  replaying_ = true;
  // The replay's loop opens the same recording again: what was told of it stays told, and counted.
  if (firstOpening) forget_recording_warnings();
  return reader_.count() > 0;
}

void NetAppl::net_tick() {
  if (!receiveFlag) return;
  if ((in_session() || recording_) && sendFlag) sendTable.send_all([this](const packet& p) { send_message(p); });
  if (recording_ && writer_.is_open()) {
    ++frameCounter;
    uint8_t b[8];
    const uint32_t ms = uint32_t(int64_t(absoluteTime * 1000.0));
    put_le32(b, frameCounter);
    put_le32(b + 4, ms);
    writer_.record(history::kFrame, b, 8);
  }
  while (!queue_.empty()) {
    std::unique_ptr<packet> p = std::move(queue_.back());
    queue_.pop_back();
    send_message(*p);
  }
  receive_all();
  if (replaying_) replay_step();
}

void NetAppl::receive_all() {
  vrNetSysAppl* sys = net_system();
  platform::SRMIMessage m;
  // Bounded: what arrives while the loop runs waits for the next tick.
  for (int i = 0; i < 4096 && receiveFlag && in_session() && platform::net_receive(m) == 0; ++i) {
    std::memcpy(sys->lastSender, m.address, 12);
    sys->take_departure(m.kind, sys->last_sender());
    if (m.kind == platform::SRMIMessage::data_message && m.length > 0) {
      process_from(sys->last_sender(), m.data.data(), size_t(m.length));
      if (recording_ && writer_.is_open()) writer_.record(history::kPacket, m.data.data(), size_t(m.length));
    }
    m.kind = 0;
  }
}

int NetAppl::process_packet(packet& p, bool interpolate, double t) {
  int type = 0;
  if (p.check(type) != packet::ok) return 0;
  int id = 0;
  switch (type) {
    case packet::kPose: {
      int flags = 0;
      float v[12];
      if (p.getPose(id, flags, v) != packet::ok) return 0;
      if (!heard_from_owner(id)) return 1;
      const int n = (flags & 1) ? 12 : 6;
      // A pose that is no placement, or one past what the world holds, is dropped; told once for
      // the peer or the replay and then counted, or a recording of nothing but such poses would
      // play as a still picture with no word why.
      const auto refuse = [id] {
        warn_log("NetAppl: dropped a pose that the world cannot hold, for object", uint32_t(uint16_t(id)));
        return 0;
      };
      if (!finite(v, n)) return refuse();
      T_Matrix m;
      if (flags & 1) {
        for (int r = 0; r < 4; ++r) m.row[r] = T_Vector(v[3 * r], v[3 * r + 1], v[3 * r + 2]);
        if (!placement_in_world(m)) return refuse();
      } else {
        if (!pose_in_world(v)) return refuse();
        if (interpolate) {
          NetAnmItem* e = recvTable.find(id);
          if (!e || e->kind != net_space || !e->state) return 1;
          T_Matrix world;
          get_space_world_matrix(static_cast<vrNode*>(e->state), world);
          float now[6];
          pose_from_matrix(world, now);
          for (int i = 0; i < 3; ++i) v[i] = float(now[i] * (1 - t) + v[i] * t);
          for (int i = 3; i < 6; ++i) v[i] = float(now[i] + turn_toward(now[i], v[i]) * t);
        }
        m = matrix_from_pose(v);
      }
      return recvTable.apply(id, net_space, &m, sizeof m);
    }
    case packet::kLong: {
      int32_t value = 0;
      if (p.getLong(id, value) != packet::ok) return 0;
      if (!heard_from_owner(id)) return 1;
      if (replaying_) {
        // While replaying a removal keeps the object, out of sight, for a replay that goes back.
        if (NetAnmItem* e = recvTable.find(id); e && e->kind == net_object) {
          show_object(e->state, false);
          return 1;
        }
      }
      return recvTable.apply(id, net_long, &value, 4);
    }
    case packet::kFloat: {
      float value = 0;
      if (p.getFloat(id, value) != packet::ok) return 0;
      if (!heard_from_owner(id)) return 1;
      return recvTable.apply(id, net_double, &value, 4);
    }
    case packet::kBytes: {
      static uint8_t buffer[packet::kSize];
      int n = 0;
      if (p.getBytes(id, n, buffer, int(sizeof buffer)) != packet::ok) return 0;
      // A station asking to join once the game has begun: refused, and the server notes it.
      if (id == kJoinRequest) {
        if (vrNetSysAppl* sys = net_system(); sys && sender_) sys->join_under_way(buffer, size_t(n));
        return 1;
      }
      if (!heard_from_owner(id)) return 1;
      if (recvTable.apply(id, net_block, buffer, size_t(n))) return 1;
      if (recvTable.find(id)) {
        warn_log("NetAppl: dropped a block whose length is not its entry's", uint32_t(uint16_t(id)));
        return 1;
      }
      if (!from_the_server(id) || !from_the_slots_station(id, buffer, size_t(n))) return 1;
      return receive_message(id, buffer, size_t(n));
    }
    default: return 0;
  }
}

void NetAppl::process_bytes(const uint8_t* bytes, size_t n, bool interpolate, double t) {
  packet p;
  p.setData(bytes, n);
  int type = 0;
  for (int r = p.first(type); r == packet::ok; r = p.next(type)) process_packet(p, interpolate, t);
}

void NetAppl::process_from(uint32_t sender, const uint8_t* bytes, size_t n) {
  const PeerWarnings peer(sender);
  sender_ = sender;
  process_bytes(bytes, n);
  sender_ = 0;
}

bool NetAppl::heard_from_owner(int id) const {
  const NetAnmItem* e = recvTable.find(id);
  if (!sender_ || !e || !e->announcer || e->announcer == sender_) return true;
  warn_log("NetAppl: dropped a record for another player's copy, from player", sender_);
  return false;
}

bool NetAppl::from_the_objects_station(int32_t base, bool copy) const {
  if (!sender_) return true;
  const NetAnmItem* e = copy && base >= 0 ? recvTable.find(base) : nullptr;
  if (e && e->announcer == sender_) return true;
  warn_log("NetAppl: dropped a message about an object that its sender does not run, from player", sender_);
  return false;
}

bool NetAppl::from_the_server(int id) const {
  // The race's settings, the roster and the race's end are the server's to say.
  if (!sender_ || (id != 950 && id != 951 && id != 963) || sender_ == platform::net_host_player()) return true;
  warn_log("NetAppl: dropped a message only the server sends, from player", sender_);
  return false;
}

bool NetAppl::from_the_slots_station(int id, const uint8_t* data, size_t n) const {
  // A driver's results and words are for the station that runs the driver to say.
  const int slot = message_slot(id, data, n);
  const vrNetSysAppl* sys = net_system();
  const CareerGame* game = current_game().get();
  if (!sender_ || slot < 0 || !sys || !game || sent_by_slot_station(*game, game_settings(), *sys, sender_, slot))
    return true;
  warn_log("NetAppl: dropped a message about a driver that its sender does not run, from player", sender_);
  return false;
}

void NetAppl::play_record(const history::Record& r, bool interpolate, double t) {
  if (r.tag != history::kPacket) return;
  const RecordingWarnings from_recording;
  process_bytes(r.payload, r.length, interpolate, t);
}

void NetAppl::play_frame(bool interpolate, double t) {
  const uint32_t began = cursor_;
  history::Record r;
  while (reader_.read(cursor_, r)) {
    if (r.tag == history::kEnd) {
      cursor_ = began;
      return;
    }
    cursor_ = r.next;
    if (r.tag == history::kFrame && r.length >= 4) {
      frameCounter = get_le32(r.payload);
      return;
    }
    play_record(r, interpolate, t);
    if (!replaying_) return;
  }
}

void NetAppl::locate(double p, double& a, double& b) {
  // The ticks are indexed once at opening; the last at or before p.
  const std::vector<history::Tick>& ticks = reader_.ticks();
  const auto it = std::upper_bound(ticks.begin(), ticks.end(), p,
                                   [](double at, const history::Tick& tick) { return at < double(tick.ms); });
  if (it == ticks.begin()) {
    cursor_ = 0;
    a = 0.0;
    b = ticks.empty() ? 0.0 : double(ticks.front().ms);
    return;
  }
  // The cursor goes to the start of that frame's tick, just after the frame record before it, so
  // that playing it ends on its own frame record: the last frame is then played whole however the
  // steps fall, and the state held at the end is the recorded one.
  const size_t j = size_t(it - ticks.begin()) - 1;
  cursor_ = j > 0 ? ticks[j - 1].after : 0;
  a = double(ticks[j].ms);
  b = j + 1 < ticks.size() ? double(ticks[j + 1].ms) : a;
}

void NetAppl::replay_step() {
  if (replayPosition == 0.0) play_frame(false, 0.0);
  if (!replaying_) return;
  double a = 0, b = 0;
  if (std::fabs(replaySpeed) < 0.00001) {
    if (stepRequest) {
      locate(replayPosition, a, b);
      play_frame(false, 0.0);
      replayPosition = stepRequest > 0 ? b + 1 : a - 1;
    }
  } else {
    const double p = replayPosition;
    locate(p, a, b);
    play_frame(false, 0.0);
    double t;
    if (a > b || a > p || a == b) t = 0.0;
    else if (b < p) t = 1.0;
    else t = (p - a) / (b - a);
    if (replaying_) play_frame(true, t);
    replayPosition += frameLength * replaySpeed * 1000.0;
  }
  stepRequest = 0;
}

bool MPAppl::replaying_object(const NetAnmItem* e) const {
  return replaying() && e && e->kind == net_object && e->state;
}

void MPAppl::restart() {
  kept_.clear();
  madeFrom_.clear();
  heard_.clear();
  std::fill(std::begin(slots), std::end(slots), uint8_t(0));
  nextSlot_ = 0;
  std::fill(std::begin(slotOwners_), std::end(slotOwners_), nullptr);
  NetAppl::restart();
}

bool MPAppl::sender_may_use(int32_t base) const {
  const vrNetSysAppl* sys = net_system();
  if (!current_sender() || !sys) return true;
  const int actual = sys->station_of(current_sender());
  // The station whose slot the base is (the start light is the server's); -1 for none.
  const int32_t offset = base - 1000;
  int owner = -1;
  if (base == 982) owner = 0;
  else if (offset >= 0 && offset % kIdsPerSlot == 0 && offset / 2000 < vrNetSysAppl::kMaxStations) owner = offset / 2000;
  if (owner < 0) return false;
  if (actual >= 0) return owner == actual;
  // A sender this station cannot place (another joiner) owns neither the server's range nor this one's.
  return sys->sessionState == vrNetSysAppl::session_joined && owner != 0 && owner != sys->stationIndex;
}

int32_t MPAppl::id_base() const {
  const vrNetSysAppl* sys = net_system();
  return (sys ? sys->stationIndex : 0) * 2000 + 1000;
}

int32_t MPAppl::alloc_ids(const void* owner) {
  // On from the last slot handed out: a slot freed in the race (a box taken away, thrown dirt that
  // settled) is taken again only once the others have been, so that a replay seldom meets two
  // objects under one identifier.
  for (int k = 0; k < kSlots; ++k) {
    const int i = (nextSlot_ + k) % kSlots;
    if (slots[i]) continue;
    slots[i] = 1;
    slotOwners_[i] = owner;
    nextSlot_ = (i + 1) % kSlots;
    return id_base() + kIdsPerSlot * i;
  }
  internal_error("anmindex limit");
}

void MPAppl::free_ids(int32_t base, const void* owner) {
  // Only a slot's own first identifier frees it, and only for the object that holds it: an object
  // of the race before a restart (or of another station number) frees nothing of the new race.
  const int32_t offset = base - id_base();
  if (offset < 0 || offset % kIdsPerSlot != 0 || offset / kIdsPerSlot >= kSlots) return;
  const int i = offset / kIdsPerSlot;
  if (owner && slotOwners_[i] != owner) return;
  slots[i] = 0;
  slotOwners_[i] = nullptr;
}

void MPAppl::keep_for_latecomers(int32_t base, int id, const std::vector<uint8_t>& bytes) {
  if (replaying()) return;
  packet p;
  if (p.putBytes(id, bytes.data(), int(bytes.size()))) kept_.emplace_back(base, std::vector<uint8_t>(p.data(), p.data() + p.byteCount()));
}

void MPAppl::sent_bytes(int id, const std::vector<uint8_t>& bytes) {
  if ((id == 900 || id == 903) && bytes.size() >= kAnnouncementMinimum)
    keep_for_latecomers(int32_t(get_le32(&bytes[160])), id, bytes);
}

void MPAppl::announce_again_to(uint32_t player) {
  for (const auto& [base, bytes] : kept_) send_to(player, bytes.data(), bytes.size());
}

void MPAppl::send_removal(int32_t base) {
  std::erase_if(kept_, [base](const auto& k) { return k.first == base; });
  packet p;
  p.putLong(base, 0);
  send_message(p);
  auto removal = std::make_unique<packet>();
  uint8_t b[5] = {};
  put_le32(b, uint32_t(base));
  removal->putBytes(904, b, 5);
  queue_message(std::move(removal));
}

int MPAppl::receive_message(int id, const uint8_t* data, size_t length) {
  if (id != 900 && id != 903 && id != 904) return 0;
  if (id == 904) {
    if (length < 5) return 0;
    // A replayed removal hides the copy (byte 4 zero, as every removal is sent) or shows it.
    const int32_t base = int32_t(get_le32(data));
    if (base < 0 || base > 32767) return 1;
    if (NetAnmItem* e = recvTable.find(base); replaying_object(e)) show_object(e->state, data[4] != 0);
    return 1;
  }
  Announcement a;
  if (!parse_announcement(data, length, a)) {
    warn_log_count("MPAppl: dropped an announcement shorter than its fields", int64_t(length));
    return 1;
  }
  // A station announces its objects as it builds its race: one that entered the race later than
  // this one missed what this one announced then, and is told again when it is first heard.
  if (const uint32_t from = current_sender(); from && std::find(heard_.begin(), heard_.end(), from) == heard_.end()) {
    heard_.push_back(from);
    announce_again_to(from);
  }
  // Identifiers come from the stations' object ranges (the start light keeps its own).
  if (a.baseId != 982 && (a.baseId < 1000 || a.baseId > 32767 - kIdsPerSlot)) {
    warn_log("MPAppl: dropped an announcement outside the object identifiers", uint32_t(a.baseId));
    return 1;
  }
  if (!sender_may_use(a.baseId)) {
    warn_log("MPAppl: dropped an announcement outside its sender's identifiers, from player", current_sender());
    return 1;
  }
  // An object already made from this announcement (a replay that went back) is not made again;
  // a replay shows it again.
  // A slot freed and taken again is another object (thrown dirt and sparks come and go): a replay
  // that reaches the new one's announcement makes it in place of the copy of the old one.
  const std::string kind = std::string(a.className) + '/' + a.ownName;
  auto made = std::find_if(madeFrom_.begin(), madeFrom_.end(), [&](const auto& m) { return m.first == a.baseId; });
  if (NetAnmItem* e = recvTable.find(a.baseId)) {
    if (!replaying_object(e) || made == madeFrom_.end() || made->second == kind) {
      if (replaying_object(e)) show_object(e->state, true);
      // The same object told again by its own station (to a latecomer, which this one is not) is no fault.
      else if (!replaying() && !(current_sender() && e->announcer == current_sender()))
        warn_log("MPAppl: dropped an announcement of identifiers in use", uint32_t(a.baseId));
      return 1;
    }
    const void* owner = e->owner;
    delete static_cast<Task*>(e->state);
    recvTable.remove_owner(owner);
  }
  if (id == 900) make_remote_object(a);
  else make_remote_trash(a);
  if (replaying()) {
    if (made == madeFrom_.end()) madeFrom_.emplace_back(a.baseId, kind);
    else made->second = kind;
  }
  // The copy's entries hear only the station that announced it.
  if (current_sender()) recvTable.set_announcer(a.baseId, a.baseId + kIdsPerSlot - 1, current_sender());
  return 1;
}

itRect MPAppl::picture_rect() const {
  const _Viewer* v = current_viewer();
  if (!v || v->scene != this) return NetAppl::picture_rect();
  const ViewRect band = v->picture_band();
  return itRect{band.left, band.top, band.right, band.bottom};
}
