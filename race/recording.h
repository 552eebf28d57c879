// Recording a race and the network objects it is made of: the moving boxes' and trucks' identifiers,
// blocks and messages go to the scene that builds or plays the race, a race is recorded to the
// replay scene's file ("tr.tr") while the record switch is on, and the race's trucks announce
// themselves into the recording.
#pragma once

#include <cstdint>
#include <vector>

class NetAppl;
class vrSceneAppl;

// The recording's header word: 1000 x race setting + race mode.
int32_t recording_header(int32_t mode, int32_t setting);
// The race mode and race setting of a header word; false for a header outside the five modes.
bool read_recording_header(int32_t header, int32_t& mode, int32_t& setting);

// Announces every truck of the race vehicle list (the player's first) into the scene's stream.
void announce_race_trucks(NetAppl& scene);
// The 250 bytes of an announcement (900 or 903): class name, node name, placement, the first
// creation parameter and the base identifier; the rest zero.
std::vector<uint8_t> object_announcement(const char* className, const char* roomName, const float placement[12],
                                        int32_t slot, int32_t base);

// Installs the network objects' seams, the trucks' messages and the race's recording hooks.
void install_recording();
