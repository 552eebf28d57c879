// A saved game written into a profile's slot and then damaged: it names more human drivers than it
// has. The screens that list saved games must show such a slot as damaged, not as empty.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "race/career/career.h"
#include "race/career/profile_file.h"

inline void save_a_damaged_game(const char* profile, int slot) {
  std::string error;
  CareerGame old("old");
  old.add_player("P", 0);
  old.humanCount = 1;
  ASSERT_TRUE(save_profile_slot(profile, slot, old, error)) << error;
  std::fstream f(profile, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(2008 * slot + 12);
  const char three[4] = {3, 0, 0, 0};  // more humans than drivers
  f.write(three, 4);
}
