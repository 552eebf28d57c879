// The session transport's station as the network targets drive it: without a socket, on a clock
// that the input moves on, joining through the host's offer and answer that the input begins with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_common.h"
#include "net/transport/net_station.h"

namespace fuzz {

// The nonce the join is asked under, and the host's address.
constexpr uint32_t kJoinNonce = 0x2468ACE1u;
inline const platform::NetPeerAddr kNetHost{0x0A000001u, 28960};

// The stations' clock in milliseconds; each input starts it at 0.
inline double& net_clock_ms() {
    static double ms = 0;
    return ms;
}

inline std::unique_ptr<platform::NetStation> make_station() {
    return std::make_unique<platform::NetStation>(platform::NetConfig{}, platform::NetShim{},
                                                  [] { return net_clock_ms(); });
}

// A station that asked to join the session "racegroup", and the host's answer it was given.
struct Joining {
    std::unique_ptr<platform::NetStation> station;
    const uint8_t* answer = nullptr;
    size_t answerSize = 0;
    int result = 0;  // join_without_socket's: 1 joined, -1 refused, 0 nothing to take
};

// Reads the offer and the answer (two pieces, next_piece) from `at` and joins through them; false,
// with no station made, when the input ends first.
inline bool join_from_input(const uint8_t* data, size_t size, size_t& at, Joining& out) {
    const uint8_t* offer = nullptr;
    size_t offerSize = 0;
    if (!next_piece(data, size, at, offer, offerSize) || !next_piece(data, size, at, out.answer, out.answerSize))
        return false;
    out.station = make_station();
    out.result = out.station->join_without_socket("racegroup", kNetHost, kJoinNonce, offer, offerSize, out.answer,
                                                  out.answerSize);
    return true;
}

}  // namespace fuzz
