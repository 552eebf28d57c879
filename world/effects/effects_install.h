// Hands the world effects to the trucks' seams (exhaust, front puffs).
#pragma once

void install_world_effects();
