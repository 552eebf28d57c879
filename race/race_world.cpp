// The world layer's calls and the later parts' hooks as the race holds them.
#include "race/race_world.h"

#include "race/race_hooks.h"

RaceWorldCalls& race_world_calls() {
  static RaceWorldCalls calls;
  return calls;
}

RaceHooks& race_hooks() {
  static RaceHooks hooks;
  return hooks;
}
