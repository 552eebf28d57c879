// Fuzzes the object root's persistence: element chains read from a stream, saved again and read back alike.
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "engine/element.h"
#include "engine/math.h"
#include "engine/memstream.h"
#include "engine/stream.h"
#include "fuzz/fuzz_common.h"

namespace {

// An element with a payload after the root's words, as the game's persistent objects have.
class Placed : public Element {
public:
    T_Matrix place;
    T_Plane ground;
    char name[32] = {};

    Element* load_new(std::istream& in) override {
        auto element = std::make_unique<Placed>();
        element->read(in);
        return element.release();
    }
    void read(std::istream& in) override {
        Element::read(in);
        place.read(in);
        ground.read(in);
        read_name(name, in);
    }
    void write(std::ostream& out) override {
        Element::write(out);
        place.write(out);
        write_float(ground.nx, out);
        write_float(ground.ny, out);
        write_float(ground.nz, out);
        write_float(ground.d, out);
        write_name(name, out);
    }
    // Bit for bit: a stream may hold any float, not-a-number ones too.
    bool same_payload(const Placed& other) const {
        const float mine[4] = {ground.nx, ground.ny, ground.nz, ground.d};
        const float theirs[4] = {other.ground.nx, other.ground.ny, other.ground.nz, other.ground.d};
        return std::memcmp(&place, &other.place, sizeof place) == 0 && std::memcmp(mine, theirs, sizeof mine) == 0 &&
               std::memcmp(name, other.name, sizeof name) == 0;
    }
};

// The chain after head: links agree both ways, and only the last element, when reading stopped on bad
// data after it, may still say that another follows.
size_t check_chain(Element& head, bool whole) {
    size_t count = 0;
    for (Element* e = head.next; e; e = e->next) {
        FUZZ_EXPECT(e->prev && e->prev->next == e);
        FUZZ_EXPECT(!e->hadPrev);
        FUZZ_EXPECT(!e->hadNext || (!whole && !e->next));
        ++count;
    }
    return count;
}

void free_chain(Element& head) {
    while (Element* e = head.next) {
        e->unlink();
        delete e;
    }
}

// Reads a chain after a head that says an element follows; a fatal end leaves what was read linked.
template <typename Head>
bool load(Head& head, std::string_view bytes) {
    head.hadNext = true;
    MemoryInStream in(bytes.data(), bytes.size());
    return fuzz::survives([&] { Element::loadChain(&head, in); });
}

template <typename Head>
void round_trip(std::string_view bytes) {
    Head head, again;
    const bool whole = load(head, bytes);
    const size_t count = check_chain(head, whole);
    if (whole) {
        std::ostringstream out;
        Element::saveChain(&head, out);
        const std::string saved = out.str();
        FUZZ_EXPECT(load(again, saved));
        FUZZ_EXPECT(check_chain(again, true) == count);
        if constexpr (std::is_same_v<Head, Placed>) {
            for (Element *a = head.next, *b = again.next; a && b; a = a->next, b = b->next)
                FUZZ_EXPECT(static_cast<Placed*>(a)->same_payload(*static_cast<Placed*>(b)));
        }
    }
    free_chain(head);
    free_chain(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The root reports a bad marker on the standard output; libFuzzer reports on the error output.
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::run([&] {
        if (data[0] & 1)
            round_trip<Placed>(bytes);
        else
            round_trip<Element>(bytes);
    });
    return 0;
}
