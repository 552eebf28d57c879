// Key lists: sizing and the two bounded setters.
#include "scene/roads/keying.h"

// Manages the storage of a key list: setCount replaces both arrays with fresh ones, dropping the
// old keys, and the setters write only inside the size last set.
void Keying::setCount(int32_t count) {
    count_ = count > 0 ? count : 0;
    keys_ = count_ ? std::make_unique<T_Matrix[]>(size_t(count_)) : nullptr;
    times_ = count_ ? std::make_unique<float[]>(size_t(count_)) : nullptr;
}

void Keying::setKey(int32_t index, const T_Matrix& key) {
    if (index >= 0 && index < count_) keys_[size_t(index)] = key;
}

void Keying::setTime(int32_t index, double time) {
    if (index >= 0 && index < count_) times_[size_t(index)] = float(time);
}
