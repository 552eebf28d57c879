// Reads [CAR] of truck.ini, the .tch technical-data file and its trash-box sections into the static tables.
#include "physics/tech_data.h"

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/diagnostics.h"
#include "engine/ini.h"
#include "engine/stream.h"
#include "physics/car_math.h"
#include "platform/file.h"
#include "platform/profile.h"

CarSettings car_settings;
Carv_Tech carv_tech[kTechModels];
_VehicleNodes vehicle_nodes[kTechModels];
_TrashBoxIni trash_box_ini[kTrashBoxes];
int32_t trash_box_count = 0;
int32_t tech_model_count = 0;

static const char kAbsent[] = "$$$.$$$";

Carv_Tech::Carv_Tech() {
    OV = carm::vec(0, 0, 0.5f);
    I = carm::vec(500, 200, 500);
    rs[0] = carm::vec(-0.6f, 1.0f, -0.2f);
    rs[1] = carm::vec(0.6f, 1.0f, -0.2f);
    rs[2] = carm::vec(-0.6f, -1.0f, -0.2f);
    rs[3] = carm::vec(0.6f, -1.0f, -0.2f);
    for (T_Plane& p : collision_planes) p.nx = p.ny = p.nz = p.d = 1.0f;
    SmokePosition = carm::vec(-1.3f, 0, -1);
    SmokeDirection = carm::vec(-1, 0, 0);
    gear_coeff[0] = -4.0f;
}

namespace {

// Copies at most size - 1 characters and ends the text.
void copy_text(char* dst, size_t size, const char* src) {
    size_t n = std::min(std::strlen(src), size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// A number too large for a float ("1e400", "1e39"), "inf" or "nan" would reach the model's
// divisions and spread through every step: such a file is refused by key.
void require_finite(const char* section, const char* key, const float* v, int n, const IniSource& from) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) FatalErrorf("%s-[%s]:\n %s must be a finite number.", from.name(), section, key);
}

// How large a key's numbers may be, by the kind of quantity they are. Each bound stands far past
// any truck's (and orders past the generated trucks'), yet short of where the model stops making
// sense of the truck: a finite but enormous value (1e30) ended the race with no word of the file,
// or left the view with nothing but sky.
namespace bound {
// Keys outside the truck's figures (truck.ini's [CAR]), and coefficients the reader puts back in
// their range whatever they are.
constexpr float kAny = FLT_MAX;
// Metres: positions in the truck's frame, its sizes, its suspension's lengths. The network block
// packs each wheel's ground point in the body's frame through the angle reduction, which ends the
// game past 1000: a mount point or a centre of mass 1000 m out reached it, so a few lengths added
// together must stay well short of that.
constexpr float kLength = 100.0f;
constexpr float kArea = kLength * kLength;  // square metres
constexpr float kMass = 1.0e6f;             // kg
constexpr float kInertia = 1.0e8f;          // kg m2
constexpr float kSpringRate = 1.0e9f;       // N/m
constexpr float kDamperRate = 1.0e8f;       // N s/m
constexpr float kTorque = 1.0e6f;           // N m
constexpr float kForce = 1.0e8f;            // N
// Gear and axle ratios, whose product ties the engine to the wheels: an axle of 1e6 behind a first
// gear of 6, or 1000 behind gears of 1000 on the least wheels, spun the wheels past the angle
// reduction's reach; 300 behind 300 did not.
constexpr float kRatio = 100.0f;
constexpr float kEngineSpeed = 1.0e5f;  // rpm
constexpr float kAngle = 360.0f;        // degrees
// A gauge's step: so many units (rpm, km/h) to so many degrees of its needle.
constexpr float kGaugeStep = 1.0e5f;
// Points of the truck itself, in its frame (x across, y forward, z up, the origin near the body's
// middle), each within a box no length bound keeps them to: 99 m out blacked the view or left it
// without the road, and ran the speedometer wild.
struct Box {
    float least[3];
    float most[3];
};
// The centre of mass must stand well within the wheels of the shortest truck: 1.2 m to a side
// tipped the truck over at the start, 10 m up rolled it, 4 m forward stood it on its nose. Nearer
// in it still went wrong: 2 m back and 1.5 m up stood the truck nose up, crawling at 1 to 2 km/h;
// 2 m forward left the driven rear wheels too light to pass 16 km/h; 1 m to a side with 1.5 m up
// or down laid it over in the first bends, and 0.5 m to a side, 1 m forward and 1 m up rolled it.
// At the corners of this box it races on its wheels, on the road, at its usual speed.
constexpr Box kCentreOfMass = {{-0.3f, -1.25f, -0.5f}, {0.3f, 1.25f, 1.0f}};
// The driver's eye: below the road the view has no road, and one 10 m ahead and up looks past it.
constexpr Box kEyePoint = {{-2.5f, -8.0f, 0.0f}, {2.5f, 8.0f, 8.0f}};
// Whole numbers. An engine's rating in horses: a positive count well past the largest trucks'.
constexpr long long kHorsePower = 10000;
// Money: far past any truck on sale, yet a few prices and a player's money together stay within
// the 32 bits the career adds and compares them in.
constexpr long long kPrice = 10000000;
}  // namespace bound

// The least that turns the wheels hard enough to take the truck from the start: an engine of
// 0 N m, an axle ratio of 0 or a lone forward gear of 1e-30 left it standing, Up held; 10 N m
// crawled at 1 km/h, a lone gear of 0.5 at 5 km/h and an axle of 0.5 at 6 km/h. At these floors, the
// rest of the truck as the generated ones are, it still drives: 27 km/h on 50 N m (the least
// generated engine has 426), 12 km/h on a lone gear of 1, 13 km/h on an axle of 1 (1800 frames).
constexpr float kLeastTorque = 50.0f;        // N m, maxrotmomentum
constexpr float kLeastAxleRatio = 1.0f;      // rear_axle_coeff
constexpr float kLeastForwardRatio = 1.0f;   // the strongest forward gear

// Metres. A wheel turns by its road distance over its radius: one of a millimetre spun past the
// angle reduction's reach within a second, and 5 to 10 cm under every truck made the wheel forces
// endless. No truck rolls on wheels that small.
constexpr float kLeastWheelRadius = 0.2f;

// A finite number past its kind's bound is refused by key, as one that is no number is.
void require_within(const char* section, const char* key, const float* v, int n, float most, const IniSource& from) {
    require_finite(section, key, v, n, from);
    for (int i = 0; i < n; ++i)
        if (std::fabs(v[i]) > most)
            FatalErrorf("%s-[%s]:\n %s must be between %g and %g.", from.name(), section, key, double(-most),
                        double(most));
}

// A number outside [least, most] (or no finite number) is refused by key.
void require_between(const char* section, const char* key, float v, float least, float most, const IniSource& from) {
    require_finite(section, key, &v, 1, from);
    if (v < least || v > most)
        FatalErrorf("%s-[%s]:\n %s must be between %g and %g.", from.name(), section, key, double(least), double(most));
}

// A point outside its box is refused by key, the box's corners written as the file writes a point.
void require_in_box(const char* section, const char* key, const T_Vector& p, const bound::Box& box,
                    const IniSource& from) {
    const float v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i)
        if (v[i] < box.least[i] || v[i] > box.most[i])
            FatalErrorf("%s-[%s]:\n %s must be between %g %g %g and %g %g %g.", from.name(), section, key,
                        double(box.least[0]), double(box.least[1]), double(box.least[2]), double(box.most[0]),
                        double(box.most[1]), double(box.most[2]));
}

