// The truck object's construction and destruction, the vehicle list, the set-up from the model's
// technical data, its inertia, the load set-up and the handling presets of the installed equipment.
#include "vehicle/vehicle.h"

#include <algorithm>
#include <cmath>

#include "collision/contact_queries.h"
#include "engine/diagnostics.h"
#include "engine/name_registry.h"
#include "physics/car_v.h"
#include "physics/sim_time.h"
#include "physics/tech_data.h"
#include "scene/node.h"
#include "scene/scene_services.h"
#include "scene/world_part.h"
#include "vehicle/thrown_dirt.h"
#include "vehicle/vehicle_nodes.h"
#include "vehicle/vehicle_seams.h"

using namespace carm;

namespace {
// Head of the linked list of trucks. list_head() gives out its address, so a link can replace the
// head itself when the first truck comes or goes.
SelfListItem* g_first_vehicle = nullptr;

// The bound row of a model; a model the technical data does not have is fatal.
const VehicleNodeRow& row_of(int model) {
    // The index counts from 0 while the message counts from 1, so index 2 is reported as model 3.
    // The range tests stand before the row lookup, so a bad index never reaches the table.
    if (model < 0 || model >= tech_model_count || model >= 10 || !vehicle_rows[model].bound)
        FatalErrorf("_Vehicle: truck model %d is not loaded", model + 1);
    return vehicle_rows[model];
}
const char* root_name(int model) { return row_of(model).root->name(); }
float root_radius(int model) { return row_of(model).root->sphere.radius; }
}  // namespace

_Vehicle* _Vehicle::first() { return vehicle_of(g_first_vehicle); }

SelfListItem** _Vehicle::list_head() { return &g_first_vehicle; }

// The common part of construction, to which the other constructors delegate. techIndex must be set
// here because setup_model() and set_load() look up the model's row and technical data through it.
_Vehicle::_Vehicle(const char* name, bool received_copy, const T_Matrix& start, vrNode* space, int model)
    : _MovingBox(name, received_copy, start, space, root_radius(model), carv_tech[model].rubber_collision_coeff,
                 carv_tech[model].slide_collision_coeff) {
    techIndex = model;
    priority = 100;
    const VehicleNodeRow& nodes = row_of(model);
    called = nodes.root;
    setup.start_pose = start;
    setup.start_space = space;
    hold.init(model);
    init_dashboard();
}

// Wraps an existing physics car: pose, room and model are taken from it, and the truck owns it
// from here on, since the destructor deletes it. controlMode is set after setup_model(), which
// puts it back to 0, and set_load() comes last because it builds on the ownMass that setup_model()
// records.
_Vehicle::_Vehicle(_Car_V* physics, int mask_set)
    : _Vehicle(root_name(physics->tech_index), false, physics->body_matrix, physics->space_node, physics->tech_index) {
    carv = physics;
    carv->owner_object = this;
    setup_model(mask_set);
    setup_sender();
    controlMode = 1;
    set_load(0, zero());
}

// A truck placed without a physics car. The order of steps is the same as above, and set_load()
// leaves out the wheel points while carv is null.
_Vehicle::_Vehicle(vrNode* space, const T_Matrix& start, int model, int mask_set)
    : _Vehicle(root_name(model), false, start, space, model) {
    setup_model(mask_set);
    setup_sender();
    controlMode = 3;
    set_load(0, zero());
}

// Makes the local copy of another station's truck. Returns null when the next priority would reach
// BEGIN_PRIOR, so the caller must be ready for no truck. No load is set here, so building a copy
// sends no pose through set_load().
_Vehicle* _Vehicle::make_received(int model, vrNode* space, const T_Matrix& start, int slot) {
    if (Moving_Priority() + 1 >= BEGIN_PRIOR) {
        warn_log_count("_Vehicle: refused a received truck past the priority limit", Moving_Priority());
        return nullptr;
    }
    auto* v = new _Vehicle(root_name(model), true, start, space, model);
    v->register_net_vars();
    v->net_slave = slot;
    v->setup_model(0);
    v->controlMode = 0;
    return v;
}

_Vehicle::~_Vehicle() {
    for (int i = 0; i < 4; ++i) remove_dirt(i);
    delete carv;
    carv = nullptr;
    // The truck leaves the vehicle list as its link goes, after this.
}

// A part counts as held while the start room or one of the physics car's four remembered rooms
// lies in it, even if the truck itself now stands elsewhere.
bool _Vehicle::holds_part(const vrModule* part) const {
    if (_MovingBox::holds_part(part) || node_in_part(setup.start_space, part)) return true;
    if (const _Car_V* car = carv)
        for (const vrNode* room : {car->space_node, car->space_node_start, car->space_node_prev, car->saved_space_node})
            if (node_in_part(room, part)) return true;
    return false;
}

