// A truck make's scene model: body, crumpling damage keys, wheels, hit node, lamps and their
// keys and reflectors, glow, test, flame and shadow keys, and the spaces that place them.
#include "tools/worldgen/trucks/truck_model.h"

#include <algorithm>
#include <cmath>

#include "tools/worldgen/formats/random.h"
#include "tools/worldgen/routes/route.h"
#include "tools/worldgen/trucks/truck_parts.h"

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
    return case_block(name, bounds_of({part.corners.begin(), part.corners.end()}), 0, cases);
}

}  // namespace

std::vector<Block> truck_model_blocks(const TruckModel& truck) {
    const TruckFigures& f = truck.figures;
    const TruckNodeNames& n = truck.names;
    const TruckStyle st = truck_style(truck);
    const int paint = st.paint, cargo = material_index("truck_cargo"), metal = material_index("metal");
    const int chassis = material_index("truck_chassis"), lamp = material_index("truck_lamp");
    const int tail = material_index("truck_tail"), glass = material_index("truck_glass");
    const double hw = f.half_width, r = f.wheel_radius, cx = hw - 0.06;
    const Vec3 wf = f.wheel_centre[1];

    // The damage keys: three parts each, "Damage<key>Key", "...Key1" and "...Key2", in the keys' order.
    const std::vector<DentedPart> dented = damage_parts(f, st, chassis, lamp, tail, glass);
    std::vector<Block> damage;
    Random random(std::hash<std::string>{}(n.car_node));
    for (size_t k = 0; k < std::size(kDamageKeys); ++k)
        for (int j = 0; j < 3; ++j) {
            const std::string name = std::string("Damage") + kDamageKeys[k].name + "Key" + (j == 0 ? "" : std::to_string(j));
            damage.push_back(damage_node(name, dented[k * 3 + static_cast<size_t>(j)], kDamageKeys[k].stages, random.next_u64()));
        }
    // The parts lying on top of a body piece go inside it, drawn after it: seen from above nothing
    // of the piece can come over them. The visor, the windscreen's rail and the fairing or hatch on
    // the cab's roof (sorted among themselves), the marker bar on a box's or tarpaulin's top.
    const bool bar_on_top = st.load == TruckLoad::box || st.load == TruckLoad::tarpaulin;
    std::vector<bool> on_top(damage.size(), false);
    on_top[2] = on_top[4] = on_top[5] = true;
    on_top[26] = bar_on_top;

    // The body's pieces, each convex, stacked within a node from the lowest up: a camera above the
    // plane between two stacked pieces never sees the lower over the upper. Windows, stripes and
    // lamps are single faces just outside the faces they lie on, drawn last.
    // The apron under the cab's or the bonnet's front, ahead of the front wheels, with the head
    // lamps: a piece of its own, sorted with the wheels behind it; its back slopes up to the front,
    // so that no top of it under the cab is drawn over the cab when it comes after.
    Mesh apron, front_decals;
    const double apron_back = wf.y + r + 0.14;
    const Hex apron_hex = tapered_hex({-cx, apron_back, f.lamps[0].z - 0.14}, {cx, f.front, st.cab_floor}, 0,
                                      f.front - apron_back - 0.02, 0);
    hex_mesh(apron, apron_hex, {paint, paint, chassis, paint, chassis, chassis});
    for (int i = 0; i < 2; ++i) {
        const Vec3 c = f.lamps[static_cast<size_t>(i)];
        face_decal(front_decals, box_hex({c.x - 0.18, f.front - 0.1, c.z - 0.1}, {c.x + 0.18, f.front, c.z + 0.1}), 3, 0, 1,
                   0, 1, lamp);
    }
    // The cab: below the belt line and above it, leaning in to the roof, the windscreen leaning back.
    Mesh cab_lower, cab_upper, cab_decals;
    const double lean = st.bonnet ? 0.18 : 0.28;
    hex_mesh(cab_lower, box_hex({-cx, f.cab_back, st.cab_floor}, {cx, st.cab_front, st.belt}),
             {paint, paint, paint, paint, paint, chassis});
    const Hex upper = tapered_hex({-cx, f.cab_back, st.belt}, {cx, st.cab_front, st.roof}, lean, 0, 0.05);
    hex_mesh(cab_upper, upper, all_sides(paint));
    face_decal(cab_decals, upper, 3, 0.05, 0.95, 0.1, 0.9, glass);
    const double window = st.bonnet ? 0.75 : 0.45;
    face_decal(cab_decals, upper, 0, 0.04, window, 0.14, 0.86, glass);
    face_decal(cab_decals, upper, 1, 1 - window, 0.96, 0.14, 0.86, glass);
    for (int side = 0; side < 2; ++side) face_decal(cab_decals, upper, side, 0.0, 1.0, 0.0, 0.07, st.accent);
    face_decal(cab_decals, upper, 2, 0.2, 0.8, 0.35, 0.8, glass);

    std::vector<Block> cab_over;
    std::vector<Vec3> cab_over_corners;
    for (size_t i = 0; i < damage.size(); ++i)
        if (on_top[i] && i != 26) {
            cab_over.push_back(damage[i]);
            cab_over_corners.insert(cab_over_corners.end(), dented[i].corners.begin(), dented[i].corners.end());
        }
    std::vector<Block> parts;
    {
        // The parts on top are inside the cab's sphere: a layer of their corners without faces.
        Mesh reach;
        reach.positions = cab_over_corners;
        const std::vector<const Mesh*> layers = {&cab_lower, &cab_upper, &cab_decals, &reach};
        parts.push_back(static_object_block(n.car_node + "_body", layers, "", {sort_block("", bounds_of(cab_over_corners), cab_over)}));
    }
    // A bonnet ahead of the cab, its nose rounded off.
    Mesh bonnet;
    if (st.bonnet) {
        hex_mesh(bonnet, tapered_hex({-hw + 0.2, st.cab_front, st.cab_floor}, {hw - 0.2, f.front - 0.06, st.nose_top}, 0.22, 0, 0.08),
                 all_sides(paint));
        parts.push_back(static_object_block(n.car_node + "_bonnet", {&bonnet}));
    }
    parts.push_back(static_object_block(n.car_node + "_apron", {&apron, &front_decals}));

    // The chassis rails under it all.
    Mesh frame;
    box_mesh(frame, {-0.5, f.back + 0.34, 0.62}, {0.5, wf.y + r + 0.1, 0.95}, all_sides(chassis));
    parts.push_back(static_object_block(n.car_node + "_frame", {&frame}));

    // The cross member at the back with the tail lamps, sorted with the wheels ahead of it, its
    // front sloping up to the load's back end. Then the load: the box, or the bed with its
    // tarpaulin, tank or crates.
    Mesh member, rear_decals, bed, load, straps, load_upper, load_decals;
    const Hex member_hex = tapered_hex({-hw + 0.05, f.back + 0.02, 0.62}, {hw - 0.05, f.back + 0.32, st.load_floor}, 0.28, 0, 0);
    hex_mesh(member, member_hex, all_sides(chassis));
    for (int i = 2; i < 6; ++i) {
        const Vec3 c = f.lamps[static_cast<size_t>(i)];
        const double z0 = std::max(c.z - 0.07, 0.64), z1 = std::min(c.z + 0.07, st.load_floor - 0.02);
        if (z1 > z0)
            face_decal(rear_decals, box_hex({c.x - 0.12, f.back + 0.02, z0}, {c.x + 0.12, f.back + 0.1, z1}), 2, 0, 1, 0, 1, tail);
    }
    parts.push_back(static_object_block(n.car_node + "_rear", {&member, &rear_decals}));
    const double load_back = f.back + 0.04, load_front = f.cab_back - 0.15;
    if (st.load == TruckLoad::box) {
        hex_mesh(bed, box_hex({-hw + 0.03, load_back, st.load_floor}, {hw - 0.03, load_front, f.box_top}),
                 {cargo, cargo, cargo, chassis, metal, chassis});
    } else {
        hex_mesh(bed, box_hex({-hw + 0.03, load_back, st.load_floor}, {hw - 0.03, load_front, st.bed_top}), all_sides(chassis));
    }
    if (st.load == TruckLoad::tarpaulin) {
        const Hex tarp = tapered_hex({-hw + 0.05, load_back + 0.02, st.bed_top}, {hw - 0.05, load_front - 0.02, f.box_top}, 0.04, 0.04, 0.1);
        hex_mesh(load, tarp, all_sides(st.load_paint));
        for (int side = 0; side < 2; ++side)
            for (double u : {0.2, 0.4, 0.6, 0.8}) face_decal(load_decals, tarp, side, u - 0.006, u + 0.006, 0, 1, chassis);
    } else if (st.load == TruckLoad::tank) {
        // An octagonal barrel lying on the bed, a flat face down.
        const double apothem = std::min(hw - 0.1, (f.box_top - 0.1 - st.bed_top) / 2), radius = apothem / std::cos(kPi / 8);
        const double zc = st.bed_top + apothem, y0 = load_back + 0.2, y1 = load_front - 0.3;
        std::vector<Vec3> ring;
        for (int k = 0; k < 8; ++k) {
            const double a = kPi / 8 + k * kPi / 4;
            ring.push_back({radius * std::cos(a), 0, zc + radius * std::sin(a)});
        }
        std::vector<Vec3> back_cap, front_cap;
        std::vector<TexCoord> cap_uv;
        for (int k = 0; k < 8; ++k) {
            const Vec3 a = ring[static_cast<size_t>(k)], b = ring[static_cast<size_t>((k + 1) % 8)];
            load.polygon({a + Vec3{0, y1, 0}, b + Vec3{0, y1, 0}, b + Vec3{0, y0, 0}, a + Vec3{0, y0, 0}},
                         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, st.load_paint);
            back_cap.push_back(a + Vec3{0, y0, 0});
            front_cap.push_back(ring[static_cast<size_t>(7 - k)] + Vec3{0, y1, 0});
            cap_uv.push_back({0.5, 0.5});
        }
        load.polygon(back_cap, cap_uv, st.load_paint);
        load.polygon(front_cap, cap_uv, st.load_paint);
    } else if (st.load == TruckLoad::crates) {
        const double y0 = load_back + 0.2, y1 = load_front - 0.35;
        const Hex low = box_hex({-hw + 0.15, y0, st.bed_top}, {hw - 0.15, y1, st.bed_top + 1.05});
        const Hex high = box_hex({-hw + 0.35, y0 + 0.3, st.bed_top + 1.05}, {hw - 0.35, y0 + 0.3 + 0.5 * (y1 - y0), st.bed_top + 1.7});
        hex_mesh(load, low, all_sides(st.load_paint));
        hex_mesh(load_upper, high, all_sides(st.load_paint));
        // Straps over the lower crates, on both sides and across the top behind the upper ones
        // (drawn before the upper crates, which come over them where they stand in front).
        for (double at : {0.72, 0.92}) {
            face_decal(straps, low, 0, 1 - at - 0.01, 1 - at + 0.01, 0, 1, chassis);
            face_decal(straps, low, 1, at - 0.01, at + 0.01, 0, 1, chassis);
            face_decal(straps, low, 4, 0, 1, at - 0.01, at + 0.01, chassis);
        }
    }
    {
        std::vector<Block> over;
        Mesh reach;
        if (bar_on_top) {
            over.push_back(damage[26]);
            reach.positions.assign(dented[26].corners.begin(), dented[26].corners.end());
        }
        parts.push_back(static_object_block(n.car_node + "_load", {&bed, &load, &straps, &load_upper, &load_decals, &reach},
                                            "", over));
    }
    // The damage parts that stand beside the pieces are sorted with them.
    for (size_t i = 0; i < damage.size(); ++i)
        if (!on_top[i]) parts.push_back(damage[i]);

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
    const double marker_y = st.cab_front - lean - 0.15;
    const Vec3 marker_at[4] = {{-cx, marker_y, st.roof - 0.1}, {cx, marker_y, st.roof - 0.1},
                               {-hw, f.back, st.post_top - 0.1}, {hw, f.back, st.post_top - 0.1}};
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
    for (const Mesh* m : {&frame, &apron, &member, &cab_upper, &bed, &load, &load_upper, &bonnet}) all_parts.positions.insert(all_parts.positions.end(), m->positions.begin(), m->positions.end());
    // with room for the bumpers, mirrors and bars reaching out of the pieces
    all_parts.positions.push_back({-hw - 0.15, f.back - 0.15, 0.3});
    all_parts.positions.push_back({hw + 0.15, f.front + 0.2, f.box_top + 0.1});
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

    // The root's sphere is the truck's moving-box radius: it stays that of the body's outline (the
    // frame, the cab with its windscreen and the box of the first plain models), whatever the looks.
    std::vector<Vec3> outline;
    for (const Hex& h : {box_hex({-0.5, f.back + 0.1, 0.6}, {0.5, f.front - 0.3, 0.95}),
                         box_hex({-hw + 0.08, f.cab_back, 0.95}, {hw - 0.08, f.front - 0.12, f.cab_top}),
                         box_hex({-hw + 0.2, f.front - 0.14, 1.95}, {hw - 0.2, f.front - 0.1, f.cab_top - 0.2}),
                         box_hex({-hw + 0.03, f.back + 0.08, 1.0}, {hw - 0.03, f.cab_back - 0.15, f.box_top})})
        outline.insert(outline.end(), h.begin(), h.end());
    std::vector<Block> blocks;
    blocks.push_back(static_group_block(n.car_node, bounds_of(outline), "", root));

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