// A whole number past [least, most] is refused by key; a value that is no whole number ("1e30",
// "nan", "2.5") is too, rather than read as the digits before its first other character.
int32_t whole_within(const char* section, const char* key, const char* word, long long least, long long most,
                     const IniSource& from) {
    long long v = 0;
    if (!ini_whole_number(word, v) || v < least || v > most)
        FatalErrorf("%s-[%s]:\n %s must be between %lld and %lld.", from.name(), section, key, least, most);
    return int32_t(v);
}

// The height of the generated cab's panel picture, what its truck.ini gives maskYtile.
constexpr int32_t kCabPictureHeight = 540;

// A cab mask key of [CAR]: five entries, one per look direction, that place the world's view
// (its left edge and top in the 640 x 480 layout, the top above the layout when the view is to
// begin behind the cab's roof, and its height) and the plain box under the panel picture (the
// picture's height). An entry outside [lowest, highest] would blank the view or part of the panel
// without a word, or overflow once scaled to the window: it is refused for `refused` (the key's
// default, or the least the entry may be when that is more), with a line in warn.log that shows
// the entry as the file writes it. When `refused` is not the default (the default does not fit
// this cab), an entry the written key leaves out, or the whole key left out, is filled with it
// too, and told.
void read_cab_mask_key(const char* key, int32_t def, int32_t refused, const long long (&lowest)[5], long long highest,
                       int32_t (&out)[5], const IniSource& from) {
    IniGetLongsFill("CAR", key, def, out, from, 5);
    // The words again, as the list reader takes them, for their values before they are cut to 32 bits.
    char value[100];
    from.get_string("CAR", key, "off", value, sizeof value);
    char* cursor = std::strcmp(value, "off") != 0 ? value : nullptr;
    const bool present = cursor != nullptr;
    for (int i = 0; i < 5; ++i) {
        const char* word = next_token(&cursor);
        if (!word || word[0] == '#') {
            // An entry the key leaves out takes the key's default, unless that default is itself
            // refused for this cab: then it is filled as a refused entry is.
            if (refused == def) continue;
            if (!present) {
                // The whole key left out: every entry is filled, and told once.
                if (i == 0) {
                    char text[200];
                    std::snprintf(text, sizeof text, "%s-[CAR]: %s is missing; %ld is used instead", from.name(), key,
                                  long(refused));
                    warn_log_line(text);
                }
                out[i] = int32_t(std::clamp<long long>(refused, lowest[i], highest));
                continue;
            }
            const auto instead = int32_t(std::clamp<long long>(refused, lowest[i], highest));
            char text[200];
            std::snprintf(text, sizeof text, "%s-[CAR]: %s entry %d is missing; %ld is used instead", from.name(), key,
                          i + 1, long(instead));
            warn_log_line(text);
            out[i] = instead;
            continue;
        }
        errno = 0;
        const long long v = std::strtoll(word, nullptr, 0);
        if (errno != ERANGE && v >= lowest[i] && v <= highest) continue;
        const auto instead = int32_t(std::clamp<long long>(refused, lowest[i], highest));
        char text[200];
        std::snprintf(text, sizeof text, "%s-[CAR]: %s entry %d \"%s\" is outside %lld..%lld; %ld is used instead",
                      from.name(), key, i + 1, word, lowest[i], highest, long(instead));
        warn_log_line(text);
        out[i] = instead;
    }
}
void read_cab_mask_key(const char* key, int32_t def, long long lowest, long long highest, int32_t (&out)[5],
                       const IniSource& from) {
    const long long each[5] = {lowest, lowest, lowest, lowest, lowest};
    read_cab_mask_key(key, def, def, each, highest, out, from);
}

