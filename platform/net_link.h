// One reliable stream between two stations over datagrams: what is sent is numbered and kept until
// the other side acknowledges it, and sent again meanwhile; what arrives is put back in order and
// each number taken once. Numbers start at 1 and do not wrap within a session (2^32 messages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/net_frame.h"

namespace platform {

class NetLink {
 public:
  // Arrivals further ahead of the next expected number than this are dropped (sent again later).
  static constexpr uint32_t kWindow = 1024;
  // A kept datagram not acknowledged within this time goes out again.
  static constexpr double kResendMs = 60.0;

  struct Arrival {
    netframe::Header header;
    std::vector<uint8_t> payload;
  };

  // Numbers a reliable datagram and keeps it; returns its bytes, to be sent now.
  const std::vector<uint8_t>& push(netframe::Header h, const void* payload, size_t n, double now);
  // Everything numbered below `next` has arrived: it is no longer kept.
  void acknowledge(uint32_t next);
  // Each kept datagram sent longer than kResendMs ago goes to `send` again (oldest first).
  template <class Send>
  void resend_due(double now, Send&& send);
  // A reliable datagram that arrived: appends to `ready` every datagram now next in order (none for
  // a duplicate, or for one that must wait for an earlier number).
  void arrive(const netframe::Header& h, const uint8_t* payload, std::vector<Arrival>& ready);
  // The acknowledgement to send: the next number expected.
  uint32_t expected() const { return expected_; }
  size_t kept() const { return kept_.size(); }
  size_t waiting() const { return early_.size(); }

 private:
  struct Kept {
    uint32_t seq;
    std::vector<uint8_t> datagram;
    double sentAt;
  };
  uint32_t next_ = 1;
  std::deque<Kept> kept_;
  uint32_t expected_ = 1;
  std::map<uint32_t, Arrival> early_;
};

template <class Send>
void NetLink::resend_due(double now, Send&& send) {
  for (Kept& k : kept_) {
    if (now - k.sentAt < kResendMs) continue;
    k.sentAt = now;
    send(k.datagram);
  }
}

}  // namespace platform
