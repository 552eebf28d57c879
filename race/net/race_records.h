// The race's five-byte records to the other stations: the race settings (950), the race over
// (963) and a finish time (965), each one byte-block record of a packet; single play sends nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class vrSceneAppl;
class CareerGame;

constexpr size_t kRaceRecordBytes = 5;
// A packet holding one record, as the engine's packet writes it: the header (the records' length
// in 16-bit words, the record count), then the record's type 0x4078, its id, its byte count, the
// bytes padded to an even length and the one byte more that every byte-block record takes.
constexpr size_t kRaceRecordPacketBytes = 4 + 6 + kRaceRecordBytes + 1 + 1;

// Packs one record into a packet; returns its size.
size_t pack_race_record(uint8_t* packet, int id, const uint8_t* body);
// Sends a record to every station through the race scene; nothing in single play.
void broadcast_race_record(int id, const uint8_t* body);

// The records themselves.
void race_settings_record(uint8_t* body, int32_t mode, int32_t raceSetting, int32_t hardware);
void race_over_record(uint8_t* body, int32_t slot);
void finish_time_record(uint8_t* body, int32_t slot, double finishTime);

// Message 963 to everybody (slot 0).
void send_race_over();
// Message 963 for each network driver (slot 1 on) whose race record has not arrived, who is
// marked as dropped out.
void send_race_over_to_unfinished();

// A network client whose driver has finished leaves the race for the town: its drivers' race
// records go to the server, which settles the race for everybody, and the town waits for the
// server's roster and race settings. Answers whether this station is such a client (its caller
// then goes to the town); nothing happens in single play, on the server or before the finish.
bool send_records_and_wait_for_server();
// Whether the server has settled the race without this client's record although its driver had
// finished (the server left first and counted the race over for it): the finish it was told
// stands there, ranked and paid.
bool settled_without_own_record();
// Whether a message is the server's race-over notice (963) for this client's own slot, not for
// everybody (slot 0, the server leaving the session).
bool race_over_for_own_client_slot(const CareerGame& game, int id, const uint8_t* data, size_t length);
// Whether a message is that notice for this client while its driver had finished (the race knows
// it by the driver's finish, the town by its waiting for the server's roster). The server
// settles before it counts a client out: the finish it was told is ranked and paid, so the notice
// means the records came too late, not that the game is over, and the client goes on in the
// session with that result (the server's roster follows). Any other notice for this station (an
// unfinished driver, the server leaving) ends the game.
bool finished_client_counted_out(const CareerGame& game, int id, const uint8_t* data, size_t length,
                                 bool driverFinished);
// The race scene's receiver of the race's records (race_message_receive on the current game). A
// finished client that the server counts out goes to its town as its TO DEPOT would, and takes the
// server's roster even while its race is still shown.
int receive_race_record(vrSceneAppl* race, int id, const uint8_t* data, size_t length);
// A network client's driver goes into a race: its truck choice (962 kind 1) tells the server the
// station is in the race, so the server's forced start does not count it out. Nothing in single
// play or on the server.
void send_truck_choice();