// Thin readers over the engine's INI helpers, one place for their calling form.
// The number readers take the bound of the key's kind (see `bound`).
float read_float(const char* section, const char* key, double def, float most, const IniSource& from) {
    float v = 0;
    ini_get_float(section, key, def, v, from);
    require_within(section, key, &v, 1, most, from);
    return v;
}
int16_t read_short(const char* section, const char* key, int16_t def, const IniSource& from) {
    int16_t v = 0;
    ini_get_short(section, key, def, v, from);
    return v;
}
// A whole number within [least, most]; absent (empty, or "N..."), the default.
int32_t read_whole(const char* section, const char* key, int32_t def, long long least, long long most,
                   const IniSource& from) {
    char value[96];
    from.get_string(section, key, "N", value, sizeof value);
    if (!value[0] || value[0] == 'N') return def;
    return whole_within(section, key, value, least, most, from);
}
// A list of whole numbers within [least, most]; an absent key ("off"), a word left out or one
// beginning with '#' keeps `fill`.
void read_wholes_fill(const char* section, const char* key, int32_t fill, int32_t* out, int n, long long least,
                      long long most, const IniSource& from) {
    char value[100];
    from.get_string(section, key, "off", value, sizeof value);
    char* cursor = std::strcmp(value, "off") != 0 ? value : nullptr;
    for (int i = 0; i < n; ++i) {
        out[i] = fill;
        const char* word = next_token(&cursor);
        if (word && word[0] != '#') out[i] = whole_within(section, key, word, least, most, from);
    }
}
// A vector key: answers whether it was present.
bool read_vector(const char* section, const char* key, const T_Vector& def, T_Vector& out, float most,
                 const IniSource& from) {
    float d[3] = {def.x, def.y, def.z};
    float v[3];
    int present = IniGetFloats(section, key, d, v, from, 3);
    require_within(section, key, v, 3, most, from);
    out = carm::vec(v[0], v[1], v[2]);
    return present != 0;
}
bool read_floats_fill(const char* section, const char* key, float fill, float* out, int n, float most,
                      const IniSource& from) {
    const bool present = IniGetFloatsFill(section, key, fill, out, from, n) != 0;
    require_within(section, key, out, n, most, from);
    return present;
}
// An "on"/"off" switch: on only for exactly "on".
bool read_switch(const char* section, const char* key, const char* def, const IniSource& from) {
    return ini_get_text(section, key, def, from, 16) == "on";
}
// A node name into a field of 30 bytes (at most 28 characters are read).
void read_name(const char* section, const char* key, char (&field)[30], const IniSource& from) {
    char buf[29];
    from.get_string(section, key, kAbsent, buf, sizeof buf);
    std::memset(field, 0, sizeof field);
    copy_text(field, sizeof field, buf);
}
bool file_exists(const char* name) {
    FILE* f = platform::open_file(name, "rt");
    if (!f) return false;
    std::fclose(f);
    return true;
}
T_Matrix com_from(const T_Vector& centre) {
    T_Matrix m = carm::identity();
    carm::row(m, 3) = centre;
    return m;
}
float range_fixed(float v, float replacement) { return (v < 0.0f || v > 1.0f) ? replacement : v; }
// A trash box's restitution: 0 would leave it dead at every hit, so only (0, 1] stands.
float restitution_fixed(float v, float replacement) { return (v <= 0.0f || v > 1.0f) ? replacement : v; }

