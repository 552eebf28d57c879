// The game's truck (_Vehicle): a moving box that collides with the world, a scene node that places
// the truck's model, a task that runs once a frame, and an entry of the vehicle list. A truck this
// station simulates owns its physics model (_Car_V); a received truck and one placed for show have none.
#pragma once

#include <cstdint>

#include "collision/moving_box.h"
#include "engine/math.h"
#include "vehicle/cargo_hold.h"
#include "vehicle/deformation.h"
#include "vehicle/net_vars.h"

struct _Car_V;
class ThrownDirt;

// modelFlags bits.
constexpr uint32_t MODEL_FLAG_NODES = 0x01, MODEL_EXHAUST = 0x02, MODEL_WHEEL_DIRT = 0x04, MODEL_SHADOW = 0x08,
                   MODEL_TRACKS = 0x10, MODEL_SMOKE = 0x20, MODEL_VAPOUR = 0x40, MODEL_DAMAGE_KEYS = 0x80,
                   MODEL_FRONT_SMOKE = 0x100;

// The five lamp words, by the netFlags bit that carries each.
enum : int { LAMP_FRONT = 0, LAMP_TAIL = 1, LAMP_GLOW = 2, LAMP_STOP = 3, LAMP_BACK = 4 };
constexpr uint8_t kLampBits[5] = {0x04, 0x08, 0x10, 0x20, 0x40};

// Installed equipment, each 0 or 1, from the driver's upgrades.
struct VehicleEquipment {
    int32_t seat = 1, non_skid = 1, air_suspension = 0, forced_engine = 1, super_tyres = 1, ventilated_brakes = 1;
};

// The start record: where the physics model leaves its pose and its output for the frame.
struct VehicleSetup {
    int32_t driverSlot = 0;
    T_Matrix start_pose;
    T_Vector start_velocity, second_velocity, third_vector;
    T_Vector gravity{0, 0, -9.8f};
    float susp[4] = {};
    float steer_angle = 0, turn_front = 0, turn_rear = 0;
    vrNode* start_space = nullptr;
    int32_t on_ground = 0;
    T_Vector ground_point, ground_normal{0, 0, 1}, ground_angles;
    int32_t lamps[5] = {};
    int32_t dirt_switch[4] = {};
    int32_t exhaust = 0;
    uint32_t modelFlags = 0x17E;
    int32_t deferred_control = 0;
    float settled[4] = {};
    VehicleEquipment equipment;
};

// The dashboard figures the gauges read.
struct VehicleDashboard {
    float steerValue = 0, dashSpeed = 0, dashLoad = 0, tachoScale = 20.0f, dashEngineRate = 0, dashPedal = 0;
    int32_t dashGear = 1;
    int32_t signal = 0;
};

// The four impact event slots of a frame: light hit, heavy hit, scrape, wheel event.
struct ImpactEvents {
    int32_t flag[4] = {};
    T_Vector point[4];
    float level[4] = {};
};

class _Vehicle : public _MovingBox {
public:
    // The driven truck on its set-up physics model (control mode 1); the truck owns the model.
    _Vehicle(_Car_V* carv, int mask_set);
    // A truck placed for show, without a physics model (control mode 3).
    _Vehicle(vrNode* space, const T_Matrix& start, int model, int mask_set);
    // A truck whose state arrives from the network (control mode 0), or null when refused.
    static _Vehicle* make_received(int model, vrNode* space, const T_Matrix& start, int slot);
    ~_Vehicle() override;

    // The vehicle list, most recently built first.
    static _Vehicle* first();
    // A truck keeps the world parts of its box's rooms and of every room its model steps from.
    bool holds_part(const vrModule* part) const override;
    _Vehicle* next_vehicle() const { return vehicle_of(list_link_.next); }