// Brings the truck to its model's unladen state. The steps depend on each other: the node and body
// matrices come before the points are transformed, and points and planes both exist before the
// points are marked on the planes.
void _Vehicle::setup_model(int mask_set) {
    const VehicleNodeRow& nodes = row_of(techIndex);
    const Carv_Tech& tech = carv_tech[techIndex];
    runMode = 0;
    state = 2;
    box_word = 2;
    init_motion(tech.mass, tech.I);
    node_to_body = nodes.body_matrix_inv;
    body_to_node = nodes.body_matrix;
    makeVehI();
    for (int w = 0; w < 4; ++w) {
        wheelMatrices[w] = identity();
        wheelSpaces[w] = nodes.wheel_spaces[w];
        suspTravel[w] = tech.hmax[w] - tech.hmin[w];
        setup.settled[w] = 0;
    }
    cockpitView = 0;
    box_mode = MOVE_BOX_AS_BOX;
    try_set_box = 0;
    controlMode = 0;
    set_case_child(nodes.collision_key, 1);
    hitFlagsObject = nullptr;
    for (int k = 0; k < 9; ++k) {
        damageKeys[k] = Deformation{};
        // The sent copy starts equal to the fresh stages, so the two do not differ before any
        // damage.
        damageKeySentStages[k] = damageKeys[k].stage;
    }
    damageKeysResend = 0;
    explosionTrigger = 0;
    // The driver's eye: turned by the view angle, moved to the eye point, then into body space.
    T_Matrix rx;
    T_Matrix::rotation_x(rx, tech.tangViewer);
    viewMatrix = rx * translation(tech.OV) * nodes.body_matrix_inv;

    col_count[0] = col_count[1] = 0;
    col_active = 1;
    plane_count = 0;
    transform_model_points();
    // Inverted start values let the first point set both ends. With no points they stay inverted,
    // which is why the width at the end is used only when col_count[1] is not zero.
    float xmin = 1e9f, xmax = -1e9f;
    for (int i = 0; i < col_count[1]; ++i) {
        xmin = std::min(xmin, col_points[1][i].x);
        xmax = std::max(xmax, col_points[1][i].x);
    }
    contactReference = refFront;
    collisionPointSide = 1;
    // The hull's planes, moved from model space into body space.
    const T_Vector c = row(nodes.body_matrix, 3);
    // The count is cut to kPoints, the limit used for the truck's planes, whatever the technical
    // data asks for.
    plane_count = std::min(tech.collision_plane_count, int32_t(kPoints));
    min_extent = 10000.0f;
    for (int k = 0; k < plane_count; ++k) {
        T_Plane p = tech.collision_planes[k];
        // Moving the origin to c changes a plane's d by n·c and leaves its normal alone. With
        // normal (0,1,0), d = -2 and c = (0,0.5,0), the plane y = 2 becomes y = 1.5, so d = -1.5.
        p.d += dot(p.normal(), c);
        set_plane(k, p);
        planes_a[k] = planes[k];
        // For unit normals this is the distance from the body origin to the nearest hull plane;
        // with no planes it stays at 10000.
        min_extent = std::min(min_extent, std::fabs(p.d));
    }
    mark_points_on_planes();

    flameCount = 9;
    flameNode = static_cast<vrNode*>(findObject(nodes.root, "Flame"));
    switchFlame = static_cast<vrNode*>(findObject(nodes.root, "SwitchFlame"));
    flameSpace = static_cast<vrNode*>(findObject(nodes.root, "FlameSpace"));
    smokeMask = vapourMask = nullptr;
    // Any set other than 1 or 2 leaves both masks null; received trucks pass 0.
    if (mask_set == 1) vapourMask = findMask("msk\\vapor154.msk"), smokeMask = findMask("msk\\smoke154.msk");
    if (mask_set == 2) vapourMask = findMask("m16\\vapor154.msk"), smokeMask = findMask("m16\\smoke154.msk");
    smokeTime = vapourTime = car_absolute_time();
    smokeKeys = 0;
    // A model without the switch node, or with a count that is not positive, gets 0 keys.
    if (switchFlame) smokeKeys = switchFlame->listCount() > 0 ? switchFlame->listCount() : 0;
    setup_settle_point();
    bind_damage_keys();
    seatRange = 0.3f;
    seatPosition = 0;
    // Keeps the unladen mass apart from mass, so that set_load() starts from it each time and
    // loads do not pile up.
    ownMass = mass;
    impactEvents = ImpactEvents{};
    dash.tachoScale = tech.tach_with_max_power / 60.0f;
    netVars = _NetVehIn{};
    for (int w = 0; w < 4; ++w) netVars.wheelB[w] = axis_z();
    cabSway[0] = cabSway[1] = 0;
    netVars.detailByte = uint8_t(box_mode);
    netVars.smokeByte = 1;
    get_state();
    // The box's half-widths, after the state record took the radius for all three: they are the
    // margins the box keeps from a contact plane, and its detail-2 sphere's radii. The truck's
    // radius there would hold it metres above the ground.
    ms.extent[0] = 0.5f;
    ms.extent[1] = ms.extent[2] = col_count[1] ? (xmax - xmin) * 0.5f : 0.5f;
}

