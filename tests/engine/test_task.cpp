// The task scheduler: ordering within and across ticks, duplicates, kinds, the millisecond queue, the pool.
#include <functional>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "engine/task.h"

namespace {

// Runs of the scheduler are checked through a shared trace: each Probe appends its name when the
// manager runs it, then calls an optional handler that may post, cancel or detach. Tests post
// requests with a delay, step the manager with run, and compare the trace or the queues. The
// fixture empties the trace before each test and afterwards checks that every request has gone
// back to the pool, which is shared by all managers.
std::vector<std::string> trace;

// A task that records its runs and can act from inside its handler.
class Probe : public Task {
public:
    Probe(std::string name_, int32_t prio, bool* destroyed_ = nullptr)
        : Task(prio), name(std::move(name_)), destroyed(destroyed_) {}
    ~Probe() override
    {
        if (destroyed) *destroyed = true;
    }
    void run() override
    {
        // Recorded before the handler is called, so the trace shows the order in which runs began.
        trace.push_back(name);
        if (on_run) on_run(*this);
    }
    std::string name;
    bool* destroyed;
    std::function<void(Probe&)> on_run;
};

class TaskTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        trace.clear();
        pool_before = TaskRequest::pool_in_use();
    }
    void TearDown() override
    {
        // Clearing comes first because a test may end with requests still queued. Only those that
        // clear fails to give back count as leaked.
        manager.clear();
        EXPECT_EQ(TaskRequest::pool_in_use(), pool_before) << "requests leaked from the pool";
        CoreFixture::TearDown();
    }
    Probe* make(const std::string& name, int32_t prio)
    {
        Probe* p = new Probe(name, prio);
        // From here on the manager owns the task and deletes it on clear, so a test must not
        // delete it unless it takes it out of the manager by doing so or detaches it first.
        manager.add(p);
        return p;
    }
    std::vector<std::string> queued_names()
    {
        std::vector<std::string> names;
        for (TaskRequest* r = manager.tickRequests; r; r = static_cast<TaskRequest*>(r->next))
            names.push_back(static_cast<Probe*>(r->task)->name);
        return names;
    }

    TaskManager manager;
    int pool_before = 0;
};

using Names = std::vector<std::string>;

TEST_F(TaskTest, SameTickOrderFollowsTheInsertionRule)
{
    struct Case {
        std::vector<std::pair<std::string, int>> posts;  // name, priority; all due at tick 3
        Names order;
    } cases[] = {
        {{{"P", 5}, {"Q", 5}, {"R", 5}}, {"P", "R", "Q"}},  // never in front of a head of equal priority
        {{{"P", 5}, {"Q", 5}, {"H", 9}}, {"H", "P", "Q"}},
        {{{"P", 5}, {"Q", 5}, {"L", 1}}, {"P", "Q", "L"}},
        {{{"L", 1}, {"M", 5}, {"H", 9}, {"N", 5}}, {"H", "N", "M", "L"}},
    };
    // A new request goes in front of waiting ones of equal priority, but not in front of an equal
    // head. With P, Q and R all at 5, Q goes behind P and R then goes between them: P, R, Q. In
    // the last case N stops behind H but passes M, which has the same priority.
    for (const Case& c : cases) {
        for (auto& [name, prio] : c.posts) make(name, prio)->post(3);
        EXPECT_EQ(queued_names(), c.order);
        // Requests due at tick 3 need four steps, for ticks 0, 1, 2 and 3.
        for (int i = 0; i < 4; ++i) manager.run();
        EXPECT_EQ(trace, c.order);
        trace.clear();
        // This also sets the tick back to 0, so the next case's requests are due at tick 3 again.
        manager.clear();
    }
}

TEST_F(TaskTest, EarlierTicksRunFirstWhateverThePriority)
{
    make("late-high", 100)->post(2);
    make("soon-low", 0)->post(1);
    make("now", 50)->post(0);
    manager.run();
    EXPECT_EQ(trace, (Names{"now"}));
    manager.run();
    manager.run();
    EXPECT_EQ(trace, (Names{"now", "soon-low", "late-high"}));
    EXPECT_EQ(manager.tick, 3);
}

TEST_F(TaskTest, StageTasksRunInStageOrderEveryTick)
{
    for (int stage : {0, 20, 400, 10, 30, 40, 11, 21, 31}) {
        Probe* p = make(std::to_string(stage), stage);
        // Each task posts itself for the following tick, so the second step has to repeat the same
        // order from requests made during the first.
        p->on_run = [](Probe& self) { self.post(1); };
        p->post_restart(0);
    }
    manager.run();
    manager.run();
    Names one_tick = {"400", "40", "31", "30", "21", "20", "11", "10", "0"};
    Names expected = one_tick;
    expected.insert(expected.end(), one_tick.begin(), one_tick.end());
    EXPECT_EQ(trace, expected);
}

