// A station whose send fails for this machine's own fault (the socket gone from under it) while it
// is in a session: the game's system application with networking, in a process of its own, hosts
// or joins a session and meets the fault on its own thread (the game's send) or on the station's
// service thread (an acknowledgement or a keep-alive). Either way it ends as any fatal error does,
// on the game's thread: status 1, the report in error.log and in the box, no hang; and the other
// station, in this test's process, is told that its peer has left. Each run is ended by an alarm, so that
// a process held for good fails its case instead of the whole program.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "net/net_sys_appl.h"
#include "net/transport/net_frame.h"
#include "net/transport/net_station.h"
#include "net/transport/net_transport.h"
#include "tests/net_loopback.h"
#include "tests/sanitized_build.h"

namespace {

// Which threads' sends fail, with EBADF, from the moment it is set.
enum class FailOn { nobody, main_thread, other_threads };
std::atomic<FailOn> g_failOn{FailOn::nobody};

bool send_fails_here() {
  switch (g_failOn.load()) {
    case FailOn::nobody: return false;
    case FailOn::main_thread: return ::gettid() == ::getpid();
    case FailOn::other_threads: return ::gettid() != ::getpid();
  }
  return false;
}

}  // namespace

// The system's send as this program sees it: the real one, unless this thread's sends are to fail.
extern "C" ssize_t sendto(int fd, const void* bytes, size_t n, int flags, const sockaddr* to, socklen_t length) {
  using Send = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
  static const Send real = reinterpret_cast<Send>(::dlsym(RTLD_NEXT, "sendto"));
  if (send_fails_here()) {
    errno = EBADF;
    return -1;
  }
  return real(fd, bytes, n, flags, to, length);
}

namespace {

namespace fs = std::filesystem;
using net_loopback::free_port;
using net_loopback::loopback;
using net_loopback::within;
using platform::NetStation;
using platform::SRMIMessage;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

vrNetSysAppl* g_sys = nullptr;  // the station's application, reachable until its process ends

// The station's process: the game's application with networking hosts the session at the port (as
// the serving screen does) or joins it (as the joining screen does), a frame every 10 ms. Once the
// other station is in the session, its sends on `failOn` fail. Exits 3 when nothing ended it.
[[noreturn]] void station(const fs::path& folder, uint16_t port, bool hosts, FailOn failOn) {
  ::alarm(60);
  if (::chdir(folder.c_str()) != 0) ::_exit(4);
  std::freopen("out.txt", "w", stderr);
  g_sys = new vrNetSysAppl("none.ini");
  platform::net_configure(loopback(port));
  g_sys->providerIndex = NetStation::kHostAddress;
  g_sys->net_start(hosts ? "TOM" : "ANN");
  double clock = 0;
  g_sys->clockMs = [&clock] { return clock; };
  char serverText[80] = {};
  // The joiner asks to join and the host looks for another server (and then serves), once a
  // second of its clock, each sending from the game's thread; neither answers the other.
  const auto frame = [&] {
    if (!hosts) g_sys->join_server("ANN", serverText);
    else if (!g_sys->wait_for_players(0)) g_sys->serve_joins("Host");
    ::usleep(10000);
    clock += 10;
  };
  uint8_t other[12];
  for (int i = 0; i < 6000 && platform::net_first_player(other) != 0; ++i) frame();
  if (platform::net_first_player(other) != 0) ::_exit(5);
  g_failOn = failOn;
  for (int i = 0; i < 3000; ++i) frame();
  ::_exit(3);
}

struct FaultCase {
  const char* name;
  bool hosts;  // the failing station hosts the session (else it joins the test's)
  FailOn failOn;
};

class SendFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SendFault, EndsTheProgramAsAFatalErrorAndThePeerIsToldItLeft) {
  const FaultCase c = GetParam();
  const fs::path folder = fs::temp_directory_path() /
                          ("haulway-send-fault-" + std::string(c.name) + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const uint16_t port = free_port();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) station(folder, port, c.hosts, c.failOn);

  // The other station: it is told the failing one has left by its leaving where its socket still
  // sends, else by its silence.
  NetStation other(loopback(port));
  SRMIMessage m;
  if (c.hosts) {
    ASSERT_TRUE(within(net_loopback::kPatienceMs, [&] {
      return other.connect(NetStation::kHostAddress, false, 8, "racegroup") == platform::net_connected;
    }));
    const uint32_t host = other.host_id();
    EXPECT_TRUE(within(net_loopback::kPatienceMs, [&] {
      return other.receive(m) && m.kind == SRMIMessage::destroyed && platform::netframe::get_u32(m.address) == host;
    }));
    EXPECT_FALSE(other.connected());  // the session is over for it
  } else {
    ASSERT_EQ(other.connect(NetStation::kLocalNetwork, true, 8, "racegroup"), platform::net_connected);
    uint32_t joined = 0;
    EXPECT_TRUE(within(net_loopback::kPatienceMs, [&] {
      if (!other.receive(m) || m.kind != SRMIMessage::created) return false;
      joined = platform::netframe::get_u32(m.address);
      return true;
    }));
    EXPECT_TRUE(within(net_loopback::kPatienceMs, [&] {
      return other.receive(m) && m.kind == SRMIMessage::destroyed && platform::netframe::get_u32(m.address) == joined;
    }));
    EXPECT_TRUE(other.players().empty());
  }

  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string out = read_file(folder / "out.txt");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " (the alarm: held for good)\n" << out;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_EQ(sanitizer_report_at(out), std::string::npos) << out.substr(sanitizer_report_at(out), 6000);
  const std::string log = read_file(folder / "error.log");
  EXPECT_NE(log.find("Fatal error"), std::string::npos) << log;
  EXPECT_NE(log.find("[674/5/9] \nCannot send message"), std::string::npos) << log;
  // The box (its text on stderr without a window) says it, as the internal error it is.
  EXPECT_NE(out.find("Error: \nInternal error"), std::string::npos) << out;
  EXPECT_NE(out.find("Cannot send message"), std::string::npos) << out;
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Threads, SendFault,
                         ::testing::Values(FaultCase{"joiner_on_the_games_thread", false, FailOn::main_thread},
                                           FaultCase{"joiner_on_the_service_thread", false, FailOn::other_threads},
                                           FaultCase{"host_on_the_games_thread", true, FailOn::main_thread},
                                           FaultCase{"host_on_the_service_thread", true, FailOn::other_threads}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
