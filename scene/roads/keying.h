// Key lists: an ordered series of keyed poses (a matrix and a time per key), the base of every road path.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/math.h"

class Keying {
public:
    Keying() = default;
    Keying(const Keying&) = delete;
    Keying& operator=(const Keying&) = delete;
    virtual ~Keying() = default;

    // Sizes the list: count keys at the identity with time 0 (a negative count gives an empty list).
    void setCount(int32_t count);

    // Indexes outside 0..count-1 are ignored.
    void setKey(int32_t index, const T_Matrix& key);
    // The time is kept as a 32-bit float, as stored.
    void setTime(int32_t index, double time);

    int32_t count() const { return count_; }
    const T_Matrix& key(int32_t index) const { return keys_[size_t(index)]; }
    const T_Vector& point(int32_t index) const { return keys_[size_t(index)].row[3]; }
    float time(int32_t index) const { return times_[size_t(index)]; }

private:
    int32_t count_ = 0;
    std::unique_ptr<T_Matrix[]> keys_;
    std::unique_ptr<float[]> times_;
};
