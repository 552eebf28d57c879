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

void NetLink::acknowledge(uint32_t next) {
  // Only what went out can have arrived: an acknowledgement of more covers no held datagram.
  while (kept_.size() > unsent_ && kept_.front().seq < next) kept_.pop_front();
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
