// Loading and dropping world parts: the three-step load shared with the loader thread, and door linking.
#include "scene/world_part.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "engine/class_registry.h"
#include "engine/diagnostics.h"
#include "platform/process.h"
#include "scene/module.h"
#include "scene/scene_appl.h"
#include "scene/names.h"
#include "scene/node_call.h"
#include "scene/node_room.h"
#include "scene/viewer.h"

namespace {

bool isWorldPartDoor(vrNode* n) { return n->nodeType() == NT_DOOR && (n->flags & NODE_WORLD_PART_DOOR); }

// Every world-part door of a module, or under a node.
void forEachPartDoor(vrModule& module, const std::function<void(vrNodeDLDoor&)>& each) {
    module.forEachRoot([&](vrNode* n) {
        if (isWorldPartDoor(n)) each(*static_cast<vrNodeDLDoor*>(n));
        return 0;
    });
}
void forEachPartDoor(vrNode& root, const std::function<void(vrNodeDLDoor&)>& each) {
    root.visit([&](vrNode* n) {
        if (isWorldPartDoor(n)) each(*static_cast<vrNodeDLDoor*>(n));
        return 0;
    });
}

// Only world parts are linked: the channel's own module, first in its list, is not one.
bool isWorldPart(WorldPartChannel& channel, vrModule* module) {
    return module && !channel.modules().empty() && channel.modules().front().get() != module;
}

vrNode* rootNamed(vrModule* module, const char* name) {
    for (vrNode* list : {module->roots, module->spaceRoots}) {
        for (vrNode* n = list; n; n = n->nextNode()) {
            if (n->name() && std::strcmp(n->name(), name) == 0) return n;
        }
    }
    return nullptr;
}

// The room R that a world-part door leads into, when its part is in the channel.
vrNode* targetRoom(WorldPartChannel& channel, const vrNodeDLDoor& door) {
    vrModule* target = dl_module_find(channel, door.moduleName);
    return target ? rootNamed(target, door.roomName) : nullptr;
}

}  // namespace

vrModule* dl_module_find(WorldPartChannel& channel, const char* name) {
    if (!name) return nullptr;
    for (auto& m : channel.modules()) {
        if (m && !m->name.empty() && m->name == name) return m.get();
    }
    return nullptr;
}

void WorldPartChannel::moduleChanged(vrModule* module) { dl_module_link(*this, module); }

namespace {
uint64_t door_changes = 0;
}  // namespace

uint64_t world_part_door_changes() { return door_changes; }

void dl_module_link(WorldPartChannel& channel, vrModule* module) {
    if (!isWorldPart(channel, module)) return;
    forEachPartDoor(*module, [&](vrNodeDLDoor& door) {
        vrNode* room = targetRoom(channel, door);
        if (!room) return;
        ++door_changes;
        vrNode* own = door.getRoot();
        // The doors back from that room into this one lead here again.
        forEachPartDoor(*room, [&](vrNodeDLDoor& back) {
            if (module->name == back.moduleName && own->name() && std::strcmp(own->name(), back.roomName) == 0)
                back.roomBehind = own;
        });
        door.roomBehind = room;
    });
}

void dl_module_unlink(WorldPartChannel& channel, vrModule* module) {
    if (!isWorldPart(channel, module)) return;
    forEachPartDoor(*module, [&](vrNodeDLDoor& door) {
        vrNode* room = targetRoom(channel, door);
        if (!room) return;
        ++door_changes;
        forEachPartDoor(*room, [&](vrNodeDLDoor& back) {
            if (module->name == back.moduleName) back.roomBehind = nullptr;
        });
        door.roomBehind = nullptr;
    });
}

void dl_drop_proxies(vrModule* module) {
    if (!module) return;
    std::vector<vrNodeCall*> proxies, sources;
    module->forEachRoot([&](vrNode* n) {
        if (n->nodeType() != NT_CALL) return 0;
        auto* call = static_cast<vrNodeCall*>(n);
        if (call->proxyFlag) proxies.push_back(call);
        else if (call->proxy) sources.push_back(call);
        return 0;
    });
    // Proxies held here first: a source of this part then finds its proxy already gone.
    for (vrNodeCall* proxy : proxies) {
        auto* source = static_cast<vrNodeCall*>(proxy->called);
        if (source && source->proxy == proxy) source->proxy = nullptr;
        proxy->vrNode::detach();
        delete proxy;
    }
    for (vrNodeCall* source : sources) {
        if (!source->proxy) continue;
        source->proxy->vrNode::detach();
        delete source->proxy;
        source->proxy = nullptr;
    }
}

void LoaderThread::start(WorldPartChannel& channel) {
    if (running_.load()) return;
    channel_ = &channel;
    stop_ = false;
    done_ = false;
    job_ = false;
    lastRequest_.clear();
    running_ = true;
    thread_.start([this] { run(); });
}

