// An object announcement another station or a recording sends (records 900 and 903): the names,
// the placement, the creation parameters and the base identifier, read within their fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/math.h"

constexpr size_t kAnnouncementNameSize = 24;
constexpr size_t kAnnouncementMinimum = 164;  // through the base identifier

struct Announcement {
  char className[kAnnouncementNameSize + 1] = {};  // the model's or kind's name
  char nodeName[kAnnouncementNameSize + 1] = {};   // the node the object is created in
  char ownName[kAnnouncementNameSize + 1] = {};    // 900: a further node; 903: the object's own name
  T_Matrix placement;
  int32_t parameters[3] = {};
  int32_t baseId = 0;
};

// False (nothing read) for a record shorter than its fields; a name fills at most its 24 bytes.
bool parse_announcement(const uint8_t* data, size_t length, Announcement& out);
