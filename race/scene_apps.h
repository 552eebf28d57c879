// The two other scene applications: the replay scene and the town between races.
#pragma once

#include "race/replay_scene.h"
#include "race/town_scene.h"
