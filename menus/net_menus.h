// The network screens: the connection screen (a provider, then host or join), the server screen
// (probes for another server, then serves and lists the players who join) and the client screen
// (finds the server, joins it and waits for its roster); and the network game's start and its
// joins, by which a session's stations meet before they enter the town together.
#pragma once

#include <cstddef>
#include <cstdint>

#include "menus/menu_screen.h"

class itListBox;
class CareerGame;
class vrNetSysAppl;

enum NetMenuId : int {
  net_change_driver = 114,
  net_main_menu = 109,
  net_client = 110,
  net_server = 111,
  net_start = 1,
  net_cancel = 2,
};

// A transport provider's name as the list shows it: the transport names its providers in English;
// the Russian game shows them in Russian (an unknown name as it is).
const char* provider_label(const char* name, bool english);

class NetMenu : public MenuScreen {
 public:
  NetMenu();
  void on_event(int code) override;

  itListBox* list = nullptr;
};

class ServMenu : public MenuScreen {
 public:
  ServMenu();
  void open() override;
  void redraw(ibSurface* surface) override;
  void on_event(int code) override;

  bool serving = false;
  double shownAt = 0.0;  // ms, on the session's clock
};

class ClntMenu : public MenuScreen {
 public:
  ClntMenu();
  void open() override;
  void redraw(ibSurface* surface) override;
  void on_event(int code) override;

  bool joined = false;
  char serverText[72] = {};
};

// A network game's start: networking on (the connection screen when it cannot be), then the
// server screen (the game's joins answered by `network_join`) or the client screen.
void start_network_game();
// The game's answers to the session's joins (`network_join`) and departures (`network_leave`).
void take_joins_and_departures(vrNetSysAppl& sys);
// A station asking to join the game under a name: its player number, 255 to refuse. A new game
// takes a name it does not have while it has room for the computer trucks wanted and one more;
// a loaded game takes back a driver of its own who has not joined yet. `why`, when given, says
// why a join is refused.
int network_join(CareerGame& game, const char* name, int32_t trucksWanted, const char** why = nullptr);
// A joined driver that left the server's game (its player number): out of the game, or, when it
// was the last to join a new game that has not begun, taken out of it.
void network_leave(CareerGame& game, int player, bool undone);
// A client whose server left: its race or town (or its waiting screen) left for the main menu,
// networking stopped, and a notice that says why.
void server_gone_to_main_menu();
// The town left for the main menu when the game's race is over for this station; a network client
// is told why.
void town_over_to_main_menu();
// The server's roster (message 951) among the records of a received message, taken into the game
// for this station: false when the message holds none that fits.
bool take_roster(CareerGame& game, const uint8_t* bytes, size_t length, int32_t station);
// The joined client's wait for the roster, once a frame: the messages waiting are read (the host's
// searched for it) until one holds a roster that fits; true then, with the game and the station
// count as the server has them.
bool wait_for_roster(vrNetSysAppl& sys, CareerGame& game);
// Leaving a network game for the main menu: the server tells every station the race is over,
// and networking stops.
void leave_network_game();
