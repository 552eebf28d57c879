// The discrete-event scheduler: tasks, timed requests from a fixed pool of 500, and the per-scene manager.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/element.h"

class TaskManager;

// Something that acts when a request addressed to it falls due.
class Task : public Element {
public:
    TaskManager* manager = nullptr;
    int32_t runCount = 0;     // handler runs since the last restart
    int32_t priority = 0;     // among requests due at the same tick, higher runs first
    int32_t currentTime = 0;  // due tick or millisecond of the request being dispatched

    Task() = default;
    explicit Task(int32_t priority_) : priority(priority_) {}
    // Still attached (which the engine avoids), the task leaves its manager rather than dangle in its lists.
    ~Task() override;

    virtual void run() {}
    virtual void post_restart(int32_t delay);  // reset runCount, then run, after delay ticks
    virtual void post_delete(int32_t delay);   // remove and delete the task after delay ticks

    // All posting does nothing while the task has no manager.
    void post(int32_t delay);
    void post_ms(int32_t delay);
    void post_delete_ms(int32_t delay);
    void post_restart_ms(int32_t delay);
    void detach();
    void cancel_requests();
    int count_requests();
};

// One timed request. Requests come only from a static pool of 500 slots; the 501st is fatal.
class TaskRequest : public Element {
public:
    enum Kind : int32_t { run_task = 0, delete_task = 1, restart_task = 2 };
    static constexpr int pool_size = 500;

    Task* task;
    int32_t due;   // the delay until queued, then the absolute tick or millisecond
    int32_t kind;

    TaskRequest(Task* task_, int32_t delay, int32_t kind_) : task(task_), due(delay), kind(kind_) {}

    static void* operator new(size_t size);
    static void operator delete(void* slot) noexcept;
    // Returns a slot to the pool; fatal for an address outside it or a slot already free.
    static void release(void* slot);
    // Slots in use (for checks and tests).
    static int pool_in_use();
};

// The scheduler of one scene application: its tasks, a tick queue and a millisecond queue.
class TaskManager {
public:
    int32_t tick = 0;
    Task* tasks = nullptr;
    TaskRequest* timedRequests = nullptr;  // due by milliseconds of the clock, ascending
    TaskRequest* tickRequests = nullptr;   // due by tick, ascending, higher priority first within a tick
    const double* clock = nullptr;         // the owner's clock in seconds; none means time 0

    TaskManager() = default;
    explicit TaskManager(const double* clock_) : clock(clock_) {}
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;
    ~TaskManager() { clear(); }

    // Attaches a task; fatal when it already has a manager.
    void add(Task* task);
    // Cancels the task's requests and detaches it.
    void remove(Task* task);
    void insert_request(TaskRequest* request);
    void insert_timed_request(TaskRequest* request);
    void cancel_requests(Task* task);
    // Requests of the tick queue addressed to the task.
    int count_requests(Task* task);
    // One step: the tick's due requests, then the due millisecond requests, then the next tick.
    void run();
    int32_t now_ms() const;
    // Deletes every request and every task; the tick restarts at 0.
    void clear();

private:
    void dispatch(TaskRequest* request, TaskRequest*& queue);
    static void unqueue(TaskRequest* request, TaskRequest*& queue);
    void cancel_in(TaskRequest*& queue, Task* task);

    TaskRequest* running_ = nullptr;  // stays queued while its handler runs
};