void read_node_row(int n, const IniSource& from) {
    char section[32];
    std::snprintf(section, sizeof section, "NODES%d", n + 1);
    _VehicleNodes& row = vehicle_nodes[n];
    row = _VehicleNodes{};
    read_name(section, "car_node", row.car_node, from);

    char prefix[30];
    read_name(section, "prefix", prefix, from);
    if (std::strcmp(prefix, kAbsent) == 0) {
        copy_text(prefix, sizeof prefix, row.car_node);
        if (prefix[0] >= 'a' && prefix[0] <= 'z') prefix[0] = static_cast<char>(prefix[0] - 'a' + 'A');
    }
    std::memset(row.prefix, 0, sizeof row.prefix);
    copy_text(row.prefix, sizeof row.prefix, prefix);

    static const char* const wheel_space_keys[4] = {"wheel_space0", "wheel_space1", "wheel_space2", "wheel_space3"};
    static const char* const lamp_keys[4] = {"ffaral", "ffarar", "bfaral", "bfarar"};
    static const char* const wheel_node_keys[4] = {"wheel_node_fl", "wheel_node_fr", "wheel_node_bl", "wheel_node_br"};
    static const char* const gab_keys[4] = {"gab_node_fl", "gab_node_fr", "gab_node_bl", "gab_node_br"};
    for (int i = 0; i < 4; ++i) read_name(section, wheel_space_keys[i], row.wheel_space[i], from);
    read_name(section, "cockpit_space", row.cockpit_space, from);
    for (int i = 0; i < 4; ++i) read_name(section, lamp_keys[i], row.lamps[i], from);
    read_name(section, "hit_node", row.hit_node, from);
    read_name(section, "collision_key", row.collision_key, from);
    for (int i = 0; i < 4; ++i) read_name(section, wheel_node_keys[i], row.wheel_nodes[i], from);
    for (int i = 0; i < 4; ++i) read_name(section, gab_keys[i], row.gab_nodes[i], from);
    read_name(section, "panel_mask", row.panel_mask, from);

    // b degrees of needle per a units.
    float tach_def[2] = {50, 24}, tach[2];
    IniGetFloats(section, "TachScale", tach_def, tach, from, 2);
    require_within(section, "TachScale", tach, 2, bound::kGaugeStep, from);
    row.TachScale = (1.0f / tach[0]) * 3.1415926f * tach[1] / 180.0f;
    float speed_def[2] = {1, 1}, speed[2];
    IniGetFloats(section, "SpeedScale", speed_def, speed, from, 2);
    require_within(section, "SpeedScale", speed, 2, bound::kGaugeStep, from);
    row.SpeedScale = (1.0f / speed[0]) * 3.1415926f * speed[1] / 180.0f;

    const struct {
        const char* key;
        float* values;
        int count;
        float most;
    } arrays[] = {{"CabRWindow", row.CabRWindow, 3, bound::kLength},
                  {"CabLWindow", row.CabLWindow, 3, bound::kLength},
                  {"CabFrontWindow", row.CabFrontWindow, 4, bound::kLength},
                  {"Drivers_neck_Angles", row.Drivers_neck_Angles, 7, bound::kAngle}};
    for (const auto& a : arrays) {
        IniGetFloatArray(section, a.key, a.values, a.values, from, a.count);
        require_within(section, a.key, a.values, a.count, a.most, from);
    }
}

// A list of numbered points of the truck or a box, ending at the first absent one.
int read_vector_list(const char* section, const char* format, int first, int last, T_Vector* out, const IniSource& from,
                     const T_Matrix* through = nullptr) {
    int count = 0;
    for (int j = first; j <= last; ++j) {
        char key[40];
        std::snprintf(key, sizeof key, format, j);
        T_Vector v;
        if (!read_vector(section, key, carm::zero(), v, bound::kLength, from)) break;
        out[count++] = through ? carm::point_through(*through, v) : v;
    }
    return count;
}
int read_plane_list(const char* section, int last, T_Plane* out, const IniSource& from) {
    int count = 0;
    for (int j = 0; j <= last; ++j) {
        char key[40];
        std::snprintf(key, sizeof key, "CollisionPlane%d", j);
        float v[4];
        // A face's normal and its distance, both in metres' bound.
        if (!read_floats_fill(section, key, 1.0f, v, 4, bound::kLength, from)) break;
        out[count].nx = v[0];
        out[count].ny = v[1];
        out[count].nz = v[2];
        out[count].d = v[3];
        ++count;
    }
    return count;
}

}  // namespace

void ResetTechTables() {
    car_settings = CarSettings{};
    for (auto& row : carv_tech) row = Carv_Tech{};
    for (auto& row : vehicle_nodes) row = _VehicleNodes{};
    for (auto& row : trash_box_ini) row = _TrashBoxIni{};
    trash_box_count = 0;
    tech_model_count = 0;
}

