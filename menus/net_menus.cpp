// The network screens and the network game's start and joins.
#include "menus/net_menus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/diagnostics.h"
#include "net/packet.h"
#include "engine/widgets/widget_list.h"
#include "engine/widgets/widget_paint.h"
#include "menus/driver_names.h"
#include "menus/main_menu.h"
#include "menus/menu_looks.h"
#include "menus/new_game_menu.h"
#include "menus/options_menu.h"
#include "menus/player_menu.h"
#include "menus/race_start.h"
#include "menus/town_menu.h"
#include "platform/clock.h"
#include "net/transport/net_frame.h"
#include "net/transport/net_transport.h"
#include "race/career/career.h"
#include "race/game_appl.h"
#include "race/game_settings.h"
#include "race/game_text.h"
#include "race/net/race_messages.h"
#include "race/net/race_records.h"
#include "race/town_scene.h"

namespace {

// Carries a player from choosing a connection to a running network game, and back out of it. The
// screens advance from redraw, so the server's probe, the answering of joins and the client's join
// and roster wait each move one step a frame. Both sides share the session object and the current
// CareerGame. On the server a join comes through joinCallback into network_join, which hands out a
// player slot; on the client wait_for_roster and take_roster write the server's roster into the
// local game. Only then is the town asked for.
constexpr int kTextColour = 4;

vrNetSysAppl* session() { return game_application(); }

// A clock set on the session wins over the platform's, so a time handed back to the session, as
// shownAt is, counts from the same clock.
double session_clock(const vrNetSysAppl& sys) { return sys.clockMs ? sys.clockMs() : platform::clock_ms(); }

void text_at(ibSurface* surface, int x, int y, const char* text) {
  if (ibFont* font = menu_resources().menuFont) it_paint().draw_text(surface, x, y, font, text, kTextColour);
}

// A text of the game's table with one value put in.
template <class... V>
void text_with(ibSurface* surface, int x, int y, int number, V... values) {
  // The table's text is the format, so its conversions must match the values passed: one string
  // for 168, 171 and 172, two ints for 173. A longer line is cut at 159 characters.
  char line[160];
  std::snprintf(line, sizeof line, game_text(number), values...);
  text_at(surface, x, y, line);
}

void back_to_connection(MenuScreen* from) {
  // start_network_game starts networking only when it is off, so a session left on here would
  // carry over into the next choice.
  if (vrNetSysAppl* sys = session()) sys->net_stop();
  switch_screen(from, menu_screens().netMenu);
}

// A join the server left unanswered: it refuses a join by saying nothing, so the player is told
// what it may have refused it for, and is back on the connection screen.
void give_up_the_join(MenuScreen* from, const std::string& name) {
  if (vrNetSysAppl* sys = session()) sys->net_stop();
  MenuScreens& screens = menu_screens();
  from->close();
  // The notice stands over the connection screen it leads back to.
  if (screens.netMenu) screens.netMenu->open();
  auto* box = static_cast<MessMenu*>(screens.messMenu);
  // Without a notice box the player still ends on the connection screen, which is open by now.
  if (!box) return;
  // In code page 1251: "Сервер не принял водителя.", "Игра уже идёт или полна,",
  // "или имя <name> занято."
  if (is_english())
    box->show_lines({"The server did not take this driver.", "The game may be under way or full,",
                     "or the name " + name + " taken."},
                    screens.netMenu);
  else
    box->show_lines({"\321\345\360\342\345\360 \355\345 \357\360\350\355\377\353 \342\356\344\350\362\345\353\377.",
                     "\310\343\360\340 \363\346\345 \350\344\270\362 \350\353\350 \357\356\353\355\340,",
                     "\350\353\350 \350\354\377 " + name + " \347\340\355\377\362\356."},
                    screens.netMenu);
}

void request_menu_scene() {
  // The change of scene is asked for by a flag and not made here, in the middle of a screen's own
  // redraw or event.
  if (__CarvSysAppl* app = game_application()) app->menuScenePending = 1;
}

}  // namespace

