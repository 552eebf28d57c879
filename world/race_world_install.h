// Installs the world layer's parts of the race: the start light, the race environment, the road
// start offsets and the scene events.
#pragma once

void install_race_world();