namespace {

constexpr const char* kIni = ".\\truck.ini";

// The technical data as the caller gave it, or else as read from the file at car_settings.tch_path.
const platform::ProfileData& tech_text(const platform::ProfileData* given, platform::ProfileData& read) {
    if (given) return *given;
    read = platform::ProfileData::read(car_settings.tch_path);
    return read;
}

void load_config(const platform::ProfileData& ini, const platform::ProfileData* tch) {
    const IniSource from(ini, kIni);
    car_settings.joystick = read_switch("ENV", "joystick", "off", from) ? 1 : 0;
    LoadTechData(from, tch);
    platform::ProfileData read;
    LoadTrashBoxIni(IniSource(tech_text(tch, read), car_settings.tch_path));
}

}  // namespace

void LoadGameConfig() {
    if (!file_exists(kIni)) FatalErrorf("\"%s\" not found", kIni);
    load_config(platform::ProfileData::read(kIni), nullptr);
}

void LoadGameConfig(const platform::ProfileData& ini, const platform::ProfileData& tch) { load_config(ini, &tch); }

void LoadTechData(const IniSource& ini, const platform::ProfileData* tch_data) {
    CarSettings& s = car_settings;
    s.f5f6f7 = read_switch("CAR", "f5f6f7", "off", ini) ? 1 : 0;
    s.tech_number = static_cast<int16_t>(read_short("CAR", "tech_number", 1, ini) - 1);
    // The refusal below names the value as the file writes it, and judges its whole number: one
    // past 16 bits must not pass as the model it wraps round to, nor be named by that model.
    char techNumber[96];
    ini.get_string("CAR", "tech_number", "N", techNumber, sizeof techNumber);
    if (!techNumber[0] || techNumber[0] == 'N') std::snprintf(techNumber, sizeof techNumber, "1");
    // Only a whole decimal number names a model: "3abc" or "1e308" is no more the third or first
    // model than "0x3" is, and is refused by the same message.
    long long written = 0;
    const long long techModel = ini_whole_number(techNumber, written, 10) ? written - 1 : -1;
    s.friction_coeff = read_float("CAR", "friction_coeff", 1.4, bound::kAny, ini);
    s.collision_coeff = read_float("CAR", "collision_coeff", 0.5, bound::kAny, ini);
    s.road_wall_collision = read_switch("CAR", "road_wall_collision", "off", ini) ? 1 : 0;
    s.bolvan_show = read_switch("CAR", "bolvan_show", "off", ini) ? 1 : 0;
    read_cab_mask_key("maskXview0", 0, 0, 639, s.maskXview0, ini);
    read_cab_mask_key("maskYview0", 10, -479, 479, s.maskYview0, ini);
    read_cab_mask_key("maskYview1", 380, 1, 32767, s.maskYview1, ini);
    // The plain box under the panel picture must begin below the world's view, which ends 30 rows
    // under the picture's top past its own top and height: a box that begins higher covers the
    // race (maskYtile=1 blacks it out whole). A refused or missing entry, and an absent key, take
    // the height of the generated cab's picture, which the key's default of 430 would cut short
    // (its bottom 80 rows black, the wheel cut).
    long long viewFoot[5];
    for (int i = 0; i < 5; ++i) viewFoot[i] = std::max<long long>(1, 30LL + s.maskYview0[i] + s.maskYview1[i]);
    read_cab_mask_key("maskYtile", 430, kCabPictureHeight, viewFoot, 32767, s.maskYtile, ini);
    // A height the key allows that is still shorter than the cab's picture (the key's own default
    // of 430, written out) is the player's to keep, but its plain box covers the picture's foot:
    // told once, as an absent key is.
    for (int i = 0; i < 5; ++i) {
        if (s.maskYtile[i] >= kCabPictureHeight) continue;
        char text[200];
        std::snprintf(text, sizeof text, "%s-[CAR]: maskYtile entry %d (%ld) is shorter than the cab's picture of %ld rows; its rows from %ld on are drawn black",
                      ini.name(), i + 1, long(s.maskYtile[i]), long(kCabPictureHeight), long(s.maskYtile[i]));
        warn_log_line(text);
        break;
    }
    s.RoadWidthReducement = read_float("CAR", "RoadWidthReducement", 1.0, bound::kAny, ini);

    ini.get_string("CAR", "tch_file", kAbsent, s.tch_file, sizeof s.tch_file);
    if (std::strcmp(s.tch_file, kAbsent) == 0) FatalError("There is NO appointed tch_file in INI_FILE");
    if (!tch_data && !file_exists(s.tch_file)) FatalErrorf("tch_file \"%s\" not found", s.tch_file);
    copy_text(s.tch_path, sizeof s.tch_path, (std::string(".\\") + s.tch_file).c_str());
    // Every key of the technical data comes from one reading of it.
    platform::ProfileData read;
    const IniSource tch(tech_text(tch_data, read), s.tch_path);

    s.default_ASS_steering = read_switch("CAR", "default_ASS_steering", "off", ini) ? 1 : 0;
    s.kmph = read_switch("CAR", "kmph", "on", ini) ? 1 : 0;

    char what[70];
    tch.get_string("WHAT", "what", "not the tech", what, sizeof what);
    if (std::strcmp(what, "this_is_the_file_of_the_dynamics_behavior") != 0)
        FatalErrorf("The file \"%s\" is not the tech file", tch.name());

    tech_model_count = 0;
    for (int n = 0; n < kTechModels; ++n) {
        char section[32];
        std::snprintf(section, sizeof section, "NODES%d", n + 1);
        char car_node[30];
        read_name(section, "car_node", car_node, tch);
        if (std::strcmp(car_node, kAbsent) == 0) {
            if (n == 0) FatalError("There is NO any car_node in TCH_FILE");
            break;
        }
        read_node_row(n, tch);
        tech_model_count = n + 1;
    }

    if (techModel < 0 || techModel >= tech_model_count || s.tech_number != techModel)
        FatalErrorf("Tech_number(=%s) in .ini file in section [CAR] must be in range 1..%d", techNumber,
                    tech_model_count);
    LoadTechSections(tch);
}