const char* provider_label(const char* name, bool english) {
  if (english || !name) return name;
  // In code page 1251: "UDP: локальная сеть", "UDP: адрес узла".
  static const struct {
    const char* english;
    const char* russian;
  } kLabels[] = {
      {"UDP: local network", "UDP: \353\356\352\340\353\374\355\340\377 \361\345\362\374"},
      {"UDP: host address", "UDP: \340\344\360\345\361 \363\347\353\340"},
  };
  // The match is exact: a provider renamed in the transport shows its English name until this
  // table follows.
  for (const auto& l : kLabels)
    if (std::strcmp(name, l.english) == 0) return l.russian;
  return name;
}

NetMenu::NetMenu() {
  set_cursor();
  set_background("c\\back_con.txr");
  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  inner->add(place_picture_button("c\\server_", net_server, 327, 389));
  inner->add(place_picture_button("c\\client_", net_client, 327, 326));
  inner->add(place_picture_button("c\\2main_", net_main_menu, 21, 389));
  inner->add(place_picture_button("c\\change_", net_change_driver, 21, 326));
  // The list is ten rows high: a font 14 high gives rows of 16 and a list of 160; without a font a
  // row counts as 12.
  const int row = menu_resources().menuFont ? std::max(10, it_font_height(menu_resources().menuFont) + 2) : 12;
  list = make_list_box(40, 130, 240, 10 * row);
  inner->add(list);
  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);

  // The providers are known only while networking runs: started for the list and stopped again.
  if (vrNetSysAppl* sys = session()) {
    sys->net_start("");
    if (sys->netOn)
      for (const char* const* name = platform::net_provider_names(); name && *name; ++name)
        list->addItem(provider_label(*name, is_english()));
    sys->net_stop();
  }
  list->select(1);
}

void NetMenu::on_event(int code) {
  MenuScreens& screens = menu_screens();
  GameSettings& s = game_settings();
  vrNetSysAppl* sys = session();
  switch (code) {
    case net_change_driver:
      if (screens.playerMenu) {
        close();
        screens.playerMenu->returnToNetwork = true;
        screens.playerMenu->open();
      }
      break;
    case net_main_menu:
    case 27:
      switch_screen(this, screens.mainMenu);
      break;
    case net_client:
      // A negative index, as when no row is chosen, becomes provider 0.
      if (sys) sys->providerIndex = std::max(list->selectedIndex(), 0);
      s.gameKind = game_client;
      close();
      // The client sets up a game of its own too: ClntMenu::redraw does nothing without a current
      // game, and the server's roster is written into it.
      new_game(false);
      break;
    case net_server:
      if (sys) sys->providerIndex = std::max(list->selectedIndex(), 0);
      s.gameKind = game_server;
      switch_screen(this, screens.ldMenu[1]);
      break;
    default:
      break;
  }
}

ServMenu::ServMenu() {
  set_cursor();
  set_background("s\\back_net.txr");
  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  inner->add(place_picture_button("s\\cancel_", net_cancel, 489, 17));
  inner->add(place_picture_button("s\\start_", net_start, 489, 91));
  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);
}

// Every showing starts the probe anew. With serving left true from an earlier visit, redraw would
// skip wait_for_players and answer joins at once.
void ServMenu::open() {
  MenuScreen::open();
  serving = false;
  const vrNetSysAppl* sys = session();
  shownAt = sys ? session_clock(*sys) : 0.0;
}