void LoaderThread::run() {
    for (;;) {
        event_.wait(30000);  // a time-out is treated like a signal
        if (stop_.load(std::memory_order_acquire)) break;
        if (job_.load(std::memory_order_acquire)) {
            try {
                FatalErrorCatch onThisThread;
                loadModuleStep(jobName_.c_str(), 1);
                done_.store(true, std::memory_order_release);
            } catch (DeferredFatal& fatal) {
                // The part stays unplaced; the main thread reports the failure at its next look.
                failure_ = std::move(fatal.text);
                failed_.store(true, std::memory_order_release);
            }
            {
                std::lock_guard<std::mutex> guard(jobLock_);
                job_.store(false, std::memory_order_release);
            }
            jobEnded_.notify_all();
        }
    }
}

void LoaderThread::waitForJob() {
    std::unique_lock<std::mutex> lock(jobLock_);
    jobEnded_.wait(lock, [this] { return !job_.load(std::memory_order_acquire); });
}

void LoaderThread::stop() {
    if (!running_.load()) return;
    // A running load is finished first.
    waitForJob();
    stop_.store(true, std::memory_order_release);
    event_.set();
    thread_.join();
    running_ = false;
    // A part loaded but never placed, and parts still waiting, go with the loader. Its pending name
    // references are settled first so that none is left pointing into it.
    if (!loadedPart_.empty()) scene_resolve();
    loadedPart_.clear();
    deleteQueued();
}

void LoaderThread::reportFailure() {
    if (platform::process_exiting() || !failed_.exchange(false, std::memory_order_acq_rel)) return;
    report_deferred_fatal(failure_.c_str());
}

void LoaderThread::post(const char* name) {
    reportFailure();
    if (!name || !*name) return;
    if (pace_ > 0 && (job_.load(std::memory_order_acquire) || done_.load(std::memory_order_acquire))) {
        if (++postsSinceRequest_ < pace_) return;
        waitForJob();
        reportFailure();
    }
    if (job_.load(std::memory_order_acquire)) return;
    if (done_.load(std::memory_order_acquire)) {
        // The part placed is the one loaded, whatever this post names.
        loadModuleStep(jobName_.c_str(), 2);
        if (vrStateModTable* table = channel_->stateTable()) table->switch_off(jobName_.c_str());
        done_.store(false, std::memory_order_release);
        return;
    }
    // The whole name is compared: two parts whose names end alike are different requests.
    if (lastRequest_ == name) return;
    if (dl_module_find(*channel_, name)) return;
    lastRequest_ = name;
    if (vrStateModTable* table = channel_->stateTable()) table->add(name);
    loadModuleStep(name, 0);
    jobName_ = name;
    postsSinceRequest_ = 0;
    job_.store(true, std::memory_order_release);
    event_.set();
}

vrModule* LoaderThread::currentPart() {
    vrViewer* viewer = channel_->viewer();
    if (!viewer || !viewer->room) return nullptr;
    return static_cast<vrModule*>(static_cast<vrNode*>(viewer->room)->owner);
}

int LoaderThread::waiting() const {
    std::lock_guard<std::mutex> guard(ringLock_);
    return (head_ - tail_ + kRingSize) % kRingSize;
}

namespace {
std::vector<WorldPartKeeper>& world_part_keepers() {
    static std::vector<WorldPartKeeper> keepers;
    return keepers;
}
}  // namespace

void add_world_part_keeper(WorldPartKeeper keeper) {
    auto& keepers = world_part_keepers();
    if (keeper && std::find(keepers.begin(), keepers.end(), keeper) == keepers.end()) keepers.push_back(keeper);
}

bool node_in_part(const vrNode* node, const vrModule* part) {
    return node && part && const_cast<vrNode*>(node)->getRoot()->owner == part;
}

bool part_has_room(const vrModule* part, const vrNode* room) {
    if (!part || !room) return false;
    for (vrNode* list : {part->roots, part->spaceRoots})
        for (vrNode* n = list; n; n = n->nextNode())
            if (n == room) return true;
    return false;
}

bool world_part_kept(const vrModule* part) {
    for (WorldPartKeeper keeper : world_part_keepers())
        if (keeper(part)) return true;
    return false;
}