void LoadTechSections(const IniSource& tch) {
    for (int r = 0; r < tech_model_count; ++r) {
        char section[32];
        std::snprintf(section, sizeof section, "TECH%d", r + 1);
        Carv_Tech& t = carv_tech[r];
        t.mass = read_float(section, "mass", 1000.0, bound::kMass, tch);
        t.maxrotmomentum = read_float(section, "maxrotmomentum", 500.0, bound::kAny, tch);
        require_between(section, "maxrotmomentum", t.maxrotmomentum, kLeastTorque, bound::kTorque, tch);
        t.breakpower = read_float(section, "breakpower", 6000.0, bound::kForce, tch);
        t.rwheel = read_float(section, "rwheel", 0.3, bound::kLength, tch);
        t.front_wheel_thickness = read_float(section, "front_wheel_thickness", 0.3, bound::kLength, tch);
        t.rear_wheel_thickness = read_float(section, "rear_wheel_thickness", 0.3, bound::kLength, tch);

        read_vector(section, "OV", carm::vec(0, 0, 0.5f), t.OV, bound::kLength, tch);
        require_in_box(section, "OV", t.OV, bound::kEyePoint, tch);
        t.tangViewer = read_float(section, "tangViewer", -0.125, bound::kAngle, tch) * 0.01745329222222222f;
        read_vector(section, "I", carm::vec(500, 200, 500), t.I, bound::kInertia, tch);

        const Carv_Tech defaults;
        t.rs_all_defined = 1;
        int present = 0;
        for (int i = 0; i < 4; ++i) {
            char key[8];
            std::snprintf(key, sizeof key, "rs%d", i);
            bool here = read_vector(section, key, defaults.rs[i], t.rs[i], bound::kLength, tch);
            if (here) ++present;
            else t.rs_all_defined = 0;
        }
        if (present > 0 && present < 4)
            FatalErrorf("%s-[%s]:\n Number of rs is less than 4.(%d)", tch.name(), section, present);

        read_floats_fill(section, "hmin", 0.1f, t.hmin, 4, bound::kLength, tch);
        read_floats_fill(section, "hmax", 0.4f, t.hmax, 4, bound::kLength, tch);
        read_floats_fill(section, "ks", 12500.0f, t.ks, 4, bound::kSpringRate, tch);
        read_floats_fill(section, "cs", 1.0f, t.cs, 4, bound::kDamperRate, tch);

        t.rubber_collision_coeff = range_fixed(read_float(section, "rubber_collision_coeff", 0.5, bound::kAny, tch), 0.2f);
        t.slide_collision_coeff = range_fixed(read_float(section, "slide_collision_coeff", 0.5, bound::kAny, tch), 0.5f);

        t.rear_axle_coeff = read_float(section, "rear_axle_coeff", 5.0, bound::kAny, tch);
        require_between(section, "rear_axle_coeff", t.rear_axle_coeff, kLeastAxleRatio, bound::kRatio, tch);
        t.gear_coeff[0] = read_float(section, "reverse_trans_coeff", -4.0, bound::kRatio, tch);
        t.gear_coeff[1] = 0.0f;
        // The gear count is the number of the first absent gear key; with none absent it is one past the last.
        int first_absent = 0;
        for (int g = 1; g <= 13; ++g) {
            char key[32];
            std::snprintf(key, sizeof key, "gear_trans_coeff%d", g);
            // Below -99 the key marks the gear absent, whatever its size; only a ratio is bounded.
            float v = read_float(section, key, -100.0, bound::kAny, tch);
            if (v < -99.0f) {
                v = 0.0f;
                if (first_absent == 0) first_absent = g;
            } else {
                require_within(section, key, &v, 1, bound::kRatio, tch);
            }
            t.gear_coeff[g + 1] = v;
        }
        if (first_absent == 0) first_absent = 14;
        // Without its first gear the box has no forward gear at all, and with none of its forward
        // ratios at kLeastForwardRatio or more it has none that takes the truck from the start (at
        // 0 the truck stands, below it backs away, a little above it crawls, Up held): the truck
        // would never get going, without a word. A weaker first gear with a higher one that
        // reaches it still drives, the box shifting past it.
        const int forward = first_absent - 1;
        if (forward == 0)
            FatalErrorf("%s-[%s]:\n gear_trans_coeff1 is absent or below -99: the truck has no forward gear.",
                        tch.name(), section);
        if (std::none_of(t.gear_coeff + 2, t.gear_coeff + 2 + forward,
                         [](float r) { return r >= kLeastForwardRatio; })) {
            if (forward == 1)
                FatalErrorf("%s-[%s]:\n gear_trans_coeff1 is below %g: the truck has no forward gear that drives it.",
                            tch.name(), section, double(kLeastForwardRatio));
            FatalErrorf("%s-[%s]:\n gear_trans_coeff1 to gear_trans_coeff%d are all below %g: the truck has no forward "
                        "gear that drives it.",
                        tch.name(), section, forward, double(kLeastForwardRatio));
        }
        t.gear_count = static_cast<float>(first_absent);
        // The model's ratio table ends at the fifth forward gear; a longer box would be driven past it.
        if (first_absent - 1 > kMaxForwardGears)
            FatalErrorf("%s-[%s]:\n Number of gears is more than %d.(%d)", tch.name(), section, kMaxForwardGears,
                        first_absent - 1);

        t.tach_with_max_power = read_float(section, "tach_with_max_power", 20.0, bound::kEngineSpeed, tch);
        // The model divides by these: a truck without them cannot be driven.
        const float wheelbase = 0.5f * carm::len(t.rs[0] - t.rs[2]) + 0.5f * carm::len(t.rs[1] - t.rs[3]);
        const struct {
            const char* key;
            float value;
        } divisors[] = {{"mass", t.mass}, {"rwheel", t.rwheel}, {"tach_with_max_power", t.tach_with_max_power},
                        {"I", std::fmin(t.I.x, std::fmin(t.I.y, t.I.z))}, {"wheelbase", wheelbase}};
        for (const auto& d : divisors)
            if (!(d.value > 0.0f)) FatalErrorf("%s-[%s]:\n %s must be positive.", tch.name(), section, d.key);
        if (t.rwheel < kLeastWheelRadius)
            FatalErrorf("%s-[%s]:\n rwheel must be between %g and %g.", tch.name(), section, double(kLeastWheelRadius),
                        double(bound::kLength));
        for (int i = 0; i < 4; ++i)
            if (!(t.hmax[i] > t.hmin[i])) FatalErrorf("%s-[%s]:\n hmax must be larger than hmin.", tch.name(), section);
        // One flag per wheel: 1 where the engine drives it.
        read_wholes_fill(section, "driving_wheels", 1, t.driving_wheels, 4, 0, 1, tch);
        // The engine drives the truck through these wheels alone: with none, it never leaves the start.
        if (std::none_of(t.driving_wheels, t.driving_wheels + 4, [](int32_t w) { return w != 0; }))
            FatalErrorf("%s-[%s]:\n driving_wheels are all 0: the truck has no driven wheel.", tch.name(), section);
        t.cargo_and_body_pick_load = read_float(section, "cargo_and_body_pick_load", 6000.0, bound::kMass, tch);
        read_vector(section, "center_of_cargo_bottom", carm::zero(), t.center_of_cargo_bottom, bound::kLength, tch);
        t.body_mass = read_float(section, "body_mass", 1000.0, bound::kMass, tch);
        t.body_height = read_float(section, "body_height", 2.0, bound::kLength, tch);
        t.body_square = read_float(section, "body_square", 10.0, bound::kArea, tch);
        t.horse_power = read_whole(section, "horse_power", 150, 1, bound::kHorsePower, tch);
        t.price = read_whole(section, "price", 10000, 0, bound::kPrice, tch);
        t.glowwing = static_cast<int16_t>(read_whole(section, "glowwing", 1, 0, 1, tch));
    }
}

