// The lockstep test setting (HAULWAY_LOCKSTEP) against what a folder may hold besides the stations'
// own files: a station goes through the network screens to NEW GAME, where its session opens and
// its clock is paced and stepped with its peers', and must lose no file, hang on none, and say in
// warn.log what it refused, ignored or waited for. Each run is ended by an alarm, so that a station
// held for good fails its case instead of the whole program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game_folder.h"
#include "input_script.h"
#include "tests/net_loopback.h"

namespace fs = std::filesystem;

namespace {

struct Script : InputScript<Script> {
  Script() : InputScript(4) {}
};

// The intro ended, the first run's driver named, NETWORK, HOST, NEW GAME (a session: the clock
// paced from here), and `frames` frames on. Returns the frame count to run.
int host_new_game(const test_world::GameFolder& folder, int frames) {
  Script s;
  s.text += "2 char  \n";
  s.type("HOST").key("13").wait(4).click(100, 158).wait(4);  // NETWORK
  s.click(430, 405).wait(4).click(430, 127).wait(frames);                 // HOST, NEW GAME
  folder.write("keys.txt", s.text);
  const uint16_t port = net_loopback::free_port();
  std::string ini = folder.read("truck.ini");
  const std::string keys = "netport=" + std::to_string(port) + "\nnethost=127.0.0.1\nnetbroadcast=127.255.255.255\n";
  const size_t at = ini.find("[ENV]");
  ini = at == std::string::npos ? ini + "[ENV]\n" + keys : ini.insert(ini.find('\n', at) + 1, keys);
  folder.write("truck.ini", ini);
  return s.frame;
}

// Starts the game headless in the folder with HAULWAY_LOCKSTEP set, ended by SIGALRM after
// `limit` seconds whatever it waits on.
pid_t start_station(const test_world::GameFolder& folder, int frames, const std::string& lockstep, unsigned limit) {
  const std::string binary = std::string(HAULWAY_BINARY_DIR) + "/haulway";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string name = std::string(*e).substr(0, std::string(*e).find('='));
    if (name != "HAULWAY_START" && name != "HAULWAY_PLATFORM" && name != "HAULWAY_INPUT" && name != "HAULWAY_FRAMES" &&
        name != "HAULWAY_LOCKSTEP")
      env.emplace_back(*e);
  }
  env.push_back("HAULWAY_PLATFORM=headless");
  env.push_back("HAULWAY_INPUT=keys.txt");
  env.push_back("HAULWAY_FRAMES=" + std::to_string(frames));
  env.push_back("HAULWAY_LOCKSTEP=" + lockstep);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dir = folder.path().string(), out = (folder / "out.txt").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::alarm(limit);  // kept across the exec
    ::execve(binary.c_str(), const_cast<char* const*>(std::vector<const char*>{binary.c_str(), nullptr}.data()),
             envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status, or -1 when the station did not exit (the alarm ended it).
int finish(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process id that no program has any more.
long gone_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return long(pid);
}

constexpr unsigned kLimit = 120;  // far past a case's few seconds: only a held station reaches it
const std::string kNotes = "the driver's own notes\n";

}  // namespace

// A file the case puts in the game's folder before the run: text, or a FIFO (fifo set).
struct Placed {
  std::string name, text;
  bool fifo = false;
};

TEST(NetLockstep, AStationLosesNoFileHangsOnNoneAndSaysWhatItRefused) {
  const std::string dead = "p 0.000 " + std::to_string(gone_pid()) + "\n";
  struct Case {
    const char* what;
    std::string setting;
    std::vector<Placed> placed;
    std::string warned;  // in warn.log
    bool stepped;        // the station ran in lockstep: its own file says it left its session
  } cases[] = {
      {"a file of the player's named", "notes.txt", {{"notes.txt", kNotes}},
       "HAULWAY_LOCKSTEP: notes.txt is not a station's file and is left as it is", false},
      {"a file of the player's where the copy goes", "lockstep/server", {{"lockstep/server.new", kNotes}},
       "HAULWAY_LOCKSTEP: lockstep/server.new is not a station's file", false},
      {"a folder that is a file", "notes.txt/server", {{"notes.txt", kNotes}},
       "HAULWAY_LOCKSTEP: notes.txt is not a folder", false},
      {"a FIFO in the folder", "lockstep/server", {{"lockstep/client", "", true}},
       "lockstep: lockstep/client is not a station's file; not waited for", true},
      {"a hand-made file of another's time", "lockstep/server", {{"lockstep/client", "p 0.000\n"}},
       "lockstep: lockstep/client names no program that still runs (\"p 0.000\")", true},
      {"a time that is no number", "lockstep/server", {{"lockstep/client", "p nan\n"}},
       "lockstep: lockstep/client holds no paced time (\"p nan\")", true},
      {"a killed station's leftover", "lockstep/server", {{"lockstep/client", dead}},
       "lockstep: lockstep/client names no program that still runs", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_world::GameFolder folder("lockstep_case");
    const int frames = host_new_game(folder, 40);
    for (const Placed& p : c.placed) {
      fs::create_directories((folder / p.name).parent_path());
      if (p.fifo) ASSERT_EQ(::mkfifo((folder / p.name).c_str(), 0644), 0);
      else folder.write(p.name, p.text);
    }
    EXPECT_EQ(finish(start_station(folder, frames, c.setting, kLimit)), 0) << folder.read("out.txt");
    for (const Placed& p : c.placed) {
      struct stat st;
      if (::lstat((folder / p.name).c_str(), &st) != 0) ADD_FAILURE() << p.name << " is gone";
      else if (p.fifo) EXPECT_TRUE(S_ISFIFO(st.st_mode)) << p.name;
      else EXPECT_EQ(folder.read(p.name), p.text) << p.name;
    }
    EXPECT_NE(folder.read("warn.log").find(c.warned), std::string::npos) << folder.read("warn.log");
    EXPECT_EQ(folder.read(c.setting).rfind("- ", 0) == 0, c.stepped) << folder.read(c.setting);
  }
}

// A peer that is in its session and behind, and whose program runs, is waited for: after a few
// seconds of it warn.log says so (while the wait lasts), and the station goes on once the peer
// leaves its session.
TEST(NetLockstep, AStationSaysWhileItWaitsOnAPeerBehindIt) {
  test_world::GameFolder folder("lockstep_wait");
  const int frames = host_new_game(folder, 40);
  const fs::path peer = folder / "lockstep" / "client";
  fs::create_directories(peer.parent_path());
  auto say = [&](const std::string& text) {  // whole, as a station writes it
    folder.write("lockstep/client.new", text);
    fs::rename(folder / "lockstep/client.new", peer);
  };
  say("p 0.000 " + std::to_string(::getpid()) + "\n");
  const pid_t station = start_station(folder, frames, "lockstep/server", kLimit);
  const std::string waited = "has waited 5 s for lockstep/client, at 0 ms";
  bool said = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kLimit);
       !said && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    said = folder.read("warn.log").find(waited) != std::string::npos;
  EXPECT_TRUE(said) << folder.read("warn.log");
  say("- " + std::to_string(::getpid()) + "\n");
  EXPECT_EQ(finish(station), 0) << folder.read("out.txt");
  EXPECT_EQ(folder.read("lockstep/server").rfind("- ", 0), 0u) << folder.read("lockstep/server");
}