// Works from the unchanged model-space data each time, so it can be run again after node_to_body
// changes without adding up earlier shifts. The front reference is the midpoint of wheels 0 and 1,
// the rear one that of wheels 2 and 3, both with x forced to 0 to lie on the model's centre line.
void _Vehicle::transform_model_points() {
    const VehicleNodeRow& nodes = row_of(techIndex);
    const Carv_Tech& tech = carv_tech[techIndex];
    col_count[0] = col_count[1] = 0;
    for (int i = 0; i < tech.corner_mark_w_count; ++i) add_col_point(0, point_through(node_to_body, tech.corner_marks_w[i]));
    for (int i = 0; i < tech.corner_mark_count; ++i) add_col_point(1, point_through(node_to_body, tech.corner_marks[i]));
    collision_center = collision_offset = point_through(node_to_body, nodes.centre);
    const T_Vector w0 = row(nodes.wheel_matrices[0], 3), w1 = row(nodes.wheel_matrices[1], 3);
    const T_Vector w2 = row(nodes.wheel_matrices[2], 3), w3 = row(nodes.wheel_matrices[3], 3);
    refFrontModel = T_Vector(0, (w0.y + w1.y) * 0.5f, (w0.z + w1.z) * 0.5f);
    refRearModel = T_Vector(0, (w2.y + w3.y) * 0.5f, (w2.z + w3.z) * 0.5f);
    refFront = point_through(node_to_body, refFrontModel);
    refRear = point_through(node_to_body, refRearModel);
}

// A block number is used up even when no network seam is installed. The last argument is true for
// this station's own truck and false for a received copy.
void _Vehicle::register_net_vars() {
    netVars.blockId = block_count++;
    if (MovingBoxNet& net = moving_box_net(); net.register_block)
        net.register_block(*this, int16_t(netVars.blockId), netVars.block, NETVAR_SIZE, !received);
}

void _Vehicle::setup_sender() {
    register_net_vars();
    creationTime = car_absolute_time();
    hitFlagsObject = static_cast<vrNode*>(findObject(nullptr, "hit_flags_object"));
}

// Treats the truck as a solid box spanned by its corner marks, with a height that grows with the
// load. It reads mass, so mass must be up to date before the call. Without corner marks the spans
// are negative and end in the fatal error.
void _Vehicle::makeVehI() {
    const Carv_Tech& tech = carv_tech[techIndex];
    T_Vector lo(10000, 10000, 10000), hi(-10000, -10000, -10000);
    for (int i = 0; i < tech.corner_mark_count; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], tech.corner_marks[i][a]);
            hi[a] = std::max(hi[a], tech.corner_marks[i][a]);
        }
    const float x = hi.x - lo.x, y = hi.y - lo.y, z = hi.z - lo.z;
    if (x < 1 || y < 1 || z < 1) FatalError("_Vehicle::makeVehI():x<1||y<1||z<1");
    // A hold without room (no height, area or mass capacity) counts as empty.
    float h = 1.0f;
    if (hold.has_room()) {
        const float L = hold.volume_capacity;
        // The height runs from 1 for an empty hold to z when both volume and mass are full. With z
        // = 3 and both half used it is 2 * 0.25 + 1 = 1.5. The volume share is capped at 1.
        h = (z - 1.0f) * ((std::min(hold.loaded_volume, L) / L) * hold.loaded_mass / hold.mass_capacity) + 1.0f;
    }
    const float m = mass;
    // The box formula m/12 * (a² + b²) for each axis, then halved for x and quartered for z. With
    // m = 12, x = 2, y = 6 and h = 1 this gives 18.5, 5 and 10.
    inertia = T_Vector(((y * y + h * h) * m / 12) * 0.5f, (h * h + x * x) * m / 12, ((y * y + x * x) * m / 12) * 0.5f * 0.5f);
    ms.inertia = inertia;
    ms.mass = mass;
}

