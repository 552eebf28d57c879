// Which station of a network game runs each driver slot, and whether a race message about a slot
// (its race record, its ready or truck-choice word, its finish) comes from that station.
#pragma once

#include <cstddef>
#include <cstdint>

class CareerGame;
class vrNetSysAppl;
struct GameSettings;

// The station running driver slot n: a human slot is the station the server gave it (the server's
// own driver is slot 0); computer slots go to the server first (its q + r), then q to each other
// station in station order. -1 when this station cannot tell.
int slot_station(const CareerGame& game, const GameSettings& s, const vrNetSysAppl& sys, int slot);

// The driver slot that a race message names (952 + n, or byte 0 of 962 and 965); -1 for other
// messages.
int message_slot(int id, const uint8_t* data, size_t length);

// False for a message about a slot that the sending player does not run: both stations known and
// different, or a sender this station cannot place naming a slot of a station it can. Outside a
// session everything passes.
bool sent_by_slot_station(const CareerGame& game, const GameSettings& s, const vrNetSysAppl& sys,
                          uint32_t sender, int slot);
