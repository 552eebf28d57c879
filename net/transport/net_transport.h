// The process-wide session transport the game calls: providers, one session, sends to one player or
// all, the next received message, the remote players. One station (net_station.h) underneath.
//
// Addresses are 12 bytes: a player's id in the first four (little-endian), the rest zero; twelve
// 0xFF bytes mean every other player. Failures of this machine's own calls and a missing buffer or
// a byte count of 0 (or above 4096) end the program through the fatal report (net_fatal.h), on the
// caller's thread once the station's lock is free: a failure the station's service thread met ends
// it at the game's next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/transport/net_station.h"

namespace platform {

// Where sessions are: applies to the next connect.
void net_configure(const NetConfig& config);
const NetConfig& net_config();

// Starts the transport (the name is kept by nobody); 0. A second call before net_shutdown does nothing.
int net_init(const char name[12]);
// Leaves any session and stops the transport; 0.
int net_shutdown();
// Leaves the session; 0.
int net_close();
bool net_initialised();

void net_enum_providers();
// The providers' names, in provider-index order, then a null.
const char* const* net_provider_names();
// 0 connected, 1 no session found (joining), 3 the provider cannot be used or the session cannot be
// opened.
int net_connect(int provider, int create, int maxPlayers, const char* sessionName);
int net_send(const uint8_t address[12], const void* bytes, int32_t count);
int net_broadcast(const void* bytes, int32_t count);
// 0 and the message, or -1 (the message untouched) when nothing waits.
int net_receive(SRMIMessage& m);
int net_first_player(uint8_t address[12]);
int net_next_player(uint8_t address[12]);
// Puts a station already in a session (one fed by take_datagram, without a socket) in place of the
// transport's, for the fuzzer; null leaves none.
void net_use_station(std::unique_ptr<NetStation> station);
// This station's player id, and the host's, 0 without a session.
uint32_t net_local_player();
uint32_t net_host_player();

}  // namespace platform
