// World parts loaded on demand behind doors: the channel's loader record and its background thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/thread.h"
#include "scene/module_loading.h"

class vrNode;
class vrStateModTable;
class vrViewer;

// What a channel gives world-part loading: its module list (its own module first, the loaded parts
// after it), its viewer and its state-change table. The list is only changed on the main thread.
class WorldPartChannel {
public:
    virtual ~WorldPartChannel() = default;
    virtual ModuleList& modules() = 0;
    virtual vrViewer* viewer() = 0;
    virtual vrStateModTable* stateTable() { return nullptr; }
    virtual ModuleLoadOptions loadOptions() { return {}; }
    // A part has just been put into the list: the channel links its doors.
    virtual void moduleChanged(vrModule* module);
    // A part is about to be taken out of the list (on the main thread; it is deleted later,
    // possibly on the loader thread): what plays from it stops now.
    virtual void moduleLeaving(vrModule*) {}
    virtual void moduleFileNames(const char* part, std::string& directory, std::string& sceneFile,
                                 std::string& description) {
        ::moduleFileNames(part, directory, sceneFile, description);
    }
};

// Whether something the game still holds stands in a world part or reaches into it (a truck, a
// box, a camera): such a part is not dropped when the loader makes room for another, since its
// deletion (on the loader thread) would free that thing under the game. Whatever makes such things
// adds its rule when it makes one; adding a rule twice keeps one. Every rule is asked before a part
// leaves the channel, on the main thread.
using WorldPartKeeper = bool (*)(const vrModule* part);
void add_world_part_keeper(WorldPartKeeper keeper);
// Whether a rule keeps the part.
bool world_part_kept(const vrModule* part);
// Whether a node (a room or anything under one) belongs to the part; false for none.
bool node_in_part(const vrNode* node, const vrModule* part);
// Whether a room is one of the part's top-level rooms, by its address alone: for a room kept by
// something that may outlive the scenes it was taken from (a program-wide camera).
bool part_has_room(const vrModule* part, const vrNode* room);

// The first module of the channel's list with that name; unnamed modules never match.
vrModule* dl_module_find(WorldPartChannel& channel, const char* name);
// Links the world-part doors of a newly placed part and of the parts it leads into.
void dl_module_link(WorldPartChannel& channel, vrModule* module);
// Clears the doors that lead into or out of a part before it goes.
void dl_module_unlink(WorldPartChannel& channel, vrModule* module);
// How often world-part doors have been linked or cleared (main thread): a trace from room to room
// may answer otherwise once this has changed.
uint64_t world_part_door_changes();

// Before a part goes: removes the door proxies it holds for call nodes of other parts, and the
// proxies its own call nodes have in other parts, so that no call node is left with a proxy or a
// called node that the part's deletion frees.
void dl_drop_proxies(vrModule* module);

class LoaderThread {
public:
    static constexpr int kRingSize = 100;

    LoaderThread() = default;
    ~LoaderThread() { stop(); }
    LoaderThread(const LoaderThread&) = delete;
    LoaderThread& operator=(const LoaderThread&) = delete;

    void start(WorldPartChannel& channel);
    // Called by the scene walk when drawing reaches a door whose part is not loaded.
    void post(const char* name);
    // Paced placing, for runs on a virtual clock: a requested part is placed at exactly the
    // `posts`-th post after its request, the main thread waiting for the read if it has not
    // finished by then, so that when a part joins does not hang on how fast the machine reads.
    // 0 (the default) places a part at the first post after its read finished.
    void pace(int posts) { pace_ = posts; }
    // Waits for a running load, then ends the thread.
    void stop();

    // The three steps of a load: 0 and 2 on the main thread, 1 on the loader thread.
    vrModule* loadModuleStep(const char* name, int step);
    // The direct path (main thread): drops the current part and its neighbours and loads a part.
    vrModule* loadDirect(const char* name);

    // Main thread: a load that failed on the loader thread ends the program here, with the fatal
    // message the loader wrote to the logs (the loader thread never ends the process itself).
    void reportFailure();

    bool busy() const { return job_.load(std::memory_order_acquire); }
    bool loaded() const { return done_.load(std::memory_order_acquire); }
    int waiting() const;

private:
    void run();
    // Takes a neighbour part of the current one out of the channel and queues it for deletion.
    void queueNeighbour(vrModule* part, vrModule* current);
    void deleteQueued();
    vrModule* currentPart();

    WorldPartChannel* channel_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> job_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::string failure_;            // written by the loader thread before failed_ is set
    std::string jobName_;            // written by the main thread before job_ is set
    std::string lastRequest_;        // the name of the last part whose load was started
    int pace_ = 0;                   // see pace()
    int postsSinceRequest_ = 0;
    ModuleList loadedPart_;          // step 1's part, put into the channel's list by step 2
    platform::AutoResetEvent event_;
    platform::Thread thread_;
    // The main thread sleeps on this while a load it must see finished runs (no spinning).
    std::mutex jobLock_;
    std::condition_variable jobEnded_;
    void waitForJob();

    // Parts taken out of the channel, waiting for the loader thread to delete them.
    mutable std::mutex ringLock_;
    vrModule* ring_[kRingSize] = {};
    int head_ = 0, tail_ = 0;
};