    // Set-up.
    void setup_model(int mask_set);
    void setup_sender();
    // The network block registered for sending (a truck of this station) or receiving (a copy).
    void register_net_vars();
    void makeVehI();
    void set_load(float m, const T_Vector& p);
    void apply_equipment(_Car_V* P);
    int bind_damage_keys();
    void setup_settle_point();

    // Pose, control and events.
    uint32_t test_move(vrCollision& record) override;
    void set_pose(vrNode* space, const T_Matrix& placement) override;
    void set_velocity(const T_Vector& v) override;
    void set_angular_velocity(const T_Vector& w) override;
    void set_attached_to_viewer(int flag) override;
    void refresh_placement() override;
    void process() override;
    virtual int on_event(uint32_t code, uint32_t value);
    void place_at(vrNode* space, const T_Matrix& m);
    // The box put where the model stands the truck on its springs (a placed truck's model stands
    // lower than the pose it was given by the springs' give).
    void stand_box_on_model();
    void settle_on_wheels(vrNode* space, const T_Matrix& m);
    void set_control_mode(int m);
    void update_flag_nodes();
    void collect_impact_events();

    // The frame.
    void run() override;
    void frame_step();  // VEHICLE::RUN
    void make_new_Pos();
    // The move of the frame: the boxes' collision step, with the frame step's flags.
    int move(float dt, uint32_t flags) override;
    void restore_previous_pose();
    T_Matrix& get_chase_camera_matrix(float d, T_Matrix& out) const;
    void set_run_mode(int mode) { runMode = mode; }
    void run_box();

    // Impacts and damage. The box's notice carries the impulse; the point is its last contact's.
    void on_impact(const T_Vector& impulse) override;
    virtual void on_impact(const T_Vector& point, const T_Vector& impulse);
    void update_damage_keys();
    float get_total_damage();
    void repair(float amount);
    int set_damage_keys(const float* a);
    int get_damage_values(float* out);

    // Cargo and seat.
    void clear_hold();
    void set_cargo_body(float mass, float height, float area);
    void init_hold_from_truck();
    int load_cargo(float& mass, float& volume);
    float get_cargo_damage() const { return hold.cargo_damage; }
    float get_hold_limit_a() const { return hold.body_fitted ? hold.mass_capacity : -1.0f; }
    float get_hold_limit_b() const { return hold.body_fitted ? hold.volume_capacity : -1.0f; }
    float get_hold_load_a() const { return hold.body_fitted ? hold.loaded_mass : 0.0f; }
    float get_hold_load_b() const { return hold.body_fitted ? hold.loaded_volume : 0.0f; }
    float get_seat_position() const { return setup.equipment.seat ? seatPosition : 0.0f; }
    void seat_forward();
    void seat_back();

    // Drawing.
    int render(uint32_t flags, vrRenderContext* context) override;
    uint32_t query(uint32_t flags, vrCollision& record) override;
    // The model's switches, wheels, smoke and sway for this truck, before the model is drawn (the
    // nodes of a model are shared by its trucks).
    void set_model_keys();
    // The debug marks of a truck at the finest detail (the "bolvan_show" switch): its origin and its
    // collision points on the picture just drawn.
    void draw_debug_marks(vrRenderContext* context);
    // With hardware rendering, the make's shadow in the shadow set's slot of this truck's driver.
    void set_shadow();
    void pose_hand_over();
    int get_cockpit_view() const { return cockpitView; }
    void set_cockpit_view() { cockpitView = 1; }
    void clear_cockpit_view() { cockpitView = 0; }
    void init_dashboard() { dash = VehicleDashboard{}; }
    T_Matrix& get_body_offset_matrix(T_Matrix& out) const { return out = viewMatrix; }
    // The model's world matrix: model space into body space, then the truck's matrix.
    T_Matrix model_matrix() const { return node_to_body * matrix; }

