// A station whose send fails for this machine's own fault (the socket gone from under it) while it
// is in a session: the game's system application with networking, in a process of its own, meets
// the fault on its own thread (the game's send) or on the station's service thread (an
// acknowledgement or a keep-alive). Either way it ends as any fatal error does, on the game's
// thread: status 1, the report in error.log and in the box, no hang; and the host it had joined,
// in this test's process, is told that the player has left. Each run is ended by an alarm, so that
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

// The station's process: the game's application with networking joins the session at the port,
// then its sends on `failOn` fail while it goes on as the joining screen does, a frame every 10 ms.
// Exits 3 when nothing ended it.
[[noreturn]] void station(const fs::path& folder, uint16_t port, FailOn failOn) {
  ::alarm(60);
  if (::chdir(folder.c_str()) != 0) ::_exit(4);
  std::freopen("out.txt", "w", stderr);
  g_sys = new vrNetSysAppl("none.ini");
  platform::net_configure(loopback(port));
  g_sys->providerIndex = NetStation::kHostAddress;
  g_sys->net_start("ANN");
  double clock = 0;
  g_sys->clockMs = [&clock] { return clock; };
  char serverText[80] = {};
  // In the session once the host counts it among its players (the host answers no join of the
  // game's: the station goes on asking, once a second of its clock).
  for (int frame = 0; frame < 6000 && platform::net_host_player() == 0; ++frame, clock += 10) {
    g_sys->join_server("ANN", serverText);
    ::usleep(10000);
  }
  if (platform::net_host_player() == 0) ::_exit(5);
  g_failOn = failOn;
  for (int frame = 0; frame < 3000; ++frame, clock += 10) {
    g_sys->join_server("ANN", serverText);
    ::usleep(10000);
  }
  ::_exit(3);
}

struct FaultCase {
  const char* name;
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
  if (child == 0) station(folder, port, c.failOn);

  NetStation host(loopback(port));
  ASSERT_EQ(host.connect(NetStation::kLocalNetwork, true, 8, "racegroup"), platform::net_connected);
  SRMIMessage m;
  uint32_t joined = 0;
  EXPECT_TRUE(within(net_loopback::kPatienceMs, [&] {
    if (!host.receive(m) || m.kind != SRMIMessage::created) return false;
    joined = platform::netframe::get_u32(m.address);
    return true;
  }));
  // Told by the station's leaving where its socket still sends, else by its silence.
  EXPECT_TRUE(within(net_loopback::kPatienceMs, [&] {
    return host.receive(m) && m.kind == SRMIMessage::destroyed && platform::netframe::get_u32(m.address) == joined;
  }));
  EXPECT_TRUE(host.players().empty());

  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string out = read_file(folder / "out.txt");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " (the alarm: held for good)\n" << out;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  const std::string log = read_file(folder / "error.log");
  EXPECT_NE(log.find("Fatal error"), std::string::npos) << log;
  EXPECT_NE(log.find("[674/5/9] \nCannot send message"), std::string::npos) << log;
  // The box (its text on stderr without a window) says it once, as the internal error it is.
  EXPECT_NE(out.find("Error: \nInternal error"), std::string::npos) << out;
  EXPECT_NE(out.find("Cannot send message"), std::string::npos) << out;
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Threads, SendFault,
                         ::testing::Values(FaultCase{"on_the_games_thread", FailOn::main_thread},
                                           FaultCase{"on_the_service_thread", FailOn::other_threads}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
