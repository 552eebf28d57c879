// One reliable, ordered stream between two stations: numbering, keeping, acknowledging, reordering.
#include "net/transport/net_link.h"

namespace platform {

const std::vector<uint8_t>* NetLink::push(netframe::Header h, const void* payload, size_t n, double now) {
  h.seq = next_++;
  kept_.push_back(Kept{h.seq, netframe::encode(h, payload, n), now});
  if (unsent_ > 0 || h.seq - base() >= kWindow) {
    ++unsent_;
    return nullptr;
  }
  return &kept_.back().datagram;
}

void NetLink::acknowledge(uint32_t next, const uint8_t* early, size_t n) {
  // Only what went out can have arrived: an acknowledgement of more covers no held datagram.
  while (kept_.size() > unsent_ && kept_.front().seq < next) kept_.pop_front();
  const size_t out = kept_.size() - unsent_;
  if (!early || out == 0) return;
  n = std::min(n, size_t(kWindow / 8));
  for (size_t i = 0; i < n * 8; ++i) {
    if (!(early[i / 8] & (1u << (i % 8)))) continue;
    const uint32_t seq = next + 1 + uint32_t(i);
    // The oldest is never taken as arrived (everything before it was, so it would have been taken
    // in order): it goes on being sent, and a peer that says otherwise is still given up on.
    if (seq <= kept_.front().seq) continue;
    const size_t at = seq - kept_.front().seq;
    if (at >= out) break;
    kept_[at].arrived = true;
  }
}

std::vector<uint8_t> NetLink::early_arrivals() const {
  std::vector<uint8_t> bits;
  for (const auto& [seq, arrival] : early_) {
    const uint32_t i = seq - expected_ - 1;
    if (i >= kWindow) break;
    if (bits.size() <= i / 8) bits.resize(i / 8 + 1, 0);
    bits[i / 8] |= uint8_t(1u << (i % 8));
  }
  return bits;
}

void NetLink::arrive(const netframe::Header& h, const uint8_t* payload, std::vector<Arrival>& ready) {
  if (h.seq < expected_ || h.seq - expected_ >= kWindow) return;  // taken already, or too far ahead
  if (h.seq != expected_) {
    early_.try_emplace(h.seq, Arrival{h, std::vector<uint8_t>(payload, payload + h.length)});
    return;
  }
  ready.push_back(Arrival{h, std::vector<uint8_t>(payload, payload + h.length)});
  ++expected_;
  for (auto it = early_.find(expected_); it != early_.end(); it = early_.find(expected_)) {
    ready.push_back(std::move(it->second));
    early_.erase(it);
    ++expected_;
  }
}

}  // namespace platform
