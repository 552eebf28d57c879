// Helpers of the tests that run the session transport on 127.0.0.1: a free port, the loopback
// configuration (broadcasts to 127.255.255.255, which Linux delivers on the loopback interface)
// and a bounded wait.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "net/transport/net_station.h"

namespace net_loopback {

// A port no socket of this machine uses just now.
inline uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline platform::NetConfig loopback(uint16_t port) {
  platform::NetConfig c;
  c.port = port;
  c.host = "127.0.0.1";
  c.broadcast = "127.255.255.255";
  return c;
}

// How long a test waits for what must come, in wall time: the wait ends as soon as it comes, so a
// bound far past what a quick machine needs costs a passing test nothing, and a slow or busy
// machine (two cores, sanitizers, other tests beside) still meets it. A wait that checks that
// nothing comes keeps its own short bound.
constexpr double kPatienceMs = 60000.0;

// True as soon as pred() is, checking every millisecond for at most `ms` of wall time.
template <class Pred>
bool within(double ms, Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(int64_t(ms * 1000));
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

}  // namespace net_loopback
