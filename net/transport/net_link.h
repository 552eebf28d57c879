// One reliable stream between two stations over datagrams: what is sent is numbered and kept until
// the other side acknowledges it, and sent again meanwhile; what arrives is put back in order and
// each number taken once. Numbers start at 1 and do not wrap within a session (2^32 messages).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "net/transport/net_frame.h"

namespace platform {

class NetLink {
 public:
  // Arrivals further ahead of the next expected number than this are dropped (sent again later).
  static constexpr uint32_t kWindow = 1024;
  // A kept datagram not acknowledged within this time goes out again; each further try waits
  // twice as long as the one before, up to kMaxResendMs.
  static constexpr double kResendMs = 60.0;
  static constexpr double kMaxResendMs = 1000.0;
  // A datagram is sent again at most this many times (about 6 s with the waits between): a peer
  // that has not acknowledged it by then is not listening, and the station drops it.
  static constexpr int kMaxResends = 8;
  // Resends to one peer are paced: at most this many a second, in bursts of at most kResendBurst,
  // so that a peer that acknowledges nothing cannot make the station flood the network.
  static constexpr double kResendsPerSecond = 1000.0;
  static constexpr double kResendBurst = 200.0;

  struct Arrival {
    netframe::Header header;
    std::vector<uint8_t> payload;
  };

  // Numbers a reliable datagram and keeps it; returns its bytes, to be sent now, or null while it
  // lies beyond the window of the oldest one not yet acknowledged: the other side would drop it, and
  // sending it again would spend the resends' pacing on what cannot be taken. It goes out from
  // send_opened once the acknowledgements catch up.
  const std::vector<uint8_t>* push(netframe::Header h, const void* payload, size_t n, double now);
  // Each kept datagram not yet sent that the window now takes goes to `send` (oldest first); these
  // are first sends, not resends. Returns how many went.
  template <class Send>
  size_t send_opened(double now, Send&& send);
  // Everything numbered below `next` has arrived: it is no longer kept. `early` (n bytes, bit i of
  // byte i / 8 for number next + 1 + i) tells which later ones arrived too: those are not sent
  // again, so that one lost datagram does not make the ones after it go again while it is resent.
  void acknowledge(uint32_t next, const uint8_t* early = nullptr, size_t n = 0);
  // The arrivals after the next expected one, as acknowledge takes them (at most kWindow / 8 bytes).
  std::vector<uint8_t> early_arrivals() const;
  // Each kept datagram whose wait is over goes to `send` again (oldest first), as far as the
  // pacing allows; returns how many went.
  template <class Send>
  size_t resend_due(double now, Send&& send);
  // A reliable datagram that arrived: appends to `ready` every datagram now next in order (none for
  // a duplicate, or for one that must wait for an earlier number).
  void arrive(const netframe::Header& h, const uint8_t* payload, std::vector<Arrival>& ready);
  // The acknowledgement to send: the next number expected.
  uint32_t expected() const { return expected_; }
  size_t kept() const { return kept_.size(); }
  // The oldest datagram not yet acknowledged was sent its last time and its last wait is over: the
  // other side takes nothing.
  bool given_up(double now) const {
    return !kept_.empty() && kept_.front().resends >= kMaxResends && now - kept_.front().sentAt >= kMaxResendMs;
  }
  size_t waiting() const { return early_.size(); }

 private:
  struct Kept {
    uint32_t seq;
    std::vector<uint8_t> datagram;
    double sentAt;
    int resends = 0;
    bool arrived = false;  // the other side said it has it, waiting there for an earlier one
  };
  // The oldest number not yet acknowledged.
  uint32_t base() const { return kept_.empty() ? next_ : kept_.front().seq; }
  uint32_t next_ = 1;
  size_t unsent_ = 0;  // the newest kept, held back by the window
  double credit_ = kResendBurst, creditAt_ = 0.0;
  std::deque<Kept> kept_;
  uint32_t expected_ = 1;
  std::map<uint32_t, Arrival> early_;
};

template <class Send>
size_t NetLink::resend_due(double now, Send&& send) {
  if (now > creditAt_) credit_ = std::min(kResendBurst, credit_ + (now - creditAt_) * kResendsPerSecond / 1000.0);
  creditAt_ = std::max(creditAt_, now);
  size_t sent = 0;
  const size_t out = kept_.size() - unsent_;
  for (size_t i = 0; i < out; ++i) {
    Kept& k = kept_[i];
    if (credit_ < 1.0) break;
    if (k.resends >= kMaxResends || k.arrived) continue;
    const double wait = std::min(kResendMs * double(1u << std::min(k.resends, 16)), kMaxResendMs);
    if (now - k.sentAt < wait) continue;
    k.sentAt = now;
    ++k.resends;
    credit_ -= 1.0;
    ++sent;
    send(k.datagram);
  }
  return sent;
}

template <class Send>
size_t NetLink::send_opened(double now, Send&& send) {
  size_t sent = 0;
  while (unsent_ > 0) {
    Kept& k = kept_[kept_.size() - unsent_];
    if (k.seq - base() >= kWindow) break;
    k.sentAt = now;
    --unsent_;
    ++sent;
    send(k.datagram);
  }
  return sent;
}

}  // namespace platform