// Works in two phases told apart by serving. While it is false each frame asks wait_for_players,
// where 0 gives up and goes back to the connection screen, and then looks whether the session has
// begun to serve. Once it has, the probe is not asked again.
void ServMenu::redraw(ibSurface* surface) {
  MenuScreen::redraw(surface);
  vrNetSysAppl* sys = session();
  if (!sys || !shown()) return;
  if (!serving) {
    if (sys->wait_for_players(shownAt) == 0) {
      back_to_connection(this);
      return;
    }
    serving = sys->sessionState == vrNetSysAppl::session_serving;
  }
  const std::string& name = current_driver_name();
  // Kept outside the block above so that joins are answered in the very frame serving begins, and
  // ahead of the drawing so that a new driver is listed at once.
  if (serving) sys->serve_joins(name.c_str());
  if (!serving) {
    text_at(surface, 80, 60, game_text(166));
    return;
  }
  text_at(surface, 80, 60, game_text(167));
  text_with(surface, 80, 85, 168, name.c_str());
  text_at(surface, 110, 110, game_text(169));
  if (const CareerGame* game = current_game().get())
    for (int i = 1; i < game->playerCount && i < kCareerSlots; ++i)
      if (game->players[i].flags & player_network) text_at(surface, 110, 160 + 20 * (i - 1), game->players[i].name);
}

void ServMenu::on_event(int code) {
  vrNetSysAppl* sys = session();
  // Start counts only once the session serves; during the probe it does nothing.
  if (code == net_start && serving && sys) {
    sys->joinCallback = nullptr;  // no joins once the game has begun
    close();
    request_menu_scene();
  } else if (code == net_cancel || code == 27) {
    back_to_connection(this);
  }
}

ClntMenu::ClntMenu() {
  set_cursor();
  set_background("s\\back_net.txr");
  auto* outer = new itMenu("MENU");
  auto* inner = new itMenu("MENU");
  inner->add(place_picture_button("s\\cancel_", net_cancel, 489, 17));
  auto* label = new itStText("  WAIT SERVER ", kStyleFill);
  for (int i = 0; i < 4; ++i) label->looks[i] = menu_resources().looks[5];
  label->layout();
  // moveBy takes a distance, so the present corner is subtracted to land on 489, 91, where the
  // server screen has its start button.
  label->moveBy(489 - label->x0, 91 - label->y0);
  inner->add(label);
  outer->add(inner);
  fit_to_screen(*outer);
  add(outer);
}

void ClntMenu::open() {
  MenuScreen::open();
  // A joined left true would make redraw skip the join and wait for a roster at once.
  joined = false;
  serverText[0] = 0;
}

void ClntMenu::redraw(ibSurface* surface) {
  MenuScreen::redraw(surface);
  vrNetSysAppl* sys = session();
  CareerGame* game = current_game().get();
  if (!sys || !game || !shown()) return;
  const std::string& name = current_driver_name();
  if (!joined) {
    // Called again each frame until the session reports the join; ownIndex is then set once, and
    // the same frame goes on to look for the roster.
    sys->join_server(name.c_str(), serverText);
    if (sys->sessionState == vrNetSysAppl::session_joined) {
      joined = true;
      game->ownIndex = sys->playerIndex;
    }
  }
  // Tested after join_server, so a join that succeeds in this frame wins over giving up.
  if (!joined && sys->join_unanswered()) {
    give_up_the_join(this, name);
    return;
  }
  if (!joined) {
    text_at(surface, 80, 100, game_text(170));
    text_with(surface, 80, 125, 171, name.c_str());
    return;
  }
  text_with(surface, 80, 100, 172, serverText);
  text_with(surface, 80, 125, 173, int(sys->stationIndex), int(sys->playerIndex));

  // The server's roster ends the waiting: the game as the server has it, and then the town.
  if (!wait_for_roster(*sys, *game)) return;
  close();
  request_menu_scene();
}

bool wait_for_roster(vrNetSysAppl& sys, CareerGame& game) {
  const uint32_t host = platform::net_host_player();
  platform::SRMIMessage m;
  bool roster = false;
  // At most 1024 messages are read a frame, so a steady stream cannot hold the frame for ever. The
  // roster flag is tested before net_receive, so messages behind the roster stay queued for the
  // next reader.
  for (int i = 0; i < 1024 && !roster && platform::net_receive(m) == 0; ++i) {
    // Copied first, because the last_sender() calls below must speak of this message's sender.
    std::memcpy(sys.lastSender, m.address, 12);
    sys.take_departure(m.kind, sys.last_sender());
    // Only the host's data is searched; data from another station is taken off the queue and
    // dropped.
    if (m.kind == platform::SRMIMessage::data_message && m.length > 0 && sys.last_sender() == host) {
      const PeerWarnings peer(host);
      roster = take_roster(game, m.data.data(), size_t(m.length), sys.stationIndex);
    }
    m.kind = 0;
  }
  if (roster) sys.stationCount = game.humanCount;
  return roster;
}

