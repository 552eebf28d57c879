// The system application with networking: whether networking is on, the session transport started
// and stopped, and the join handshake by which one station serves a game and the others join it.
// The network screens drive the handshake once per frame.
//
// Handshake messages, each a packet of one record: 902 long (value 0) is the serving screen's
// probe; 902 bytes (a name and its zero) a station asking to join; 901 bytes the server's answer to
// the asker alone: byte 0 its station number, byte 1 its player number, then the server's text and
// its zero (at most 64 characters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/sys_appl.h"

class vrNetSysAppl : public vrSysAppl {
 public:
  enum SessionState : int32_t { session_none = 0, session_joined = 1, session_serving = 2 };
  static constexpr int kMaxStations = 8;
  static constexpr size_t kServerTextMax = 64, kJoinNameMax = 8;

  // Reads [ENV] net ("on" starts the transport) and where sessions are: netport, nethost,
  // netbroadcast.
  explicit vrNetSysAppl(const char* iniName);
  ~vrNetSysAppl() override;

  // Starts networking under the name (its first 7 characters); nothing when it is on already.
  void net_start(const char* name, int a = 0, int b = 0);
  // Stops networking: the transport, the session and its state.
  void net_stop();

  // The serving screen's poll, from the time it was shown: 1 while it goes on, 0 when it must give
  // up. After 10 s it serves.
  int wait_for_players(double startMs);
  // The server's poll once serving: every join request answered.
  void serve_joins(const char* serverText);
  // Answers one join request from the last sender.
  void answer_join(const char* name, const char* serverText);
  // The joining screen's poll: finds the session, asks to join, and takes the server's answer;
  // `serverText` takes at most 65 bytes.
  void join_server(const char* name, char* serverText);
  // A server refuses a join by not answering it: true once the session found has left this
  // station's asks unanswered for kJoinWaitMs, longer than a server takes to begin serving.
  bool join_unanswered() const;
  static constexpr double kJoinWaitMs = 14000.0;
  // A join request (902 bytes) read where no join is served: on a server whose game has begun it
  // is refused, and "warn.log" says whom and why; elsewhere it is passed over.
  void join_under_way(const uint8_t* bytes, size_t n);
  // Notes in "warn.log" a join the server refused, by name and why, from the last sender.
  void log_refused_join(const char* name, const char* why) const;

  // The station that sent the last message a network loop read (its player id).
  uint32_t last_sender() const;
  // The station number of a player of the session, -1 when this station cannot tell: the server
  // knows every station it answered; a joined station knows the server's (0) and its own.
  int station_of(uint32_t player) const;
  // The driver slot the server gave a station's human driver, -1 when this station cannot tell (the
  // server's own driver is slot 0).
  int human_slot_of(int station) const;

  uint8_t lastSender[12] = {};
  uint8_t serverAddress[12] = {};
  int32_t netOn = 0;
  int32_t sessionState = session_none;
  int32_t providerIndex = 0;
  int32_t connected = 0;
  int32_t stationIndex = 0;  // the station number the server gave this one (0: the server)
  int32_t playerIndex = 0;   // the player number it gave
  int32_t stationCount = 1;
  // (name, station count) -> the joiner's player number, 0xFF to refuse; none: every join refused.
  std::function<int(const char* name, int stationCount)> joinCallback;
  // A message a network loop read, of the transport's kind (2: a player left the session), from or
  // about `player`. A server forgets a joiner that left and tells `leftCallback`; a joined station
  // whose server left (or whose session ended) notes it in `serverGone`.
  void take_departure(int32_t kind, uint32_t player);
  // (player number, undone) for a joiner that left the server's game: `undone` when it was the last
  // to join and the game has not begun, so that its station number is free again.
  std::function<void(int player, bool undone)> leftCallback;
  int32_t serverGone = 0;
  // The clock the handshake times itself by (the engine clock unless a test sets another).
  std::function<double()> clockMs;

 private:
  double now() const;
  // Reads the waiting messages, noting each sender, and hands every byte record of the identifier
  // to `f` (sender id, bytes, count) until it returns false.
  template <class F>
  void read_messages(int recordId, F&& f);
  void broadcast_long(int id, int32_t value);

  double lastProbe_ = -1e300;
  double lastConnect_ = -1e300;
  double lastAsk_ = -1e300;
  double connectedAt_ = 0.0;
  // The answers given, by the asking player: a join asked again gets the same answer. A player
  // that left a begun game keeps its answer (what it sent before it left may still be read) and is
  // noted in departed_.
  std::map<uint32_t, std::pair<uint8_t, uint8_t>> answered_;
  std::set<uint32_t> departed_;
};