void LoaderThread::queueNeighbour(vrModule* part, vrModule* current) {
    ModuleList& list = channel_->modules();
    // The channel's own module and the current part are never dropped, nor a part that something
    // the game holds stands in.
    if (!part || part == current || list.empty() || list.front().get() == part) return;
    if (world_part_kept(part)) return;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.get() == part; });
    if (it == list.end()) return;  // already taken out through another door
    // Once gone, the part may be asked for again by the same name.
    if (lastRequest_ == part->name) lastRequest_.clear();
    if (vrStateModTable* table = channel_->stateTable()) table->switch_on(part->name.c_str());
    run_room_teardowns(part);
    dl_module_unlink(*channel_, part);
    dl_drop_proxies(part);
    channel_->moduleLeaving(part);
    std::lock_guard<std::mutex> guard(ringLock_);
    const int next = (head_ + 1) % kRingSize;
    if (next == tail_) internal_error("DL Module to delete too many");
    it->release();
    list.erase(it);
    head_ = next;
    ring_[head_] = part;
}

void LoaderThread::deleteQueued() {
    for (;;) {
        vrModule* part = nullptr;
        {
            std::lock_guard<std::mutex> guard(ringLock_);
            if (tail_ == head_) return;
            tail_ = (tail_ + 1) % kRingSize;
            part = ring_[tail_];
            ring_[tail_] = nullptr;
        }
        delete part;
    }
}

vrModule* LoaderThread::loadModuleStep(const char* name, int step) {
    switch (step) {
    case 0: {
        vrModule* current = currentPart();
        if (!current) return nullptr;
        forEachPartDoor(*current, [&](vrNodeDLDoor& door) {
            if (door.roomBehind) queueNeighbour(static_cast<vrModule*>(door.roomBehind->owner), current);
        });
        return nullptr;
    }
    case 1: {
        deleteQueued();
        std::string directory, sceneFile, description;
        channel_->moduleFileNames(name, directory, sceneFile, description);
        // Loaded into a list of its own: the channel's list stays the main thread's until step 2.
        loadedPart_.clear();
        // The device is the main thread's: the part's textures are made when it is placed.
        ModuleLoadOptions options = channel_->loadOptions();
        options.uploadTextures = false;
        vrModule* part = load_b3d(loadedPart_, directory.c_str(), sceneFile.c_str(), description.c_str(), options);
        if (!part) internal_error("Incorrect module name");
        return part;
    }
    case 2: {
        if (loadedPart_.empty()) return nullptr;
        if (const char* unresolved = scene_resolve()) internal_error(unresolved);
        std::unique_ptr<vrModule> part = std::move(loadedPart_.front());
        loadedPart_.clear();
        vrModule* placed = part.get();
        if (channel_->loadOptions().direct3d) prepare_device_textures(*placed);
        ModuleList& list = channel_->modules();
        if (list.empty()) list.push_back(std::move(part));
        else list.insert(list.begin() + 1, std::move(part));
        channel_->moduleChanged(placed);
        return placed;
    }
    default:
        return nullptr;
    }
}

vrModule* LoaderThread::loadDirect(const char* name) {
    // The direct path changes the list itself: a load in flight is finished and placed first.
    waitForJob();
    reportFailure();
    if (done_.exchange(false)) loadModuleStep(jobName_.c_str(), 2);
    ModuleList& list = channel_->modules();
    if (vrModule* current = currentPart()) {
        forEachPartDoor(*current, [&](vrNodeDLDoor& door) {
            if (door.roomBehind) queueNeighbour(static_cast<vrModule*>(door.roomBehind->owner), current);
        });
        deleteQueued();
        // The channel's own module stays: only a world part is dropped here, and only one that
        // nothing the game holds stands in (it stays, and the viewer is put back from it).
        if (!list.empty() && list.front().get() != current && !world_part_kept(current)) {
            if (vrStateModTable* table = channel_->stateTable()) table->switch_on(current->name.c_str());
            run_room_teardowns(current);
            dl_module_unlink(*channel_, current);
            dl_drop_proxies(current);
            channel_->moduleLeaving(current);
            auto it = std::find_if(list.begin(), list.end(), [&](const auto& m) { return m.get() == current; });
            if (it != list.end()) list.erase(it);
            channel_->viewer()->room = nullptr;
        }
    }
    // A part that stayed is not loaded a second time.
    vrModule* part = dl_module_find(*channel_, name);
    if (!part) {
        std::string directory, sceneFile, description;
        channel_->moduleFileNames(name, directory, sceneFile, description);
        part = load_b3d(list, directory.c_str(), sceneFile.c_str(), description.c_str(), channel_->loadOptions());
        if (!part) internal_error("Incorrect module name");
        if (const char* unresolved = scene_resolve()) internal_error(unresolved);
        if (vrStateModTable* table = channel_->stateTable()) {
            table->add(name);
            table->switch_off(name);
        }
        channel_->moduleChanged(part);
    }
    vrViewer* viewer = channel_->viewer();
    vrNode* room = viewer ? part->findObject(viewer->roomName) : nullptr;
    if (!room) internal_error("Module has not needed room");
    viewer->room = room;
    lastRequest_.clear();
    return part;
}
