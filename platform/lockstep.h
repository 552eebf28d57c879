// Headless stations in separate processes stepping their paced clocks in lockstep (HAULWAY_LOCKSTEP).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Stations in separate processes on one machine (a test's) run in lockstep when HAULWAY_LOCKSTEP
// names each one's own file in a folder that holds one file per station: a paced station waits
// for every other paced station whose paced time is behind its own, so their frames line up
// however slowly either runs (wall time alone lines them up only on a machine quick enough to
// keep the frame rate). A station not in a session is not waited for, nor one whose program no
// longer runs (a killed run's leftover file), nor one whose file has not changed for kGoneMs (a
// program that hangs).
// The setting may name anything, so the station writes only its own file and the copy it renames
// over it, and only where each is absent or already a station's file; it opens every file without
// waiting (a FIFO would hold an ordinary open for good) and takes only a regular file that parses.
// What it refuses or does not wait for, and a wait of more than kSayWaitMs, it says in warn.log.
class Lockstep {
public:
    static Lockstep& lockstep();
    ~Lockstep();
    Lockstep(const Lockstep&) = delete;
    Lockstep& operator=(const Lockstep&) = delete;

    bool on = false;
    // "p <ms> <process id>" while in a session, "- <process id>" otherwise; written whole by a
    // rename, so that a reader never meets half a line.
    void publish(bool inSession, double ms);
    // Waits until no paced peer is behind `ms` by more than a frame.
    void wait_for_peers(double ms);

private:
    Lockstep();
    struct Peer {
        std::filesystem::path file;
        std::string last;
        std::chrono::steady_clock::time_point changed;
        unsigned told = 0;  // which of its faults warn.log has had
    };
    // Reads a peer's file: true, with its paced time, when it is a paced station that still runs.
    bool paced_peer(Peer& p, double& theirs);
    void refuse(const std::string& why);

    std::filesystem::path own, copy;
    std::vector<Peer> peers;
    bool closing = false;
};

}  // namespace platform
