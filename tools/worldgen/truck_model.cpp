// The racing truck: figures for the technical data and its scene model.
#include "tools/worldgen/truck_model.h"

#include <cmath>

#include "tools/worldgen/route.h"
#include "tools/worldgen/mesh.h"

namespace worldgen {

namespace {

// An axis-aligned box; `sides` materials for -x, +x, -y (back), +y (front), top, bottom.
void box(Mesh& m, Vec3 lo, Vec3 hi, const std::array<int, 6>& mat) {
    const Vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const std::vector<std::pair<double, double>> uv{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    m.polygon({p[3], p[0], p[4], p[7]}, uv, mat[0]);  // left, seen from the left
    m.polygon({p[1], p[2], p[6], p[5]}, uv, mat[1]);  // right
    m.polygon({p[0], p[1], p[5], p[4]}, uv, mat[2]);  // back
    m.polygon({p[2], p[3], p[7], p[6]}, uv, mat[3]);  // front
    m.polygon({p[4], p[5], p[6], p[7]}, uv, mat[4]);  // top
    m.polygon({p[3], p[2], p[1], p[0]}, uv, mat[5]);  // bottom
}

std::array<int, 6> all(int m) { return {m, m, m, m, m, m}; }

// A wheel around the local origin, its axle along x: two discs and the tread.
Mesh wheel(double radius, double width) {
    Mesh m;
    const int sides = 14;
    const int disc = material_index("truck_wheel"), tread = material_index("truck_tread");
    const double hx = width / 2;
    std::vector<Vec3> outer, inner;
    std::vector<std::pair<double, double>> uv_out, uv_in;
    for (int k = 0; k < sides; ++k) {
        const double a = 2 * kPi * k / sides;
        const double y = radius * std::cos(a), z = radius * std::sin(a);
        outer.push_back({hx, y, z});
        uv_out.push_back({0.5 + 0.5 * std::cos(a), 0.5 - 0.5 * std::sin(a)});
    }
    // +x disc faces +x when wound counter-clockwise seen from +x: y then z.
    m.polygon(outer, uv_out, disc);
    for (int k = sides; k-- > 0;) {
        const double a = 2 * kPi * k / sides;
        inner.push_back({-hx, radius * std::cos(a), radius * std::sin(a)});
        uv_in.push_back({0.5 + 0.5 * std::cos(a), 0.5 - 0.5 * std::sin(a)});
    }
    m.polygon(inner, uv_in, disc);
    for (int k = 0; k < sides; ++k) {
        const double a0 = 2 * kPi * k / sides, a1 = 2 * kPi * (k + 1) / sides;
        const Vec3 p0{-hx, radius * std::cos(a0), radius * std::sin(a0)}, p1{-hx, radius * std::cos(a1), radius * std::sin(a1)};
        const Vec3 q0{hx, p0.y, p0.z}, q1{hx, p1.y, p1.z};
        m.polygon({p0, p1, q1, q0}, {{0, k / 2.0}, {0, (k + 1) / 2.0}, {1, (k + 1) / 2.0}, {1, k / 2.0}}, tread);
    }
    return m;
}

Block switch_key(const std::string& name, Vec3 at, int lists) {
    return case_block(name, {at, 0.3}, 0, std::vector<std::vector<Block>>(static_cast<size_t>(lists)));
}

}  // namespace

TruckModel make_truck_model() {
    TruckModel t;
    TruckFigures& f = t.figures;
    for (int w = 0; w < 4; ++w) {
        const double half = 0.5 * (w < 2 ? f.front_wheel_thickness : f.rear_wheel_thickness);
        const double outward = (w % 2 == 0) ? -1.0 : 1.0;
        f.suspension_point[static_cast<size_t>(w)] = f.wheel_centre[static_cast<size_t>(w)] + Vec3{outward * half, 0, 0};
    }
    for (double x : {-1.27, 1.27})
        for (double y : {-4.1, 3.7})
            for (double z : {0.35, 3.8}) f.corner_marks.push_back({x, y, z});
    return t;
}

std::vector<Block> truck_model_blocks(const TruckModel& truck) {
    const TruckFigures& f = truck.figures;
    const TruckNodeNames& n = truck.names;
    const int cab = material_index("truck_cab"), cargo = material_index("truck_cargo");
    const int chassis = material_index("truck_chassis"), lamp = material_index("truck_lamp");
    const int tail = material_index("truck_tail"), glass = material_index("truck_glass");

    // Body: chassis rails, cab with its windscreen to the front, box body, bumper and lamps.
    Mesh frame, cab_mesh, box_mesh;
    box(frame, {-0.5, -3.9, 0.6}, {0.5, 3.4, 0.95}, all(chassis));
    box(frame, {-1.25, 3.45, 0.35}, {1.25, 3.7, 0.8}, all(chassis));  // bumper
    box(frame, {-1.2, -4.0, 0.55}, {1.2, -3.85, 0.95}, all(chassis));  // rear under-run bar
    for (const Vec3& c : f.wheel_centre)  // mudguards over the wheels
        box(frame, {c.x - 0.22, c.y - 0.62, c.z + 0.55}, {c.x + 0.22, c.y + 0.62, c.z + 0.62}, all(chassis));
    box(cab_mesh, {-1.25, 1.6, 0.95}, {1.25, 3.45, 3.4}, {cab, cab, chassis, cab, cab, chassis});
    box(cab_mesh, {-1.1, 1.75, 3.4}, {1.1, 3.1, 3.65}, all(cab));  // roof fairing
    box(cab_mesh, {-1.32, 3.0, 2.3}, {-1.25, 3.2, 2.6}, all(glass));  // mirrors
    box(cab_mesh, {1.25, 3.0, 2.3}, {1.32, 3.2, 2.6}, all(glass));
    box(box_mesh, {-1.27, -4.1, 1.0}, {1.27, 1.45, 3.8}, {cargo, cargo, chassis, chassis, chassis, chassis});
    Mesh lamps;
    for (int i = 0; i < 2; ++i) {
        const Vec3 c = f.lamps[static_cast<size_t>(i)];
        box(lamps, {c.x - 0.18, c.y - 0.02, c.z - 0.1}, {c.x + 0.18, c.y + 0.02, c.z + 0.1}, all(lamp));
    }
    for (int i = 2; i < 6; ++i) {
        const Vec3 c = f.lamps[static_cast<size_t>(i)];
        box(lamps, {c.x - 0.12, c.y - 0.02, c.z - 0.07}, {c.x + 0.12, c.y + 0.02, c.z + 0.07}, all(tail));
    }
    std::vector<Block> root_children;
    root_children.push_back(static_object_block(n.car_node + "_body", {&frame, &box_mesh, &cab_mesh, &lamps}));

    // Wheels, each placed by its wheel space, with its damage key inside.
    static const char* const damage_keys[4] = {"DamageWheelFL", "DamageWheelFR", "DamageWheelBL", "DamageWheelBR"};
    for (int w = 0; w < 4; ++w) {
        const double width = w < 2 ? f.front_wheel_thickness : f.rear_wheel_thickness;
        const Mesh m = wheel(f.wheel_radius, width);
        root_children.push_back(object_block(n.wheel_node[static_cast<size_t>(w)],
                                             n.wheel_space[static_cast<size_t>(w)], m,
                                             {switch_key(damage_keys[w], {}, 2)}));
    }

    // Hit node with the collision key: one list per collision detail, each a box of faces.
    std::vector<CollisionFace> hull;
    {
        const Vec3 lo{-1.27, -4.1, 0.35}, hi{1.27, 3.7, 3.8};
        Mesh h;
        box(h, lo, hi, all(0));
        for (const MeshFace& face : h.faces) {
            CollisionFace c;
            for (uint16_t i : face.indices) c.points.push_back(h.positions[i]);
            hull.push_back(c);
        }
    }
    std::vector<std::vector<Block>> detail_lists;
    for (int d = 0; d < 3; ++d) detail_lists.push_back({face_event_block("", 0, 0, {}, hull)});
    const Sphere hull_sphere{{0, -0.2, 2.0}, 4.6};
    root_children.push_back(static_group_block(n.hit_node, hull_sphere, "",
                                               {case_block("CollisionKey", hull_sphere, 0, detail_lists)}));

    // Marker lamps: dark and lit.
    const Vec3 marker_at[4] = {{-1.27, 3.4, 3.3}, {1.27, 3.4, 3.3}, {-1.27, -4.1, 3.7}, {1.27, -4.1, 3.7}};
    for (int w = 0; w < 4; ++w) {
        const Vec3 c = marker_at[w];
        Mesh dark, lit;
        box(dark, c - Vec3{0.06, 0.06, 0.06}, c + Vec3{0.06, 0.06, 0.06}, all(chassis));
        box(lit, c - Vec3{0.06, 0.06, 0.06}, c + Vec3{0.06, 0.06, 0.06}, all(w < 2 ? lamp : tail));
        root_children.push_back(case_block(n.marker_lamp[static_cast<size_t>(w)], {c, 0.2}, 0,
                                           {{static_object_block("", {&dark})}, {static_object_block("", {&lit})}}));
    }

    Mesh all_parts;
    for (const Mesh* m : {&frame, &cab_mesh, &box_mesh}) all_parts.positions.insert(all_parts.positions.end(), m->positions.begin(), m->positions.end());
    std::vector<Block> blocks;
    blocks.push_back(static_group_block(n.car_node, all_parts.bounds(), "", root_children));

    // Spaces: wheels, cockpit and lamps, each at its place in the model frame.
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    for (int w = 0; w < 4; ++w)
        blocks.push_back(space_block(n.wheel_space[static_cast<size_t>(w)], x, y, z, f.wheel_centre[static_cast<size_t>(w)]));
    blocks.push_back(space_block(n.cockpit_space, x, y, z, f.eye));
    blocks.push_back(space_block(n.lamp_space[0], x, y, z, f.lamps[0],
                                 {switch_key("FFaraKeyL", f.lamps[0], 2), switch_key("ReflFaraKey", f.lamps[0], 2)}));
    blocks.push_back(space_block(n.lamp_space[1], x, y, z, f.lamps[1],
                                 {switch_key("FFaraKeyR", f.lamps[1], 2), switch_key("ReflFaraKey", f.lamps[1], 2)}));
    blocks.push_back(space_block(n.lamp_space[2], x, y, z, f.lamps[2],
                                 {switch_key("StopFaraKeyL", f.lamps[4], 2), switch_key("BackFaraKeyL", f.lamps[2], 2)}));
    blocks.push_back(space_block(n.lamp_space[3], x, y, z, f.lamps[3],
                                 {switch_key("StopFaraKeyR", f.lamps[5], 2), switch_key("BackFaraKeyR", f.lamps[3], 2)}));

    // The 3D cab seen from the driver's seat: dashboard, pillars and the steering wheel on its
    // own space so that it can turn.
    Mesh dash;
    box(dash, {-1.2, 3.05, 1.45}, {1.2, 3.4, 1.95}, all(chassis));
    box(dash, {-1.22, 3.3, 1.95}, {-1.12, 3.45, 3.3}, all(cab));  // pillars
    box(dash, {1.12, 3.3, 1.95}, {1.22, 3.45, 3.3}, all(cab));
    box(dash, {-1.2, 1.7, 3.25}, {1.2, 3.45, 3.35}, all(chassis));  // headlining
    const Vec3 rim_centre = f.eye + Vec3{0, 0.55, -0.5};
    Mesh rim;
    {
        const int sides = 12;
        std::vector<Vec3> front, back;
        std::vector<std::pair<double, double>> uv;
        for (int k = 0; k < sides; ++k) {
            const double a = 2 * kPi * k / sides;
            front.push_back({0.2 * std::cos(a), 0, 0.2 * std::sin(a)});
            uv.push_back({0, 0});
        }
        back.assign(front.rbegin(), front.rend());
        rim.polygon(back, uv, chassis);
        rim.polygon(front, uv, chassis);
    }
    blocks.push_back(static_group_block(n.prefix + "Cab", bounds_of(dash.positions), "",
                                        {static_object_block("", {&dash}), object_block("", n.prefix + "RuleSpace", rim)}));
    blocks.push_back(space_block(n.prefix + "CabSpace", x, y, z, {}));
    blocks.push_back(space_block(n.prefix + "RuleSpace", x, y, z, rim_centre));
    return blocks;
}

}  // namespace worldgen
