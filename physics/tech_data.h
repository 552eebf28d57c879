// The trucks' technical data: [CAR] of truck.ini and the .tch file, read once into static tables.
#pragma once

#include <cstdint>

#include "engine/ini.h"
#include "engine/math.h"

constexpr int kTechModels = 10;
constexpr int kTrashBoxes = 20;
constexpr int kGearSlots = 15;  // reverse, neutral, gears 1..13 as the file may name them
// The model's ratio table holds reverse, neutral and five forward gears.
constexpr int kMaxForwardGears = 5;

struct CarSettings {
    int32_t f5f6f7 = 0;
    int16_t tech_number = 0;  // model index, 0-based
    float friction_coeff = 1.4f;
    float collision_coeff = 0.5f;
    int16_t road_wall_collision = 0;
    int32_t bolvan_show = 0;
    int32_t maskXview0[5] = {};
    int32_t maskYview0[5] = {};
    int32_t maskYview1[5] = {};
    int32_t maskYtile[5] = {};
    float RoadWidthReducement = 1.0f;
    char tch_file[16] = "$$$.$$$";
    int32_t default_ASS_steering = 0;
    int32_t kmph = 1;
    int32_t joystick = 0;       // [ENV] joystick
    char tch_path[32] = "";     // ".\" and tch_file: the profile path of the technical data
};

// One row of node names per model; the vehicle code binds them to scene nodes.
struct _VehicleNodes {
    char car_node[30] = "$$$.$$$";
    char prefix[20] = "";
    char wheel_space[4][30] = {};
    char cockpit_space[30] = "";
    char lamps[4][30] = {};  // ffaral, ffarar, bfaral, bfarar
    char hit_node[30] = "";
    char collision_key[30] = "";
    char wheel_nodes[4][30] = {};
    char gab_nodes[4][30] = {};
    char panel_mask[30] = "";
    T_Matrix offset_matrix;  // places the model's scene geometry in its physics frame
    float SpeedScale = 0;
    float TachScale = 0;
    float CabRWindow[3] = {1, 1, 1};
    float CabLWindow[3] = {1, 1, 1};
    float CabFrontWindow[4] = {1.34f, 1.11f, 1.9f, -0.61f};
    float Drivers_neck_Angles[7] = {70, 20, 10, 0, -10, -20, -70};
};

struct Carv_Tech {
    T_Matrix com_matrix;
    T_Matrix com_matrix_inv;
    float mass = 1000.0f;
    float rwheel = 0.3f;
    float front_wheel_thickness = 0.3f;
    float rear_wheel_thickness = 0.3f;
    float maxrotmomentum = 500.0f;
    float breakpower = 6000.0f;
    float rear_axle_coeff = 5.0f;
    float gear_coeff[kGearSlots] = {};
    float gear_count = 1.0f;
    float tach_with_max_power = 20.0f;
    float cargo_and_body_pick_load = 6000.0f;
    float body_mass = 1000.0f;
    float body_height = 2.0f;
    float body_square = 10.0f;
    T_Vector center_of_cargo_bottom;
    int32_t driving_wheels[4] = {1, 1, 1, 1};
    T_Vector OV;
    float tangViewer = 0;
    T_Vector I;
    T_Vector rs[4];
    int32_t rs_all_defined = 0;
    float hmin[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    float hmax[4] = {0.4f, 0.4f, 0.4f, 0.4f};
    float ks[4] = {12500, 12500, 12500, 12500};
    float cs[4] = {1, 1, 1, 1};
    float CollisionRadius = 1.0f;
    T_Vector CollisionCenter;
    int32_t com_defined = 0;
    float rubber_collision_coeff = 0.5f;
    float slide_collision_coeff = 0.5f;
    int32_t corner_mark_count = 0;
    T_Vector corner_marks[20];
    int32_t corner_mark_w_count = 0;
    T_Vector corner_marks_w[10];
    T_Plane collision_planes[20];
    int32_t collision_plane_count = 0;
    T_Vector tv_camera_positions[5];
    int32_t tv_camera_count = 0;
    T_Vector tvCameraRightConer;
    T_Vector SmokePosition;
    T_Vector SmokeDirection;
    T_Vector flame_place;
    T_Vector lamp_places[6];  // Fara_FL, Fara_FR, Fara_BL, Fara_BR, Fara_BLs, Fara_BRs
    int32_t horse_power = 150;
    int32_t price = 10000;
    int16_t glowwing = 1;

    Carv_Tech();
};

struct _TrashBoxIni {
    char name[36] = "";
    T_Matrix com_matrix;
    T_Matrix com_matrix_inv;
    T_Vector inertia;
    T_Vector collision_center;
    float mass = -1000.0f;
    float collision_radius = 1.0f;
    float rubber_coeff = 0.5f;
    T_Vector corner_marks[20];
    int32_t corner_mark_count = 0;
    T_Plane collision_planes[20];
    int32_t collision_plane_count = 0;
};

// The static tables (one owner: this module).
extern CarSettings car_settings;
extern Carv_Tech carv_tech[kTechModels];
extern _VehicleNodes vehicle_nodes[kTechModels];
extern _TrashBoxIni trash_box_ini[kTrashBoxes];
extern int32_t trash_box_count;
extern int32_t tech_model_count;

// Reads ".\truck.ini" and the technical-data file its tch_file names, each file once.
void LoadGameConfig();
// The same from the two files' text already read: `tch` stands for the file that tch_file names.
void LoadGameConfig(const platform::ProfileData& ini, const platform::ProfileData& tch);
// `tch` as above; null reads the file that tch_file names, which must exist.
void LoadTechData(const IniSource& ini, const platform::ProfileData* tch = nullptr);
void LoadTechSections(const IniSource& tch);
// Reads the technical-data file at car_settings.tch_path once, then its geometry keys.
void LoadTechGeometry(const char* section_format);
void LoadTechGeometry(const char* section_format, const IniSource& tch);
void LoadTrashBoxIni(const IniSource& tch);
// Puts every table back to its start-up state (tests load several files in one process).
void ResetTechTables();
// Where exhaust pipe `pipe` (0 or 1) of a model placed by `model` (its world matrix) stands: the
// technical data's exhaust point and its mirror across the truck's middle. The smoke and the vapour
// both leave from here.
T_Vector exhaust_pipe(const Carv_Tech& tech, const T_Matrix& model, int pipe);