void ClntMenu::on_event(int code) {
  if (code == net_cancel || code == 27) {
    back_to_connection(this);
  } else if (code == net_start) {
    close();
    request_menu_scene();
  }
}

void start_network_game() {
  vrNetSysAppl* sys = session();
  MenuScreens& screens = menu_screens();
  if (!sys) return;
  if (!sys->netOn) sys->net_start("truck");
  // netOn is read again because it is what tells whether the start worked.
  if (!sys->netOn) {
    if (screens.netMenu) screens.netMenu->open();
    return;
  }
  // gameKind must be set by now: game_server opens the server screen, and any other kind the
  // client's.
  if (game_settings().gameKind == game_server) {
    if (screens.servMenu) screens.servMenu->open();
  } else if (screens.clntMenu) {
    screens.clntMenu->open();
  }
  take_joins_and_departures(*sys);
}

void take_joins_and_departures(vrNetSysAppl& sys) {
  // The callback is stored in the very object it refers to, so sys must not move while it is set.
  // The current game is looked up at each call, because new_game and load_game replace it.
  sys.joinCallback = [&sys](const char* name, int) {
    CareerGame* game = current_game().get();
    const char* why = "there is no game";
    const int answer = game ? network_join(*game, name, game_settings().aicar, &why) : 255;
    if (answer == 255) sys.log_refused_join(name, why);
    return answer;
  };
  sys.leftCallback = [](int player, bool undone) {
    if (CareerGame* game = current_game().get()) network_leave(*game, player, undone);
  };
}

void network_leave(CareerGame& game, int player, bool undone) {
  // Player 0, the server's own driver, cannot leave this way, and a number outside the roster is
  // ignored.
  if (player <= 0 || player >= kCareerSlots || player >= game.playerCount) return;
  CareerPlayer& p = game.players[player];
  p.flags &= uint8_t(~player_network);
  // The last join to a new game that has not begun is undone: the game is as it was before it.
  if (undone && game.isNew && player == game.playerCount - 1 && player == game.humanCount - 1) {
    // Only the last slot can be removed, as taking out an earlier one would shift the player
    // numbers behind it. With 3 players and 3 humans, undoing player 2 leaves 2 and 2.
    p = CareerPlayer();
    --game.playerCount;
    --game.humanCount;
    return;
  }
  // Otherwise the driver keeps the slot, out of the game: nobody waits for it any more, and a
  // loaded game takes it back should it join again.
  p.flags |= player_dropped;
}

void server_gone_to_main_menu() {
  __CarvSysAppl* app = game_application();
  if (!app) return;
  MenuScreens& screens = menu_screens();
  const auto shown_scene = [&](vrApplication* scene) {
    return scene && app->currentApp == scene && (scene->flags & window_visible);
  };
  if (shown_scene(app->raceScene)) {
    race_to_main_menu();
  } else if (shown_scene(app->menuScene)) {
    menu_scene_to_main_menu();
  } else {
    // Neither scene is up, so the client may still be on its waiting screen.
    if (screens.clntMenu && screens.clntMenu->shown()) screens.clntMenu->close();
    leave_network_game();
  }
  if (auto* box = static_cast<MessMenu*>(screens.messMenu)) {
    // The notice is given no screen to return to, so its OK opens the main menu again.
    if (screens.mainMenu) screens.mainMenu->close();
    // In code page 1251: "Сервер покинул игру.", "Сетевая игра окончена."
    if (is_english())
      box->show_lines({"The server has left the game.", "The network game is over."});
    else
      box->show_lines({"\321\345\360\342\345\360 \357\356\352\350\355\363\353 \350\343\360\363.",
                       "\321\345\362\345\342\340\377 \350\343\360\340 \356\352\356\355\367\345\355\340."});
  } else if (screens.mainMenu) {
    screens.mainMenu->open();
  }
}