    float ownMass = 0;
    CargoHold hold;
    int32_t cockpitView = 0;
    vrNode* wheelSpaces[4] = {};
    T_Matrix wheelMatrices[4];
    T_Matrix viewMatrix;
    _NetVehIn netVars;
    float suspTravel[4] = {};
    int32_t techIndex = 0;
    int32_t explosionTrigger = 0;
    int32_t flameCount = 9;
    vrNode* flameNode = nullptr;
    vrNode* switchFlame = nullptr;
    vrNode* flameSpace = nullptr;
    float smokeTime = 0, vapourTime = 0;
    void* smokeMask = nullptr;
    void* vapourMask = nullptr;
    vrNode* hitFlagsObject = nullptr;
    int32_t controlMode = 0;
    float creationTime = 0;
    float seatPosition = 0, seatRange = 0.3f;
    int32_t damageKeysResend = 0;
    float cabSway[2] = {};
    int32_t zoneFlag12 = 1, zoneFlag4 = 0, zoneFlag9 = 0;
    int32_t collisionPointSide = 1;
    T_Vector refFront, refRear, refFrontModel, refRearModel;
    T_Vector contactReference;  // the box's contact reference point, body space
    int32_t runMode = 0;
    int32_t debugMark = 0;  // a developer's mark on the truck: the viewer's debug key O flips it
    int32_t boxStopState = 0;
    T_Vector wheelOffset;
    VehicleSetup setup;
    VehicleDashboard dash;
    Deformation damageKeys[9];
    int32_t damageKeySentStages[9] = {};
    _Car_V* carv = nullptr;
    ImpactEvents impactEvents;

    // Frame-step state.
    int32_t sharp_move_flag = 0;
    int32_t onWheels = 0;  // the contact word: the truck stands on its wheels this frame
    T_Matrix newMatrix;
    T_Vector settleReference;
    float settleWords[4] = {};
    float engineFigure2 = 0;
    int32_t signalWord = 0;
    int32_t airborneTouch = 0;  // the truck off its wheels touched something in its last move
    ThrownDirt* dirt[4] = {};
    int32_t dirtKind[4] = {-1, -1, -1, -1};
    float dirtStart[4] = {};
    int32_t smokeKeys = 0;
    uint32_t moveFlags = 0;  // the contact flags handed to the move
    T_Vector moveContactPoint;  // the last contact of the truck's move, world
    float zoneValue = 0;

    // Stages of the frame, in the order the frame runs them.
    void simulation_detail();
    void landing_turn();
    void throw_dirt();
    void front_smoke(float dt);
    void wheel_network_values();
    void switch_reference_side();
    void start_explosion();
    void filter_cab_sway(float dt);
    void exhaust();

protected:
    _Vehicle(const char* name, bool received, const T_Matrix& start, vrNode* space, int model);

private:
    // The model's nodes are set for this truck only where its model is drawn: a truck whose model
    // the view turns away leaves them as the last truck of the make drawn left them. Only a drawn
    // truck of the make reads them, after setting them for itself (a query of the model meets
    // nothing but its hull, under the collision key the query sets).
    void enteringView(vrRenderContext* context) override;
    // The shadow under the truck: the set's shadows are all put away each frame and those of the
    // trucks met in the walk come back, whether the truck itself is in view or not.
    void place_shadow();
    void remove_dirt(int wheel);
    bool reference_path_free(const T_Vector& from, const T_Vector& to);
    void transform_model_points();

    // The truck's place in the vehicle list, kept as the box's place in the box list is.
    static SelfListItem** list_head();
    static _Vehicle* vehicle_of(const SelfListItem* link) { return OwnedListItem<_Vehicle>::owner_of(link); }
    OwnedListItem<_Vehicle> list_link_{list_head(), this};
};

// The chase camera's height curve: 7 d / (d + 15).
inline float ChaseDistanceCurve(float d) { return 7.0f * d / (d + 15.0f); }

// The gravity a truck that is off its wheels falls with, at height z in the race mode given.
T_Vector airborne_gravity(const T_Vector& gravity, float z, int32_t raceMode);
