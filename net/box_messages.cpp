// Writing and reading the moving-box message records.
#include "net/box_messages.h"

#include <cstring>

namespace box_message {

namespace {

// Turns moving-box messages into bytes and back, through a Writer that appends fields and a Reader
// that steps a pointer over them. write_contact and read must take the same fields in the same
// order and widths, because the record carries no field marks. The Reader does not know where the
// bytes end, so read checks the length before it takes the fields.
struct Writer {
    std::vector<uint8_t> bytes;
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        u32(b);
    }
    void vec(const T_Vector& v) { f32(v.x), f32(v.y), f32(v.z); }
    void matrix(const T_Matrix& m) {
        for (const T_Vector& r : m.row) vec(r);
    }
};

struct Reader {
    const uint8_t* at;
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(at[i]) << (8 * i);
        at += 4;
        return v;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32() {
        const uint32_t b = u32();
        float v;
        std::memcpy(&v, &b, 4);
        return v;
    }
    T_Vector vec() {
        // Declared one by one because the order in which function arguments are evaluated is
        // unspecified, and the three reads must run as x, y, z.
        const float x = f32(), y = f32(), z = f32();
        return T_Vector(x, y, z);
    }
    void matrix(T_Matrix& m) {
        for (T_Vector& r : m.row) r = vec();
    }
};

}  // namespace

std::vector<uint8_t> write_notice(int32_t net_id, int32_t type) {
    Writer w;
    w.i32(net_id);
    w.i32(type);
    return w.bytes;
}

std::vector<uint8_t> write_contact(const Message& m) {
    Writer w;
    w.i32(m.net_id);
    // Written as a contact whatever m.type holds.
    w.i32(kContact);
    w.i32(m.other_id);
    const ContactRecord& c = m.contact;
    w.f32(c.radius);
    w.matrix(c.transform);
    w.vec(c.contact_point), w.vec(c.contact_normal), w.vec(c.start), w.vec(c.end);
    for (int i = 0; i < 3; ++i) w.u32(0);  // event record, room, shape: this station's pointers
    w.i32(c.geometry_result);
    w.u32(0), w.u32(0);  // hit owner, owner to ignore: pointers too
    w.bytes.insert(w.bytes.end(), c.world_part, c.world_part + sizeof c.world_part);
    w.f32(m.factor);
    w.matrix(m.matrix);
    w.vec(m.velocity);
    w.vec(m.angular_velocity);
    return w.bytes;
}

bool read(const uint8_t* bytes, size_t size, Message& out) {
    if (!bytes || size < kHeaderBytes) return false;
    Reader r{bytes};
    Message m;
    m.net_id = r.i32();
    m.type = r.i32();
    if (m.type == kContact) {
        if (size < kContactBytes) return false;
        m.other_id = r.i32();
        ContactRecord& c = m.contact;
        c.radius = r.f32();
        r.matrix(c.transform);
        c.contact_point = r.vec(), c.contact_normal = r.vec(), c.start = r.vec(), c.end = r.vec();
        // Steps over the three zeroed pointer words, 3 x 4 bytes; the 8 below skips the other two.
        r.at += 12;
        c.geometry_result = r.i32();
        r.at += 8;
        std::memcpy(c.world_part, r.at, sizeof c.world_part);
        // Ends the text whatever the sender wrote, so 32 filled bytes keep their first 31.
        c.world_part[sizeof c.world_part - 1] = 0;
        r.at += sizeof c.world_part;
        m.factor = r.f32();
        r.matrix(m.matrix);
        m.velocity = r.vec();
        m.angular_velocity = r.vec();
    }
    // Assigned only here, so a refused record leaves out untouched; for other types the contact
    // fields keep their defaults.
    out = m;
    return true;
}

}  // namespace box_message