void town_over_to_main_menu() {
  // A client still in the town, on its way to the race, when the server started it (Gray+): the
  // race goes on without it, and it is told so as it is told when the server leaves.
  const bool client = game_settings().gameKind == game_client;
  // The game kind is read before this call, so the notice does not depend on what leaving does to
  // the settings.
  menu_scene_to_main_menu();
  if (!client) return;
  warn_log_line("The server started the race before this station reached it: the network game is over for it");
  MenuScreens& screens = menu_screens();
  if (auto* box = static_cast<MessMenu*>(screens.messMenu)) {
    if (screens.mainMenu) screens.mainMenu->close();
    // In code page 1251: "Сервер начал гонку без вас.", "Сетевая игра окончена."
    if (is_english())
      box->show_lines({"The server started the race without you.", "The network game is over."});
    else
      box->show_lines({"\321\345\360\342\345\360 \355\340\367\340\353 \343\356\355\352\363 \341\345\347 \342\340\361.",
                       "\321\345\362\345\342\340\377 \350\343\360\340 \356\352\356\355\367\345\355\340."});
  }
}

int network_join(CareerGame& game, const char* name, int32_t trucksWanted, const char** why) {
  const auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return 255;
  };
  if (!name) return refuse("no name");
  // A name of nothing but blanks would stand in the lobby and the race as an empty line.
  if (std::all_of(name, name + std::strlen(name), [](char c) { return c == ' ' || c == '\t'; }))
    return refuse("the name is empty");
  if (game.isNew) {
    if (game.find_player(name)) return refuse("the name is taken");
    // One place is the server's own: with 4 trucks wanted, a join is refused once there are 5
    // players.
    if (game.playerCount >= trucksWanted + 1) return refuse("the game is full");
    CareerPlayer* p = game.add_player(name, 0);
    if (!p) return refuse("the game is full");
    p->flags |= player_network;
    ++game.humanCount;
    return p->index;
  }
  // A loaded game's roster is whole already: it takes back its own drivers, each once.
  CareerPlayer* p = game.find_player(name);
  if (!p) return refuse("the loaded game has no driver of that name");
  if (p->flags & player_network) return refuse("the name is taken");
  // network_leave took the network mark off, which lets the check above pass; here the mark
  // returns and the dropped one goes, so the driver has the old slot back.
  p->flags = uint8_t((p->flags | player_network) & ~player_dropped);
  return p->index;
}

bool take_roster(CareerGame& game, const uint8_t* bytes, size_t length, int32_t station) {
  static uint8_t buffer[packet::kSize];
  packet p;
  p.setData(bytes, length);
  int type = 0;
  // Walks the records until a roster fits. Records of another type or id are passed over, and a
  // roster that is refused is logged without ending the search.
  for (int r = p.first(type); r == packet::ok; r = p.next(type)) {
    int id = 0, n = 0;
    if (type != packet::kBytes || p.getBytes(id, n, buffer, int(sizeof buffer)) != packet::ok) continue;
    if (id != race_message::kRoster) continue;
    // The station is raised to at least 1, since slot 0 belongs to the server.
    if (!game.set_from_message(buffer, size_t(n), std::max(station, 1))) {
      warn_log_count("network: dropped a roster that does not fit, bytes", int64_t(n));
      continue;
    }
    for (int i = 0; i < kCareerSlots; ++i) game.players[i].index = i;
    return true;
  }
  return false;
}

void leave_network_game() {
  // Sent first: once networking has stopped, nothing could reach the other stations.
  if (game_settings().gameKind == game_server) send_race_over();
  if (vrNetSysAppl* sys = session()) sys->net_stop();
}
