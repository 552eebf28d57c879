// The cloud ticker.
#include "world/effects/cloud_ticker.h"

#include <unordered_map>

namespace {

std::unordered_map<const TaskManager*, CloudTicker*>& tickers() {
    // Never destroyed: a manager of a static object may close after the other statics.
    static auto* map = new std::unordered_map<const TaskManager*, CloudTicker*>();
    return *map;
}

}  // namespace

// --- the cloud's side ---

TickedCloud::~TickedCloud() {
    if (ticker_) ticker_->unlink(this);
}

void TickedCloud::join(Task& task) {
    task_ = &task;
    if (task.manager) CloudTicker::of(*task.manager).link(this);
}

void TickedCloud::start_ticking(int32_t delay) {
    if (!ticker_ || !task_->manager) return;
    startTick_ = task_->manager->tick + delay;
    restart_ = true;
    ticker_->wake(delay);
}

void TickedCloud::end_ticking(int32_t delay) {
    if (!ticker_ || !task_->manager) return;
    endTick_ = task_->manager->tick + delay;
    ticker_->wake(delay);
}

// --- the ticker ---

CloudTicker& CloudTicker::of(TaskManager& manager) {
    CloudTicker*& ticker = tickers()[&manager];
    if (!ticker) {
        ticker = new CloudTicker();
        manager.add(ticker);
    }
    return *ticker;
}

CloudTicker::~CloudTicker() {
    // The manager deletes its tasks in any order: clouds still here outlive their ticker idle.
    while (first_) unlink(first_);
    for (auto it = tickers().begin(); it != tickers().end(); ++it)
        if (it->second == this) {
            tickers().erase(it);
            break;
        }
}

void CloudTicker::link(TickedCloud* cloud) {
    cloud->ticker_ = this;
    cloud->prev_ = last_;
    cloud->next_ = nullptr;
    (last_ ? last_->next_ : first_) = cloud;
    last_ = cloud;
    ++count_;
}

void CloudTicker::unlink(TickedCloud* cloud) {
    (cloud->prev_ ? cloud->prev_->next_ : first_) = cloud->next_;
    (cloud->next_ ? cloud->next_->prev_ : last_) = cloud->prev_;
    cloud->prev_ = cloud->next_ = nullptr;
    cloud->ticker_ = nullptr;
    --count_;
}

void CloudTicker::run() {
    const int32_t now = manager->tick;
    bool busy = false;
    for (TickedCloud* cloud = first_; cloud;) {
        TickedCloud* following = cloud->next_;  // the cloud may be deleted below
        Task* task = cloud->task_;
        if (cloud->endTick_ >= 0 && cloud->endTick_ <= now) {
            delete task;  // leaves the manager and this list
        } else {
            if (cloud->startTick_ >= 0 && cloud->startTick_ <= now) {
                if (cloud->restart_) task->runCount = 0;
                cloud->restart_ = false;
                task->currentTime = now;
                task->run();
                ++task->runCount;
            }
            busy = busy || cloud->startTick_ >= 0 || cloud->endTick_ >= 0;
        }
        cloud = following;
    }
    if (busy) post(1);
}