TEST_F(TaskTest, DuplicatesAreDroppedOnlyWhenTaskDueAndKindMatch)
{
    Probe* a = make("a", 1);
    Probe* b = make("b", 1);
    a->post(2);
    a->post(2);
    EXPECT_EQ(a->count_requests(), 1);
    a->post_restart(2);
    a->post(3);
    b->post(2);
    // The three are the plain and the restart request for tick 2 and the plain one for tick 3. The
    // request of b for tick 2 counts for b alone.
    EXPECT_EQ(a->count_requests(), 3);
    EXPECT_EQ(b->count_requests(), 1);
}

TEST_F(TaskTest, HandlerRepostingItsRunningRequestIsADuplicate)
{
    Probe* a = make("a", 1);
    a->on_run = [](Probe& self) {
        self.post(0);          // same task, due and kind as the running request: dropped
        self.post_restart(0);  // another kind: runs in this same step
        // The second run then posts nothing, so the trace ends after two entries.
        self.on_run = nullptr;
    };
    a->post(0);
    manager.run();
    EXPECT_EQ(trace, (Names{"a", "a"}));
    EXPECT_EQ(a->runCount, 1);  // the restart reset the count before its run
    EXPECT_EQ(a->currentTime, 0);
}

TEST_F(TaskTest, RunCountAndCurrentTime)
{
    Probe* a = make("a", 1);
    a->post(0);
    a->post(1);
    manager.run();
    manager.run();
    EXPECT_EQ(a->runCount, 2);
    EXPECT_EQ(a->currentTime, 1);
    a->post_restart(0);
    manager.run();
    // Two steps have passed, so the restart is due at tick 2. It sets the count from 2 back to 0,
    // and its own run makes it 1.
    EXPECT_EQ(a->runCount, 1);
    EXPECT_EQ(a->currentTime, 2);
}

TEST_F(TaskTest, DeleteRequestRemovesAndDeletesTheTask)
{
    bool destroyed = false;
    Probe* a = new Probe("a", 1, &destroyed);
    manager.add(a);
    a->post(5);
    a->post_ms(10);
    a->post_delete(1);
    // This step is tick 0 and the deletion is due at tick 1, so the task must survive it. Its
    // later requests in both queues then go with it, and its handler is never run.
    manager.run();
    EXPECT_FALSE(destroyed);
    manager.run();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(manager.tasks, nullptr);
    EXPECT_EQ(manager.tickRequests, nullptr);
    EXPECT_EQ(manager.timedRequests, nullptr);
    EXPECT_TRUE(trace.empty());
}

TEST_F(TaskTest, DetachedTasksPostNothing)
{
    // A local object must not be added to the manager, which would delete it on clear.
    Probe loose("loose", 1);
    int before = TaskRequest::pool_in_use();
    loose.post(0);
    loose.post_ms(0);
    loose.post_delete(0);
    loose.post_restart_ms(0);
    EXPECT_EQ(TaskRequest::pool_in_use(), before);
    EXPECT_EQ(loose.count_requests(), 0);
    loose.detach();
    loose.cancel_requests();
}

TEST_F(TaskTest, MillisecondQueue)
{
    double clock = 0.0;
    // The clock counts in seconds while the queue counts in milliseconds, so 0.0205 stands for
    // 20.5 ms: enough for b at 20, too early for a at 30.
    manager.clock = &clock;
    Probe* a = make("a", 1);
    Probe* b = make("b", 99);
    a->post_ms(30);
    b->post_ms(20);
    a->post_ms(30);  // no duplicate check in this queue
    EXPECT_EQ(a->count_requests(), 0);  // only the tick queue is counted
    manager.run();
    EXPECT_TRUE(trace.empty());
    clock = 0.0205;
    manager.run();
    EXPECT_EQ(trace, (Names{"b"}));
    // Slightly more than 30 ms, so that rounding in the conversion cannot cut the time down to 29.
    clock = 0.0300001;
    manager.run();
    EXPECT_EQ(trace, (Names{"b", "a", "a"}));
    EXPECT_EQ(a->currentTime, 30);

    clock = 1.9999;  // 1999.9 ms truncates to 1999
    EXPECT_EQ(manager.now_ms(), 1999);
}

