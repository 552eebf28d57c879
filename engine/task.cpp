// The task scheduler: request pool with next-fit allocation, the two ordered queues and dispatch.
#include "engine/task.h"

#include <new>

#include "engine/diagnostics.h"

namespace {

// Runs posted work at a chosen tick or millisecond. A Task wraps itself in a TaskRequest carrying
// a delay; its manager turns the delay into an absolute due time and links the request into one of
// two sorted queues. TaskManager::run dispatches from the queue heads, and freeing a request
// returns its slot to the static pool here. Managers share that pool, so its 500 slots limit them
// together.
alignas(TaskRequest) unsigned char request_pool[TaskRequest::pool_size][sizeof(TaskRequest)];
bool request_busy[TaskRequest::pool_size];
int request_cursor = 0;

}  // namespace

// ---- TaskRequest pool ----

void* TaskRequest::operator new(size_t)
{
    // The search begins at the slot handed out last, so a slot freed straight after use is taken
    // again. From a busy slot 499 the next index is (499 + 1) % 500 = 0.
    int index = request_cursor;
    for (int tried = 0; request_busy[index]; ++tried) {
        if (tried == pool_size) internal_error("Requests to task too many");
        index = (index + 1) % pool_size;
    }
    request_busy[index] = true;
    request_cursor = index;
    return request_pool[index];
}

void TaskRequest::operator delete(void* slot) noexcept
{
    if (slot) release(slot);
}

void TaskRequest::release(void* slot)
{
    const unsigned char* p = static_cast<const unsigned char*>(slot);
    const unsigned char* start = request_pool[0];
    // The address must be the start of a slot; one pointing inside a slot leaves a remainder and
    // is fatal.
    if (p < start || p >= start + sizeof request_pool || (p - start) % sizeof(TaskRequest) != 0)
        internal_error("Illegal free request to task(1)");
    size_t index = size_t(p - start) / sizeof(TaskRequest);
    if (!request_busy[index]) internal_error("Illegal free request to task(2)");
    request_busy[index] = false;
}

int TaskRequest::pool_in_use()
{
    int n = 0;
    for (bool busy : request_busy) n += busy;
    return n;
}

// ---- Task ----

Task::~Task()
{
    // dispatch and clear null manager before they delete a task, so remove runs here only for a
    // task deleted while still attached.
    if (manager) manager->remove(this);
}

void Task::post(int32_t delay)
{
    // The manager owns the request from here and may delete it at once, so no pointer to it is
    // kept.
    if (manager) manager->insert_request(new TaskRequest(this, delay, TaskRequest::run_task));
}

void Task::post_ms(int32_t delay)
{
    if (manager) manager->insert_timed_request(new TaskRequest(this, delay, TaskRequest::run_task));
}

void Task::post_delete(int32_t delay)
{
    if (manager) manager->insert_request(new TaskRequest(this, delay, TaskRequest::delete_task));
}

void Task::post_delete_ms(int32_t delay)
{
    if (manager) manager->insert_timed_request(new TaskRequest(this, delay, TaskRequest::delete_task));
}

void Task::post_restart(int32_t delay)
{
    if (manager) manager->insert_request(new TaskRequest(this, delay, TaskRequest::restart_task));
}

void Task::post_restart_ms(int32_t delay)
{
    if (manager) manager->insert_timed_request(new TaskRequest(this, delay, TaskRequest::restart_task));
}

void Task::detach()
{
    if (manager) manager->remove(this);
}

void Task::cancel_requests()
{
    if (manager) manager->cancel_requests(this);
}

int Task::count_requests()
{
    return manager ? manager->count_requests(this) : 0;
}

// ---- TaskManager ----

namespace {

TaskRequest* next_request(TaskRequest* r) { return static_cast<TaskRequest*>(r->next); }

void make_head(TaskRequest* request, TaskRequest*& queue)
{
    request->prev = nullptr;
    request->next = queue;
    if (queue) queue->prev = request;
    queue = request;
}

}  // namespace

void TaskManager::add(Task* task)
{
    if (task->manager) internal_error("TaskManager::add(Task*t) used twice");
    task->manager = this;
    if (!tasks)
        tasks = task;
    else
        task->linkAfter(tasks);
}

void TaskManager::remove(Task* task)
{
    // Requests go first because they point at the task. One whose handler is running stays queued
    // until dispatch frees it.
    cancel_requests(task);
    if (tasks == task) tasks = static_cast<Task*>(task->next);
    task->unlink();
    task->manager = nullptr;
}

