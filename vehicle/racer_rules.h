// The race rules the computer racers share with the referee: the last checkpoint and the laps of a
// race mode, the fork choice of the road search and the zone that takes a racer out.
#pragma once

#include <cstdint>

#include "engine/math.h"

class _Road;
class AIVehicle;
struct vrEventRecord;

// 9 in mode 401, 1 in 402 and 405, 0 otherwise.
int32_t race_last_checkpoint(int32_t mode);
// 3 in mode 402, 1 otherwise.
int32_t race_lap_count(int32_t mode);

// The racer whose road search is running (valid only during that search), or null.
AIVehicle* current_racer();
void set_current_racer(AIVehicle* racer);

// The road search's mask chooser: at forks the current racer takes a branch and keeps it until the
// fork is passed; returns the type mask to follow.
uint32_t racer_choose_branch(_Road* path);
// Whether a finished racer has reached the end of its route: a path without a successor, with the
// racer past its last key or within reach of it (`section` as the road search gives it, negative
// past an end).
bool racer_route_ended(const _Road* path, int32_t section, const T_Vector& at);

// A zone with code 3264 takes the racer out of the race.
void racer_zone_callback(const vrEventRecord* record, void* racer);
