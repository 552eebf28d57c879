// The cloud ticker: one task per task manager that steps every live particle cloud of its scene once
// a tick. Eight trucks' exhaust keeps about a thousand clouds alive; with a request of its own each,
// they would exhaust the manager's fixed request pool, so the clouds hold no requests: their starts
// and ends are noted here and the ticker alone keeps one request queued while any cloud runs. The
// clouds stay the manager's tasks (it deletes whatever is left when the scene closes).
#pragma once

#include <cstdint>

#include "engine/task.h"

class CloudTicker;

// The part of a cloud the ticker drives. The cloud is also a Task of the manager given at join().
class TickedCloud {
public:
    TickedCloud() = default;
    TickedCloud(const TickedCloud&) = delete;
    TickedCloud& operator=(const TickedCloud&) = delete;
    virtual ~TickedCloud();

    // Joins the ticker of the task's manager (idle); nothing without a manager.
    void join(Task& task);
    // What post_restart and post_delete become: run from `delay` ticks on with the run counter reset,
    // or be deleted `delay` ticks on.
    void start_ticking(int32_t delay);
    void end_ticking(int32_t delay);
    bool ticking() const { return ticker_ && (startTick_ >= 0 || endTick_ >= 0); }

private:
    friend class CloudTicker;
    Task* task_ = nullptr;
    CloudTicker* ticker_ = nullptr;
    TickedCloud* prev_ = nullptr;
    TickedCloud* next_ = nullptr;
    int32_t startTick_ = -1;  // first tick of the next (re)start, -1 when idle
    int32_t endTick_ = -1;    // tick of the deletion, -1 when none is asked
    bool restart_ = false;
};

class CloudTicker : public Task {
public:
    static constexpr int32_t kPriority = 100;  // the weather and effects stage

    // The manager's ticker, made and added to it on first use.
    static CloudTicker& of(TaskManager& manager);
    ~CloudTicker() override;
    void run() override;

    int members() const { return count_; }

private:
    CloudTicker() : Task(kPriority) {}
    friend class TickedCloud;
    void link(TickedCloud* cloud);
    void unlink(TickedCloud* cloud);
    void wake(int32_t delay) { post(delay); }  // equal requests of one tick merge into one

    TickedCloud* first_ = nullptr;
    TickedCloud* last_ = nullptr;
    int count_ = 0;
};