// Sets the whole load, replacing the earlier one: m is its mass and p its centre in model space.
// The new centre of mass is the weighted mean: 8000 at height 1 and 2000 at height 3 give 1.4.
void _Vehicle::set_load(float m, const T_Vector& p) {
    const VehicleNodeRow& nodes = row_of(techIndex);
    const float M = ownMass + m;
    // Written as a negated test so that a NaN mass is turned away too, before the division by M.
    if (!(M > 0)) return;
    const T_Vector g0 = row(nodes.body_matrix, 3);
    const T_Vector g = (g0 * ownMass + p * m) / M;
    const T_Vector d = g - g0;
    mass = M;
    makeVehI();
    body_to_node = translation(g);
    node_to_body = translation(-g);
    transform_model_points();
    // contactReference is a copy, so it has to be taken again after the points were rebuilt.
    contactReference = collisionPointSide ? refFront : refRear;
    if (carv) carv->place_wheel_points(M, body_to_node, inertia);
    // The truck stays where it stood: its body origin moves by d.
    const T_Vector q_world = point_through(matrix, d);
    vrNode* room = room_holding(q_world);
    T_Matrix placed = matrix;
    row(placed, 3) = q_world;
    // When no room holds the new origin, the truck keeps the room it was in.
    place_at(room ? room : item_space, placed);
    if (vehicle_send().send_pose) vehicle_send().send_pose(*this);
}

// Each setting is written for both the fitted and the missing case, so calling this again after
// equipment is removed restores the plain values. Without a physics car nothing changes, the
// hold's fragility included.
void _Vehicle::apply_equipment(_Car_V* P) {
    if (!P) return;
    const VehicleEquipment& e = setup.equipment;
    P->input.abs = P->input.traction_assist = P->input.steer_assist = e.non_skid;
    P->engine_factor = e.forced_engine ? 1.25f : 1.0f;
    P->input.tyre_life = e.super_tyres ? 7000.0f : 4000.0f;
    P->input.tyre_grip_worn = e.super_tyres ? 0.7f : 0.4f;
    P->input.brake_fade_work = e.ventilated_brakes ? 4000.0f : 2000.0f;
    P->input.brake_fade_min = e.ventilated_brakes ? 0.5f : 0.1f;
    hold.fragility = e.air_suspension ? 0.001f : 0.01f;
}

void _Vehicle::clear_hold() {
    if (!hold.body_fitted) return;
    hold.clear();
    set_load(0, zero());
}

// The old body and its cargo are cleared first; then the empty new body counts as a load at its
// own centre.
void _Vehicle::set_cargo_body(float body_mass, float height, float area) {
    clear_hold();
    hold.set_body(body_mass, height, area);
    set_load(body_mass, hold.body_centre());
}

void _Vehicle::init_hold_from_truck() {
    const Carv_Tech& t = carv_tech[techIndex];
    set_cargo_body(t.body_mass, t.body_height, t.body_square);
}

// Answers -2 when no cargo body is fitted, otherwise the result of the hold's fit.
int _Vehicle::load_cargo(float& cargo_mass, float& volume) {
    if (!hold.body_fitted) return -2;
    const int result = hold.fit(volume, cargo_mass);
    const float total = hold.loaded_mass + hold.body_mass;
    // set_load() expects the full load, so body and cargo are joined into one mass at their common
    // centre. A body of 1000 at height 2 with cargo of 3000 at height 3 gives 4000 at 2.75.
    if (total > 0)
        set_load(total, (hold.body_centre() * hold.body_mass + hold.cargo_centre() * hold.loaded_mass) / total);
    else
        set_load(0, zero());
    return result;
}

// Moves a fifth of seatRange per call. With a range of 0.3 that is 0.06, so five calls from the
// middle reach the front stop. Without the adjustable seat the position stays and message 14 is
// posted.
void _Vehicle::seat_forward() {
    if (!setup.equipment.seat) {
        if (vehicle_send().post_message) vehicle_send().post_message(14);
        return;
    }
    seatPosition = std::min(seatPosition + 0.2f * seatRange, seatRange);
}

void _Vehicle::seat_back() {
    if (!setup.equipment.seat) {
        if (vehicle_send().post_message) vehicle_send().post_message(14);
        return;
    }
    // The rear stop is -seatRange, so the full way from front to back takes ten calls.
    seatPosition = std::max(seatPosition - 0.2f * seatRange, -seatRange);
}
