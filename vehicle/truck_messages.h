// The truck's messages (types 1 to 5): byte blocks addressed to a truck by its netID, built by the
// senders and applied by the receivers. Little-endian, byte for byte as stations and recordings keep
// them; a received message that does not fit its type is dropped with a warning, never applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math.h"

class _Vehicle;
struct ImpactEvents;

namespace truck_message {

enum : int32_t { kPose = 1, kDamageKeys = 2, kImpacts = 3, kSlot = 4, kMember = 5 };
constexpr size_t kPoseBytes = 72, kDamageKeyBytes = 17, kImpactBytes = 76, kSlotBytes = 12, kSlotWithValueBytes = 16,
                 kMemberHeaderBytes = 16;
// The size of the truck object that member offsets are counted in, and the fixed offset that stands
// for `driverSlot`, the one member sent and accepted.
constexpr int32_t kObjectSize = 11308;
constexpr int32_t kDriverSlotMember = 11264;

std::vector<uint8_t> write_pose(int32_t net_id, float mass, const T_Vector& inertia, const T_Matrix& matrix);
std::vector<uint8_t> write_damage_keys(int32_t net_id, const int32_t stages[9]);
std::vector<uint8_t> write_impact_events(int32_t net_id, const ImpactEvents& events);
std::vector<uint8_t> write_slot(int32_t net_id, int32_t what, int32_t slot);
std::vector<uint8_t> write_member(int32_t net_id, int32_t offset, const void* bytes, int32_t size);

// The senders: each builds its message and sends it as a byte record under the station's
// moving-item word. sendMember answers 1 when sent, 0 for a member it does not send; `sent`, when
// given, receives the message it sent.
void send_pose(_Vehicle& truck);
void send_damage_keys(_Vehicle& truck);
void send_impact_events(_Vehicle& truck);
void send_slot(_Vehicle& truck, int32_t what);
int sendMember(_Vehicle& truck, const void* member, int32_t size, std::vector<uint8_t>* sent = nullptr);

// A received message for this truck (the routing found it by netID): applied when every field fits,
// else dropped with a line in "warn.log". Answers whether it was applied.
bool receive(_Vehicle& truck, const uint8_t* message, size_t length);

// Installs the senders and the receiver in the truck's message seam.
void install();

}  // namespace truck_message
