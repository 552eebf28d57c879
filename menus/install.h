// Joins the menus to the game: the front end at start-up and the race scene's in-scene menu.
#pragma once

void install_menus();

// Builds the front end's screens at start-up (the hook install_menus gives the game).
void build_front_end();