void TaskManager::insert_request(TaskRequest* request)
{
    if (!request->task) {
        delete request;
        return;
    }
    request->due += tick;
    if (!tickRequests) {
        make_head(request, tickRequests);
        return;
    }
    // A request equal in task, due tick and kind is dropped. The running request is still queued
    // and counts too: a handler run at tick 7 by post(0) that calls post(0) again adds nothing.
    for (TaskRequest* r = tickRequests; r; r = next_request(r)) {
        if (r->task == request->task && r->due == request->due && r->kind == request->kind) {
            delete request;
            return;
        }
    }
    const int32_t prio = request->task->priority;
    TaskRequest* head = tickRequests;
    // With a head due at 10 with priority 1, a request due at 10 with priority 5 becomes the head,
    // while one due at 12 goes further back.
    if (head->due > request->due || (head->due == request->due && head->task->priority < prio)) {
        make_head(request, tickRequests);
        return;
    }
    TaskRequest* at = head;
    while (next_request(at) && next_request(at)->due < request->due) at = next_request(at);
    while (next_request(at) && next_request(at)->due == request->due && next_request(at)->task->priority > prio)
        at = next_request(at);
    request->linkAfter(at);
}

void TaskManager::insert_timed_request(TaskRequest* request)
{
    if (!request->task) {
        delete request;
        return;
    }
    // At 2000 ms a delay of 500 gives 2500. This queue ignores priority and keeps duplicates.
    request->due += now_ms();
    if (!timedRequests || timedRequests->due > request->due) {
        make_head(request, timedRequests);
        return;
    }
    TaskRequest* at = timedRequests;
    while (next_request(at) && next_request(at)->due < request->due) at = next_request(at);
    request->linkAfter(at);
}

void TaskManager::unqueue(TaskRequest* request, TaskRequest*& queue)
{
    // The head moves on before unlink, while next still leads to the rest of the queue.
    if (queue == request) queue = next_request(request);
    request->unlink();
}

void TaskManager::cancel_in(TaskRequest*& queue, Task* task)
{
    TaskRequest* r = queue;
    while (r) {
        TaskRequest* after = next_request(r);
        // The request whose handler is running is released by dispatch once the handler returns.
        if (r->task == task && r != running_) {
            unqueue(r, queue);
            delete r;
        }
        r = after;
    }
}

void TaskManager::cancel_requests(Task* task)
{
    cancel_in(tickRequests, task);
    cancel_in(timedRequests, task);
}

int TaskManager::count_requests(Task* task)
{
    // A handler counting its own task's requests also finds the tick request that is running it.
    int n = 0;
    for (TaskRequest* r = tickRequests; r; r = next_request(r)) n += r->task == task;
    return n;
}

int32_t TaskManager::now_ms() const
{
    // Fractions are cut off: 1.2509 s gives 1250. Without a clock, a positive delay never falls
    // due.
    return clock ? int32_t(*clock * 1000.0) : 0;
}

void TaskManager::dispatch(TaskRequest* request, TaskRequest*& queue)
{
    Task* task = request->task;
    // This is the planned time, not the actual one: a request due at 1000 ms but run at 1016 gives
    // 1000.
    task->currentTime = request->due;
    if (request->kind == TaskRequest::delete_task) {
        // running_ is not set for this request, so remove frees it with the others; neither it nor
        // the task may be used afterwards.
        remove(task);  // deletes this request too
        delete task;
        return;
    }
    if (request->kind == TaskRequest::restart_task) task->runCount = 0;
    running_ = request;
    task->run();
    running_ = nullptr;
    // The task must outlive its handler, so a handler ends its own task through post_delete. The
    // first run sees runCount 0.
    ++task->runCount;
    unqueue(request, queue);
    delete request;
}

void TaskManager::run()
{
    while (tickRequests && tickRequests->due <= tick) dispatch(tickRequests, tickRequests);
    while (timedRequests && now_ms() >= timedRequests->due) dispatch(timedRequests, timedRequests);
    // Advancing last means post(1) from a handler runs in the next step.
    ++tick;
}

void TaskManager::clear()
{
    tick = 0;
    for (TaskRequest** queue : {&tickRequests, &timedRequests}) {
        while (TaskRequest* r = *queue) {
            unqueue(r, *queue);
            delete r;
        }
    }
    while (Task* task = tasks) {
        tasks = static_cast<Task*>(task->next);
        task->unlink();
        // With manager null, the destructor does not call back into remove.
        task->manager = nullptr;
        delete task;
    }
}
