// The UDP socket over the POSIX socket calls.
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Sends and receives IPv4 datagrams without blocking, sorting errno into a few outcomes the caller
// can act on. open() must succeed before data can flow; wait_readable() can then wait for input,
// and receive() takes one datagram. Callers see host order throughout: addresses are converted
// here on the way out and in receive() on the way in.
sockaddr_in to_sockaddr(uint32_t ip, uint16_t port) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = htonl(ip);
  s.sin_port = htons(port);
  return s;
}

}  // namespace

UdpSocket::Opened UdpSocket::open(uint16_t port, bool anyInterface) {
  close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return Opened::no_socket;
  const int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const sockaddr_in a = to_sockaddr(anyInterface ? INADDR_ANY : INADDR_LOOPBACK, port);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    // close() may overwrite errno, so the bind error is kept across it for the caller.
    const int error = errno;
    close();
    errno = error;
    return Opened::not_bound;
  }
  return Opened::ok;
}

void UdpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

UdpSocket::Sent UdpSocket::send_to(uint32_t ip, uint16_t port, const void* bytes, size_t n) {
  const sockaddr_in s = to_sockaddr(ip, port);
  if (::sendto(fd_, bytes, n, 0, reinterpret_cast<const sockaddr*>(&s), sizeof s) >= 0) return Sent::ok;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR) return Sent::busy;
  if (errno == EBADF || errno == ENOTSOCK || errno == EFAULT || errno == EINVAL) return Sent::fault;
  return Sent::lost;  // unreachable, refused: what the network or a peer does
}

bool UdpSocket::wait_readable(int ms) {
  pollfd p{fd_, POLLIN, 0};
  // A failed poll, such as one interrupted by a signal, also gives false, while a pending socket
  // error gives true and is left for receive() to report.
  return ::poll(&p, 1, ms) > 0;
}

UdpSocket::Received UdpSocket::receive(void* buffer, size_t capacity) {
  Received r;
  sockaddr_in s{};
  socklen_t len = sizeof s;
  // MSG_TRUNC makes the result the datagram's full length: 1500 bytes into a 512-byte buffer
  // report size 1500, with only 512 written.
  const ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&s), &len);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) r.kind = Received::empty;
    else if (errno == EINTR || errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH)
      r.kind = Received::transient;
    else r.kind = Received::fault;
    return r;
  }
  r.kind = Received::datagram;
  r.size = size_t(n);
  r.ip = ntohl(s.sin_addr.s_addr);
  r.port = ntohs(s.sin_port);
  return r;
}

bool parse_ipv4(const char* text, uint32_t& ip) {
  in_addr a{};
  // On failure ip keeps its old value.
  if (inet_pton(AF_INET, text, &a) != 1) return false;
  ip = ntohl(a.s_addr);
  return true;
}

}  // namespace platform
