// A moving box's network messages: the notices of a box owned here, the contact entry that answers
// here or tells the owning station, and the records received from other stations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/item_collision.h"
#include "collision/moving_box.h"
#include "net/box_messages.h"
#include "engine/diagnostics.h"
#include "physics/sim_time.h"

namespace {

void send(const std::vector<uint8_t>& bytes) {
    if (MovingBoxNet& net = moving_box_net(); net.send) net.send(_MovingItem::net_id_base(), bytes);
}

box_message::ContactRecord to_message(const vrCollision& r) {
    box_message::ContactRecord c;
    c.radius = r.radius;
    c.transform = r.matrix;
    c.contact_point = r.contactPoint;
    c.contact_normal = r.contactNormal;
    c.start = r.start;
    c.end = r.end;
    c.geometry_result = int32_t(r.result);
    std::memcpy(c.world_part, r.moduleName, sizeof c.world_part);
    return c;
}

vrCollision from_message(const box_message::ContactRecord& c) {
    vrCollision r;
    r.radius = c.radius;
    r.matrix = c.transform;
    r.contactPoint = c.contact_point;
    r.contactNormal = c.contact_normal;
    r.start = c.start;
    r.end = c.end;
    r.result = uint32_t(c.geometry_result);
    std::memcpy(r.moduleName, c.world_part, sizeof r.moduleName);
    return r;
}

_MovingBox* box_by_id(int32_t id) {
    for (_MovingBox* b = _MovingBox::first_box(); b; b = b->next_box())
        if (b->netID == id) return b;
    return nullptr;
}

// The type 1 record of `other`'s contact on `box`, for the station that owns box.
void send_contact_record(_MovingBox& other, _MovingBox& box, const vrCollision& record, float factor) {
    box_message::Message m;
    m.net_id = box.netID;
    m.other_id = other.netID;
    m.contact = to_message(record);
    m.factor = factor;
    m.matrix = box.matrix;
    m.velocity = box.velocity;
    m.angular_velocity = box.angular_velocity;
    send(box_message::write_contact(m));
}

}  // namespace

void _MovingBox::send_touched() {
    if (net_slave == 0) send(box_message::write_notice(netID, box_message::kTouched));
}

void _MovingBox::send_resting() {
    if (net_slave == 0) send(box_message::write_notice(netID, box_message::kResting));
}

void _MovingBox::send_contact(_MovingBox& other, const vrCollision& record, float factor) {
    if (net_slave == 0) {
        step_translation = velocity * factor;
        step_rotation = angular_velocity * factor;
        wake_by_impact(record, &other, factor);
    } else {
        send_contact_record(other, *this, record, factor);
    }
}

void _MovingBox::report_contact_to_owner(const vrCollision& record, _MovingItem* other, float dt) {
    auto* box = dynamic_cast<_MovingBox*>(other);
    if (box && net_slave) send_contact_record(*box, *this, record, dt);
}

_MovingBox* _MovingBox::addressed(int16_t record_id, const uint8_t* bytes, size_t size) {
    if (record_id != net_id_base() || !bytes || size < 4) return nullptr;
    int32_t id;
    std::memcpy(&id, bytes, 4);  // little-endian, as the stations run
    return box_by_id(id);
}

int _MovingBox::dispatch_net_message(int16_t record_id, const uint8_t* bytes, size_t size) {
    _MovingBox* box = addressed(record_id, bytes, size);
    if (!box) return 0;
    box->receive_net_message(bytes, size);
    return 1;
}

void _MovingBox::receive_net_message(const uint8_t* bytes, size_t size) {
    // Another station's record: one that does not fit is dropped, never fatal.
    box_message::Message m;
    if (!box_message::read(bytes, size, m)) {
        warn_log_count("_MovingBox: dropped a box record too short for its type", int64_t(size));
        return;
    }
    if (m.net_id != netID) {
        warn_log("_MovingBox::receiveNetMessage():receivednetid!=netID", uint32_t(m.net_id));
        return;
    }
    // A contact goes to the station that owns the box, a notice to the stations that copy it; each
    // has its own length. Anything else is another station's mistake.
    const bool contact = m.type == box_message::kContact;
    if ((contact || m.type == box_message::kTouched || m.type == box_message::kResting) &&
        (size != (contact ? box_message::kContactBytes : box_message::kHeaderBytes) || (net_slave != 0) == contact)) {
        warn_log("_MovingBox: dropped a box record of a wrong length or for a box of the wrong side", uint32_t(m.type));
        return;
    }
    switch (m.type) {
    case box_message::kContact: {
        _MovingBox* other = box_by_id(m.other_id);
        if (!other || other == this) return;
        if (!finite(m.matrix) || !finite(m.velocity) || !finite(m.angular_velocity) || !std::isfinite(m.factor) ||
            !finite(m.contact.contact_point) || !finite(m.contact.contact_normal))
            return;
        // The factor is a frame step: no more than the longest frame.
        const float factor = std::clamp(m.factor, 0.0f, 0.25f);
        // The contact as the sender saw it: this box where it stood there, the impulse, and the wake.
        const vrCollision record = from_message(m.contact);
        state_matrix = m.matrix;
        set_velocity(m.velocity);
        set_angular_velocity(m.angular_velocity);
        T_Matrix unused;
        perform_item_collision(*other, record, *this, unused);
        step_translation = velocity * factor;
        step_rotation = angular_velocity * factor;
        wake_by_impact(record, other, factor);
        return;
    }
    case box_message::kTouched:
    case box_message::kResting:
        if (task_running == 0) {
            task_running = 1;
            post(1);
        }
        return;
    default:
        warn_log("_MovingBox::receiveNetMessage(): dropped a record of unknown type", uint32_t(m.type));
    }
}
