// Rain on the windscreen and the wipers: _Wipers holds the glass (a picture of per-pixel sideways
// offsets that bends the view behind it), the splash and runner pictures and the blades' sweep, and
// does the step both glasses share; _Drops lays the glass over the 2D view and draws the two blade
// models before it; _Drop is one drop running down the glass.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/task.h"
#include "world/effects/cloud_ticker.h"

struct ibMask;
struct ibImage;
struct ibSurface;
class vrApplication;
class vrNode;
class _Drop;

class _Wipers : public Task {
public:
    enum Flag : uint8_t {
        kStopRequested = 0x01,
        kRaining = 0x02,
        kWipersOn = 0x04,
        kRainShown = 0x08,     // drops on the glass
        kFallingRain = 0x10,   // the rain node or picture over the view
    };
    static constexpr double kSweepSpeed = 2.35619445;  // radians a second
    static constexpr double kSweepStep = 0.0031415926;
    static constexpr double kTop = 1.5707963;

    _Wipers(vrApplication* app, int32_t priority, vrNode* wiper, vrNode* wiperSpace, vrNode* wiper1, vrNode* wiper1Space);
    ~_Wipers() override;

    // The step both glasses share: the sweep, the deferred deletion, new splashes and runners and
    // the blades wiping the glass. False once the deletion is posted.
    bool step();
    // Glass pixels (0 outside the glass).
    int glass_width() const;
    int glass_height() const;

    vrApplication* application;
    double rate = 0.0;
    double splashCarry = 0.0, runnerCarry = 0.0;
    ibMask* splash = nullptr;
    ibMask* runner = nullptr;
    double secondPivot = 1.0;
    double pivotFractionX = 0.3333, pivotFractionY = 1.03;
    int32_t pivotX = 200, pivotY = 100;
    int32_t innerRadius = 10, outerRadius = 100;
    double angle = kTop;
    int32_t falling = 1;
    vrNode* wiper = nullptr;
    vrNode* wiperSpace = nullptr;
    vrNode* wiper1 = nullptr;
    vrNode* wiper1Space = nullptr;
    ibImage* glassImage = nullptr;
    ibSurface* glass = nullptr;
    int32_t runningDrops = 0;
    uint8_t flags = 0;
    int32_t passDone = 0;
    double lowerLimit = -1.0471975;

private:
    friend class _Drop;
    void wipe(double from, double to);
    std::vector<_Drop*> drops_;  // told when this glass goes, so that none draws on it afterwards
};

// The glass over the 2D view: a one-byte surface of the view's size (or the size given), laid
// over the view in displacement mode after the world is drawn.
class _Drops : public _Wipers {
public:
    static constexpr int32_t kPriority = 11;
    // pictures: the splash then the runner (consecutive masks of the module's table).
    _Drops(vrApplication* app, double rate, vrApplication* view, ibMask** pictures, vrNode* wiper, vrNode* wiperSpace,
           int32_t width, int32_t height, ibMask* rainPicture, vrNode* wiper1, vrNode* wiper1Space);
    ~_Drops() override;
    // While drops still run the deletion waits for the last of them.
    void post_delete(int32_t delay) override;
    void run() override;

    ibMask* rainPicture;
    vrApplication* view;
    int32_t rainOffset = 0;

private:
    void draw_blades();
    void draw_glass();
};

// One drop running down the glass: a short trail of runner pictures a tick. The drops are stepped
// by the scene's ticker (as the particle clouds are), so many can run without holding requests.
class _Drop : public Task, public TickedCloud {
public:
    static constexpr int32_t kPriority = 11;
    _Drop(vrApplication* app, _Wipers* owner, int32_t x, int32_t y);
    ~_Drop() override;
    void post_restart(int32_t delay) override { start_ticking(delay); }
    void post_delete(int32_t delay) override { end_ticking(delay); }
    void run() override;

    vrApplication* application;
    _Wipers* owner;  // null once the glass is gone: the drop then ends
    int32_t x, y;
};
