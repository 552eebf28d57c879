// Joins the menus to the game: the front end at start-up and the race scene's in-scene menu.
#pragma once

void install_menus();