TEST_F(TaskTest, WithoutClockMillisecondRequestsRunAtTheNextStep)
{
    make("a", 1)->post_ms(0);
    // Without a clock the time stays at 0, so this request is not due and is left for the clear in
    // TearDown.
    make("b", 1)->post_ms(1);
    manager.run();
    EXPECT_EQ(trace, (Names{"a"}));
}

TEST_F(TaskTest, HandlerMayCancelOrDetachItsOwnTask)
{
    Probe* a = make("a", 1);
    // The request being run belongs to the same task, so cancelling must not lead to it being
    // released twice, which is fatal.
    a->on_run = [](Probe& self) { self.cancel_requests(); };
    a->post(0);
    a->post(4);
    manager.run();
    EXPECT_EQ(a->count_requests(), 0);

    Probe* b = make("b", 1);
    b->on_run = [](Probe& self) { self.detach(); };
    b->post(0);
    b->post_ms(5);
    manager.run();
    EXPECT_EQ(b->manager, nullptr);
    EXPECT_EQ(manager.timedRequests, nullptr);
    // After detaching, the manager no longer deletes the task, so the test has to.
    delete b;
}

TEST_F(TaskTest, ClearDeletesEverythingAndRestartsTheTick)
{
    bool destroyed = false;
    Probe* a = new Probe("a", 1, &destroyed);
    manager.add(a);
    make("b", 2)->post(3);
    a->post_ms(3);
    manager.run();
    manager.clear();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(manager.tick, 0);
    EXPECT_EQ(manager.tasks, nullptr);
    EXPECT_EQ(TaskRequest::pool_in_use(), pool_before);
}

TEST_F(TaskTest, AddingTwiceIsFatal)
{
    Probe* a = make("a", 1);
    EXPECT_EQ(EXIT_CODE_OF(manager.add(a)), 1);
    TaskManager other;
    // Belonging to any manager is enough to be refused, and the task stays with its first one.
    EXPECT_EQ(EXIT_CODE_OF(other.add(a)), 1);
    EXPECT_NE(boxes.back().find("TaskManager::add(Task*t) used twice"), std::string::npos);
    EXPECT_EQ(a->manager, &manager);
}

TEST_F(TaskTest, AttachedTaskDestroyedDirectlyLeavesItsManager)
{
    Probe* a = make("a", 1);
    Probe* b = make("b", 1);
    a->post(0);
    b->post(0);
    // The destructor has to take the task off the list and its request out of the queue; otherwise
    // the next step would run a deleted object.
    delete a;
    manager.run();
    EXPECT_EQ(trace, (Names{"b"}));
    EXPECT_EQ(manager.tasks, b);
}

TEST_F(TaskTest, PoolHoldsFiveHundredAndTheNextIsFatal)
{
    // The loop below fills the whole pool, so no slot may be in use beforehand.
    ASSERT_EQ(pool_before, 0);
    Probe* a = make("a", 1);
    // Each request gets its own tick, because equal ones would be dropped as duplicates and leave
    // the pool short of full.
    for (int i = 0; i < TaskRequest::pool_size; ++i) a->post(i);
    EXPECT_EQ(TaskRequest::pool_in_use(), 500);
    EXPECT_EQ(EXIT_CODE_OF(a->post(1000)), 1);
    EXPECT_NE(boxes.back().find("Requests to task too many"), std::string::npos);

    // Freed slots are found again wherever they are.
    manager.run();
    manager.run();
    a->post(2000);
    // The two steps ran the requests for ticks 0 and 1, and one was added: 500 - 2 + 1 = 499.
    EXPECT_EQ(TaskRequest::pool_in_use(), 499);
}

TEST_F(TaskTest, ReleasingForeignOrFreeSlotsIsFatal)
{
    int outside = 0;
    EXPECT_EQ(EXIT_CODE_OF(TaskRequest::release(&outside)), 1);
    EXPECT_NE(boxes.back().find("Illegal free request to task(1)"), std::string::npos);

    Probe* a = make("a", 1);
    a->post(0);
    // The address has to be noted before the step, which empties the queue. It still lies inside
    // the pool afterwards, so the second message is expected and not the first.
    void* slot = manager.tickRequests;
    manager.run();  // the request went back to the pool
    EXPECT_EQ(EXIT_CODE_OF(TaskRequest::release(slot)), 1);
    EXPECT_NE(boxes.back().find("Illegal free request to task(2)"), std::string::npos);
}

}  // namespace
