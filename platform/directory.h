// Folders by the game's names: opening an existing one or creating it.
#pragma once

namespace platform {

// True when the folder exists (in any letter case) or could be created. A link of that name, also
// to a folder, is not taken: false.
bool open_or_create_directory(const char* name);

}  // namespace platform