void LoadTechGeometry(const char* format) {
    platform::ProfileData read;
    LoadTechGeometry(format, IniSource(tech_text(nullptr, read), car_settings.tch_path));
}

void LoadTechGeometry(const char* format, const IniSource& tch) {
    for (int r = 0; r < tech_model_count; ++r) {
        char section[32];
        std::snprintf(section, sizeof section, format, r + 1);
        Carv_Tech& t = carv_tech[r];

        T_Vector centre;
        t.com_defined = read_vector(section, "CenterMassInB3D", carm::zero(), centre, bound::kLength, tch) ? 1 : 0;
        require_in_box(section, "CenterMassInB3D", centre, bound::kCentreOfMass, tch);
        t.com_matrix = com_from(centre);
        t.com_matrix_inv = carm::inverse(t.com_matrix);
        if (!t.rs_all_defined && !t.com_defined)
            FatalErrorf("%s-[%s]:\n Either rs1(2,3,4) or CenterMassInB3D must be defined.", tch.name(), section);

        read_vector(section, "CollisionCenter", carm::zero(), t.CollisionCenter, bound::kLength, tch);
        t.CollisionRadius = read_float(section, "CollisionRadius", 1.0, bound::kLength, tch);

        t.corner_mark_w_count = read_vector_list(section, "Corner_Mark_W%d", 1, 10, t.corner_marks_w, tch);
        t.corner_mark_count = read_vector_list(section, "Corner_Mark_%d", 1, 20, t.corner_marks, tch);
        t.collision_plane_count = read_plane_list(section, 19, t.collision_planes, tch);
        t.tv_camera_count = read_vector_list(section, "tvCameraPosition%d", 1, 5, t.tv_camera_positions, tch);

        read_vector(section, "tvCameraRightConer", carm::zero(), t.tvCameraRightConer, bound::kLength, tch);
        read_vector(section, "SmokePosition", carm::vec(-1.3f, 0, -1), t.SmokePosition, bound::kLength, tch);
        read_vector(section, "SmokeDirection", carm::vec(-1, 0, 0), t.SmokeDirection, bound::kLength, tch);
        carm::normalize(t.SmokeDirection);
        read_vector(section, "flame_place", carm::zero(), t.flame_place, bound::kLength, tch);
        // Read in the file's order; kept as FL, FR, BL, BR, BLs, BRs.
        static const struct {
            const char* key;
            int slot;
        } lamps[6] = {{"Fara_FL", 0}, {"Fara_FR", 1}, {"Fara_BLs", 4}, {"Fara_BL", 2}, {"Fara_BRs", 5}, {"Fara_BR", 3}};
        for (const auto& lamp : lamps) read_vector(section, lamp.key, carm::zero(), t.lamp_places[lamp.slot], bound::kLength, tch);
    }
}

