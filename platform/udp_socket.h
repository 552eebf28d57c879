// A non-blocking IPv4 UDP socket: the system's socket calls that the session transport (net/) sends
// and receives its datagrams through. Addresses and ports are in host order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class UdpSocket {
 public:
  enum class Opened { ok, no_socket, not_bound };
  enum class Sent { ok, busy, fault, lost };  // busy: try again; fault: this machine's own; lost: the network's
  struct Received {
    enum Kind { datagram, empty, transient, fault } kind = empty;  // transient: a peer's or the network's
    size_t size = 0;  // the whole datagram's size, more than the buffer when it was cut
    uint32_t ip = 0;
    uint16_t port = 0;
  };

  UdpSocket() = default;
  ~UdpSocket() { close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Opens a broadcast-capable socket bound to `port` (0: any) on every interface, or on the loopback
  // interface only. The system's error number stays set after a failure.
  Opened open(uint16_t port, bool anyInterface);
  void close();
  bool is_open() const { return fd_ >= 0; }

  Sent send_to(uint32_t ip, uint16_t port, const void* bytes, size_t n);
  // Waits at most `ms` for a datagram to read; false when none came.
  bool wait_readable(int ms);
  // The next waiting datagram into the buffer, cut to its capacity.
  Received receive(void* buffer, size_t capacity);

 private:
  int fd_ = -1;
};

// A dotted IPv4 address, in host order; false for text that is none.
bool parse_ipv4(const char* text, uint32_t& ip);

}  // namespace platform
