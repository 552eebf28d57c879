// Headless stations stepping in lockstep through one small file each in a shared folder.
#include "platform/lockstep.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/process.h"

namespace platform {
namespace {

using lockstep_clock = std::chrono::steady_clock;
constexpr double kGoneMs = 300000.0;
constexpr double kSayWaitMs = 5000.0;
constexpr double kSlackMs = virtual_frame_ms;
// A station's line is a few dozen bytes: a longer file is not a station's.
constexpr size_t kMaxText = 80;

double ms_between(lockstep_clock::time_point a, lockstep_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// What a station's file says: nothing yet (a test makes the files empty before its stations start),
// out of any session, or paced to `ms` by the program `pid` (0: a line that names none).
struct StationText {
    enum Kind { bad, unstarted, out, paced } kind = bad;
    double ms = 0.0;
    long pid = 0;
};

// The line and its newline are all the text.
bool whole(const std::string& text, int used)
{
    return used >= 0 && size_t(used) <= text.size() && text.compare(size_t(used), std::string::npos, "\n") == 0;
}

StationText parse_station(const std::string& text)
{
    StationText s;
    int used = -1;
    if (text.empty()) {
        s.kind = StationText::unstarted;
    } else if (text == "-\n" || (std::sscanf(text.c_str(), "- %ld%n", &s.pid, &used) == 1 && whole(text, used))) {
        s.kind = StationText::out;
    } else if (used = -1, std::sscanf(text.c_str(), "p %lf %ld%n", &s.ms, &s.pid, &used) == 2 && whole(text, used)) {
        s.kind = StationText::paced;
    } else if (used = -1, s.pid = 0, std::sscanf(text.c_str(), "p %lf%n", &s.ms, &used) == 1 && whole(text, used)) {
        s.kind = StationText::paced;
    } else {
        s.pid = 0;
    }
    return s;
}

bool runs(long pid)
{
    return pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

enum class Read { text, missing, not_regular, unreadable };

// The file's text when it is a regular file, opened without waiting: an ordinary open of a FIFO
// waits for a writer, for good if none comes.
Read read_station_file(const std::filesystem::path& file, std::string& text)
{
    text.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Read::missing : errno == ELOOP ? Read::not_regular : Read::unreadable;
    Read r = Read::not_regular;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char bytes[kMaxText + 1];
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n < 0) {
            r = Read::unreadable;
        } else {
            text.assign(bytes, size_t(n));
            r = Read::text;
        }
    }
    ::close(fd);
    return r;
}

// What the station may write over: nothing, or what a station or its test wrote.
bool station_file_or_none(const std::filesystem::path& file)
{
    std::string text;
    const Read r = read_station_file(file, text);
    return r == Read::missing || (r == Read::text && parse_station(text).kind != StationText::bad);
}

// The kinds of a peer's fault, each said once.
enum Told : unsigned { not_station = 1, not_finite = 2, not_running = 4, unchanged = 8 };

}  // namespace

Lockstep& Lockstep::lockstep()
{
    static Lockstep l;
    return l;
}

Lockstep::Lockstep()
{
    const char* env = std::getenv("HAULWAY_LOCKSTEP");
    if (!env || !*env) return;
    own = env;
    copy = own.string() + ".new";
    std::filesystem::path folder = own.parent_path();
    if (folder.empty()) folder = ".";
    struct stat st;
    std::string refused;
    if (own.filename().empty()) refused = own.string() + " names no file in its folder";
    else if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) refused = folder.string() + " is not a folder";
    else
        for (const std::filesystem::path* file : {&own, &copy})
            if (refused.empty() && !station_file_or_none(*file))
                refused = file->string() + " is not a station's file and is left as it is";
    if (!refused.empty()) {
        refuse(refused);
        return;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename() != own.filename() && entry.path().extension() != ".new")
            peers.push_back({entry.path(), {}, lockstep_clock::now()});
    on = true;
}

// At the program's end the station is in no session: the others go on without it.
Lockstep::~Lockstep()
{
    closing = true;
    publish(false, 0.0);
}

void Lockstep::refuse(const std::string& why)
{
    on = false;
    // The log may be gone at the program's end; nobody waits for this station's file then anyway.
    if (!closing) warning(("HAULWAY_LOCKSTEP: " + why + "; this station runs without lockstep").c_str());
}

void Lockstep::publish(bool inSession, double ms)
{
    if (!on) return;
    char line[kMaxText];
    const long pid = long(::getpid());
    const int n = inSession ? std::snprintf(line, sizeof line, "p %.3f %ld\n", ms, pid)
                            : std::snprintf(line, sizeof line, "- %ld\n", pid);
    // The copy is checked at the start; opened without waiting and checked again, it cannot hold
    // the station on a FIFO put there since.
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return refuse(copy.string() + " cannot be written: " + std::strerror(errno));
    struct stat st;
    bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && n > 0 && n < int(sizeof line) &&
                   ::write(fd, line, size_t(n)) == n;
    written = ::close(fd) == 0 && written;
    if (!written) return refuse(copy.string() + " cannot be written");
    if (::rename(copy.c_str(), own.c_str()) != 0) return refuse(own.string() + " cannot be written: " + std::strerror(errno));
}

bool Lockstep::paced_peer(Peer& p, double& theirs)
{
    std::string text;
    const Read r = read_station_file(p.file, text);
    const lockstep_clock::time_point now = lockstep_clock::now();
    if (text != p.last) p.last = text, p.changed = now;
    if (r == Read::missing) return false;  // gone while the others run: nobody to wait for
    StationText s;
    if (r == Read::text) s = parse_station(text);
    const char* fault = nullptr;
    Told kind = not_station;
    if (s.kind == StationText::bad) fault = "is not a station's file";
    else if (s.kind != StationText::paced) return false;
    else if (!std::isfinite(s.ms)) fault = "holds no paced time", kind = not_finite;
    else if (!runs(s.pid)) fault = "names no program that still runs", kind = not_running;
    if (!fault) {
        theirs = s.ms;
        return true;
    }
    if (!(p.told & kind)) {
        p.told |= kind;
        std::string said = "lockstep: " + p.file.string() + " " + fault;
        if (s.kind == StationText::paced) said += " (\"" + text.substr(0, text.size() - 1) + "\")";
        warning((said + "; not waited for").c_str());
    }
    return false;
}

void Lockstep::wait_for_peers(double ms)
{
    for (Peer& p : peers) {
        const lockstep_clock::time_point began = lockstep_clock::now();
        bool said = false;
        for (double theirs = 0.0; paced_peer(p, theirs) && theirs < ms - kSlackMs;) {
            const lockstep_clock::time_point now = lockstep_clock::now();
            if (ms_between(p.changed, now) > kGoneMs) {
                if (!(p.told & unchanged)) {
                    p.told |= unchanged;
                    warning(("lockstep: " + p.file.string() + " has not changed for " +
                             std::to_string(int(kGoneMs / 1000)) + " s; not waited for").c_str());
                }
                break;
            }
            if (!said && ms_between(began, now) > kSayWaitMs) {
                said = true;
                char line[160];
                std::snprintf(line, sizeof line, "at %.0f ms of its sessions, has waited %.0f s for ", ms,
                              kSayWaitMs / 1000);
                char at[64];
                std::snprintf(at, sizeof at, ", at %.0f ms", theirs);
                warning(("lockstep: this station, " + std::string(line) + p.file.string() + at).c_str());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

}  // namespace platform