void LoadTrashBoxIni(const IniSource& tch) {
    trash_box_count = 0;
    for (int k = 0; trash_box_count < kTrashBoxes; ++k) {
        _TrashBoxIni box;
        for (auto& p : box.collision_planes) p.nx = p.ny = p.nz = p.d = 0.0f;
        char section[32];
        std::snprintf(section, sizeof section, "TECH02%02d", k + 1);
        std::snprintf(box.name, sizeof box.name, "trash_box02%02d", k);

        box.mass = read_float(section, "mass", -1000.0, bound::kMass, tch);
        if (box.mass < 0.0f) break;

        T_Vector centre;
        read_vector(section, "CenterMassInB3D", carm::zero(), centre, bound::kLength, tch);
        box.com_matrix = com_from(centre);
        box.com_matrix_inv = carm::inverse(box.com_matrix);

        T_Vector cc;
        read_vector(section, "CollisionCenter", carm::zero(), cc, bound::kLength, tch);
        box.collision_center = carm::point_through(box.com_matrix_inv, cc);
        box.collision_radius = read_float(section, "CollisionRadius", 1.0, bound::kLength, tch);
        read_vector(section, "I", carm::vec(500, 200, 500), box.inertia, bound::kInertia, tch);

        box.corner_mark_count =
            read_vector_list(section, "Corner_Mark_%d", 1, 20, box.corner_marks, tch, &box.com_matrix_inv);
        box.collision_plane_count = read_plane_list(section, 9, box.collision_planes, tch);
        box.rubber_coeff = restitution_fixed(read_float(section, "rubber_collision_coeff", 0.5, bound::kAny, tch), 0.2f);
        // A box divides by its mass, its moments and its radius.
        const struct {
            const char* key;
            float value;
        } divisors[] = {{"mass", box.mass},
                        {"I", std::fmin(box.inertia.x, std::fmin(box.inertia.y, box.inertia.z))},
                        {"CollisionRadius", box.collision_radius}};
        for (const auto& d : divisors)
            if (!(d.value > 0.0f)) FatalErrorf("%s-[%s]:\n %s must be positive.", tch.name(), section, d.key);

        trash_box_ini[k] = box;
        trash_box_count = k + 1;
    }
}

T_Vector exhaust_pipe(const Carv_Tech& tech, const T_Matrix& model, int pipe) {
    T_Vector at = tech.SmokePosition;
    if (pipe == 1) at.x = -at.x;
    return carm::point_through(model, at);
}
