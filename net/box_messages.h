// The moving-box message records that stations exchange in network play, as plain bytes: the box's
// network id and the message type, then for a contact the contact as the sending station saw it and
// the box's pose and motion there. Little-endian, byte for byte as the stations and recordings keep them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace box_message {

constexpr int32_t kContact = 1;  // a contact on a box that another station owns
constexpr int32_t kTouched = 3;  // a box owned here woken by another box
constexpr int32_t kResting = 4;  // a box owned here gone to sleep
constexpr size_t kHeaderBytes = 8;
constexpr size_t kContactRecordBytes = 156;
constexpr size_t kContactBytes = kHeaderBytes + 4 + kContactRecordBytes + 4 + 48 + 12 + 12;  // 244

// The contact record of a query, as it travels: its five pointer words (event record, room, shape,
// hit owner, owner to ignore) mean nothing on another station; they go as zero and are never read.
struct ContactRecord {
    float radius = 0;
    T_Matrix transform;
    T_Vector contact_point, contact_normal, start, end;
    int32_t geometry_result = 0;
    char world_part[32] = {};
};

struct Message {
    int32_t net_id = 0;
    int32_t type = 0;
    // Type 1 only.
    int32_t other_id = 0;
    ContactRecord contact;
    float factor = 0;
    T_Matrix matrix;
    T_Vector velocity, angular_velocity;
};

// Types 3 and 4: the header alone.
std::vector<uint8_t> write_notice(int32_t net_id, int32_t type);
std::vector<uint8_t> write_contact(const Message& m);
// A record read back: false (and nothing kept) when it is shorter than its type needs; the type
// itself is not judged here.
bool read(const uint8_t* bytes, size_t size, Message& out);

}  // namespace box_message
