// A truck make's scene model: body, crumpling damage keys, wheels, hit node, lamps and their
// keys and reflectors, glow, test, flame and shadow keys, and the spaces that place them.
#include "tools/worldgen/truck_model.h"

#include <cmath>

#include "tools/worldgen/random.h"
#include "tools/worldgen/route.h"
#include "tools/worldgen/truck_parts.h"

namespace worldgen {

namespace {

// A wheel around the local origin, its axle along x: two discs and the tread.
Mesh wheel(double radius, double width) {
    Mesh m;
    const int sides = 14;
    const int disc = material_index("truck_wheel"), tread = material_index("truck_tread");
    const double hx = width / 2;
    std::vector<Vec3> outer, inner;
    std::vector<TexCoord> uv_out, uv_in;
    for (int k = 0; k < sides; ++k) {
        const double a = 2 * kPi * k / sides;
        outer.push_back({hx, radius * std::cos(a), radius * std::sin(a)});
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

// A case node whose case 0 shows nothing and case 1 a small box of `material` round `at`.
Block lamp_key(const std::string& name, Vec3 at, Vec3 half, int material, bool glowing = true) {
    Mesh lit;
    box_mesh(lit, at - half, at + half, all_sides(material));
    if (glowing)
        for (MeshFace& f : lit.faces) f.brightness = 1.0f;
    return case_block(name, {at, length(half) + 0.1}, 0, {{}, {static_object_block("", {&lit})}});
}

// A reflector: the glint sprite of a lamp, placed by the truck where the lamp stands.
Block reflector(const std::string& name, Vec3 at) {
    Block b = block_start(name, b3d::kSprite);
    put_sphere(b.bytes, {at, 0.3});
    b.bytes.u32(1 | (4u << 1));  // projected; anchored at the picture's centre
    put_vec(b.bytes, at);
    b.bytes.i32(material_index("flare"));
    return b;
}

// One of the nine damage keys' three nodes: case s shows the part crumpled s stages deep.
Block damage_node(const std::string& name, const DentedPart& part, int stages, uint64_t seed) {
    std::vector<std::vector<Block>> cases;
    for (int s = 0; s <= stages; ++s) {
        Mesh m;
        dented_box(m, part, static_cast<double>(s) / stages, seed);
        cases.push_back({static_object_block("", {&m})});
    }
    return case_block(name, bounds_of({part.lo, part.hi}), 0, cases);
}

}  // namespace

std::vector<Block> truck_model_blocks(const TruckModel& truck) {
    const TruckFigures& f = truck.figures;
    const TruckNodeNames& n = truck.names;
    const int paint = material_index("paint_" + n.car_node), cargo = material_index("truck_cargo");
    const int chassis = material_index("truck_chassis"), lamp = material_index("truck_lamp");
    const int tail = material_index("truck_tail"), glass = material_index("truck_glass");
    const double hw = f.half_width;

    // The body that never crumples: chassis rails, the cab's core with its windscreen, the box.
    Mesh frame, cab, box, lamps;
    box_mesh(frame, {-0.5, f.back + 0.1, 0.6}, {0.5, f.front - 0.3, 0.95}, all_sides(chassis));
    box_mesh(cab, {-hw + 0.08, f.cab_back, 0.95}, {hw - 0.08, f.front - 0.12, f.cab_top},
             {paint, paint, chassis, paint, paint, chassis});
    box_mesh(cab, {-hw + 0.2, f.front - 0.14, 1.95}, {hw - 0.2, f.front - 0.1, f.cab_top - 0.2}, all_sides(glass));
    box_mesh(box, {-hw + 0.03, f.back + 0.08, 1.0}, {hw - 0.03, f.cab_back - 0.15, f.box_top},
             {cargo, cargo, chassis, chassis, chassis, chassis});
    for (int i = 0; i < 2; ++i) {
        const Vec3 c = f.lamps[static_cast<size_t>(i)];
        box_mesh(lamps, {c.x - 0.18, c.y - 0.04, c.z - 0.1}, {c.x + 0.18, c.y, c.z + 0.1}, all_sides(lamp));
    }
    for (int i = 2; i < 6; ++i) {
        const Vec3 c = f.lamps[static_cast<size_t>(i)];
        box_mesh(lamps, {c.x - 0.12, c.y, c.z - 0.07}, {c.x + 0.12, c.y + 0.04, c.z + 0.07}, all_sides(tail));
    }
    // The parts the truck shows go under a sort node: drawn back to front without a depth buffer,
    // the nearer ones come after the farther, so a dented panel is not painted over by the core
    // behind it, nor the body by a panel on its far side.
    std::vector<Block> parts;
    parts.push_back(static_object_block(n.car_node + "_body", {&frame, &box, &cab, &lamps}));

    // The damage keys: three parts each, "Damage<key>Key", "...Key1" and "...Key2".
    const std::vector<DentedPart> dented = damage_parts(f, paint, cargo, chassis, lamp, tail, glass);
    Random random(std::hash<std::string>{}(n.car_node));
    for (size_t k = 0; k < std::size(kDamageKeys); ++k)
        for (int j = 0; j < 3; ++j) {
            const std::string name = std::string("Damage") + kDamageKeys[k].name + "Key" + (j == 0 ? "" : std::to_string(j));
            parts.push_back(damage_node(name, dented[k * 3 + static_cast<size_t>(j)], kDamageKeys[k].stages, random.next_u64()));
        }

    // Wheels, each placed by its wheel space, with its damage key inside.
    static const char* const damage_wheels[4] = {"DamageWheelFL", "DamageWheelFR", "DamageWheelBL", "DamageWheelBR"};
    for (size_t w = 0; w < 4; ++w) {
        const Mesh m = wheel(f.wheel_radius, w < 2 ? f.front_wheel_thickness : f.rear_wheel_thickness);
        Mesh flat;  // a damaged wheel shows a torn strip of tread
        box_mesh(flat, {-0.2, -0.3, -f.wheel_radius - 0.02}, {0.2, 0.3, -f.wheel_radius + 0.06}, all_sides(chassis));
        parts.push_back(object_block(n.wheel_node[w], n.wheel_space[w], m,
                                    {case_block(damage_wheels[w], {{}, f.wheel_radius}, 0,
                                                {{}, {static_object_block("", {&flat})}})}));
    }

    // Marker lamps at the cab's and the box's upper corners: dark and lit.
    const Vec3 marker_at[4] = {{-hw, f.front - 0.3, f.cab_top - 0.1}, {hw, f.front - 0.3, f.cab_top - 0.1},
                               {-hw, f.back, f.box_top - 0.1}, {hw, f.back, f.box_top - 0.1}};
    for (size_t w = 0; w < 4; ++w) {
        const Vec3 c = marker_at[w], h{0.06, 0.06, 0.06};
        Mesh dark, lit;
        box_mesh(dark, c - h, c + h, all_sides(chassis));
        box_mesh(lit, c - h, c + h, all_sides(w < 2 ? lamp : tail));
        for (MeshFace& face : lit.faces) face.brightness = 1.0f;
        parts.push_back(case_block(n.marker_lamp[w], {c, 0.2}, 0,
                                  {{static_object_block("", {&dark})}, {static_object_block("", {&lit})}}));
    }

    // Glow round the head lamps at night, and the debug marker of the truck's simulation detail.
    parts.push_back(lamp_key("GlowFLKey", f.lamps[0] + Vec3{0, 0.08, 0}, {0.35, 0.02, 0.22}, material_index("light_yellow")));
    parts.push_back(lamp_key("GlowFRKey", f.lamps[1] + Vec3{0, 0.08, 0}, {0.35, 0.02, 0.22}, material_index("light_yellow")));
    {
        const Vec3 top{0, f.cab_back + 0.5, f.cab_top + 0.6};
        std::vector<std::vector<Block>> cases{{}};
        for (const char* m : {"light_red", "light_yellow", "light_green", "truck_lamp"}) {
            Mesh mark;
            box_mesh(mark, top - Vec3{0.15, 0.15, 0.15}, top + Vec3{0.15, 0.15, 0.15}, all_sides(material_index(m)));
            cases.push_back({static_object_block("", {&mark})});
        }
        parts.push_back(case_block("TestKey", {top, 0.3}, 0, cases));
    }

    // Smoke from a wrecked front: the flame group with its space and the case of its three sizes.
    {
        std::vector<std::vector<Block>> puffs;
        for (int s = 1; s <= 3; ++s) {
            Mesh puff;
            smoke_puff(puff, f.flame_place + Vec3{0, 0, 0.4 * s}, 0.4 + 0.35 * s, material_index("smoke"));
            puffs.push_back({static_object_block("", {&puff})});
        }
        const Sphere around{f.flame_place + Vec3{0, 0, 1.2}, 2.5};
        parts.push_back(static_group_block("Flame", around, "",
                                          {space_block("FlameSpace", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, f.flame_place),
                                           case_block("SwitchFlame", around, 0, puffs)}));
    }

    // The body's whole sphere, round the parts the sort node orders.
    Mesh all_parts;
    for (const Mesh* m : {&frame, &cab, &box}) all_parts.positions.insert(all_parts.positions.end(), m->positions.begin(), m->positions.end());
    std::vector<Block> root;
    root.push_back(sort_block("", all_parts.bounds(), parts));

    // Hit node with the collision key: one list per collision detail, each the body's box of faces.
    std::vector<CollisionFace> hull;
    {
        Mesh h;
        box_mesh(h, {-hw, f.back, 0.35}, {hw, f.front, f.box_top}, all_sides(0));
        for (const MeshFace& face : h.faces) {
            CollisionFace c;
            for (uint16_t i : face.indices) c.points.push_back(h.positions[i]);
            hull.push_back(c);
        }
    }
    const Sphere hull_sphere = bounds_of({{-hw, f.back, 0.35}, {hw, f.front, f.box_top}});
    std::vector<std::vector<Block>> detail_lists;
    for (int d = 0; d < 3; ++d) detail_lists.push_back({face_event_block("", 0, 0, {}, hull)});
    root.push_back(static_group_block(n.hit_node, hull_sphere, "", {case_block("CollisionKey", hull_sphere, 0, detail_lists)}));

    // The flat shadow under the truck: case 1 shows it, case 0 nothing.
    {
        Mesh shadow;
        const double z = 0.03;
        shadow.polygon({{-hw - 0.2, f.back - 0.2, z}, {hw + 0.2, f.back - 0.2, z}, {hw + 0.2, f.front + 0.2, z},
                        {-hw - 0.2, f.front + 0.2, z}},
                       {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, material_index("shadow"));
        root.push_back(case_block(n.prefix + "ShadowKey", bounds_of(shadow.positions), 0,
                                  {{}, {static_object_block("", {&shadow})}}));
    }

    // The head lamps that light the road ahead, and the one that shines from outside the cab.
    for (const std::string& name : {"lamp_" + n.car_node, "lamp_out_" + n.car_node}) {
        LampLight light;
        light.position = {0, f.front + 0.5, f.lamps[0].z + 0.2};
        light.range = 40.0;
        light.red = 1.0f, light.green = 0.95f, light.blue = 0.8f;
        root.push_back(lamp_block(name, light, false, {}));
    }

    std::vector<Block> blocks;
    blocks.push_back(static_group_block(n.car_node, all_parts.bounds(), "", root));

    // Spaces: wheels, cockpit and lamps, each at its place in the model frame, the lamp spaces
    // with their keys and reflectors. The wheels are drawn through theirs, which are relative so
    // that they place the wheels under the truck wherever its call node stands (an absolute one
    // put every make's wheels at the world's origin).
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    for (size_t w = 0; w < 4; ++w)
        blocks.push_back(space_block(n.wheel_space[w], x, y, z, f.wheel_centre[w], {}, true));
    blocks.push_back(space_block(n.cockpit_space, x, y, z, f.eye));
    const Vec3 head{0.18, 0.03, 0.1}, tail_lamp{0.12, 0.03, 0.07};
    for (size_t side = 0; side < 2; ++side) {
        const Vec3 at = f.lamps[side];
        const std::string suffix = side == 0 ? "L" : "R";
        blocks.push_back(space_block(
            n.lamp_space[side], x, y, z, at,
            {lamp_key("FFaraKey" + suffix, at, head, lamp),
             case_block("ReflFaraKey", {at, 1.0}, 0,
                        {{}, {reflector("ReflFaraF", at), reflector("ReflFaraF1", at + Vec3{0, 0.3, 0}),
                              reflector("ReflFaraF2", at + Vec3{0, 0.6, 0})}})}));
    }
    for (size_t side = 0; side < 2; ++side) {
        const Vec3 at = f.lamps[2 + side], stop = f.lamps[4 + side];
        const std::string suffix = side == 0 ? "L" : "R";
        Mesh dark, braking, tail_light;
        box_mesh(dark, stop - tail_lamp, stop + tail_lamp, all_sides(chassis));
        box_mesh(braking, stop - tail_lamp, stop + tail_lamp, all_sides(material_index("light_red")));
        box_mesh(tail_light, stop - tail_lamp, stop + tail_lamp, all_sides(tail));
        for (Mesh* m : {&braking, &tail_light})
            for (MeshFace& face : m->faces) face.brightness = 1.0f;
        blocks.push_back(space_block(
            n.lamp_space[2 + side], x, y, z, at,
            {case_block("StopFaraKey" + suffix, {stop, 0.3}, 0,
                        {{static_object_block("", {&dark})}, {static_object_block("", {&braking})},
                         {static_object_block("", {&tail_light})}}),
             lamp_key("BackFaraKey" + suffix, at, tail_lamp, material_index("truck_lamp")),
             case_block("ReflFaraKeyB", {at, 0.5}, 0, {{}, {reflector("ReflFaraBW", at)}}),
             case_block("ReflFaraKey", {at, 0.5}, 0, {{}, {reflector("ReflFaraB", at)}}),
             case_block("ReflFaraKeyBG", {stop, 0.5}, 0, {{}, {reflector("ReflFaraBG", stop)}})}));
    }
    for (Block& b : cab_blocks(truck)) blocks.push_back(std::move(b));
    return blocks;
}

}  // namespace worldgen
