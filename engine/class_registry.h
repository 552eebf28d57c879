// State classes (named groups of animated-object records switched on and off together) and the id index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/element.h"

class vrStateMod;

// One animated object's record: id = class number x 1000 + object number.
struct AnmObjRecord {
    enum State : int32_t { fresh = 0, off = 1, on = 2, switched_on = 3 };

    int32_t state = fresh;
    int32_t id = 0;
    vrStateMod* cls = nullptr;  // the class it is attached to
    std::vector<unsigned char> data;
};

// A named state class holding up to 1000 attached records.
class vrStateMod : public Element {
public:
    static constexpr int max_attached = 1000;
    enum State : int32_t { fresh = 0, off = 1, on = 2 };

    explicit vrStateMod(const char* name_) : name(name_) {}

    // Puts the record in the first free slot (fatal when there is none); returns the class state.
    int32_t attach(AnmObjRecord* record);
    // 1 when the record was attached here (and is no longer), else 0.
    int detach(AnmObjRecord* record);

    AnmObjRecord* attached[max_attached] = {};
    int32_t state = fresh;
    std::string name;
};

// A scene application's table of state classes and its index of animated-object records.
class vrStateModTable {
public:
    static constexpr int max_classes = 400;   // class numbers 0..399
    static constexpr int max_objects = 500;   // object numbers 0..499
    static constexpr int bucket_count = 100;  // class names hashed by the sum of their bytes
    using Hook = void (*)(AnmObjRecord* record);

    vrStateModTable() = default;
    vrStateModTable(const vrStateModTable&) = delete;
    vrStateModTable& operator=(const vrStateModTable&) = delete;
    ~vrStateModTable() { destroy(); }

    static int hash(const char* name);

    // 1 when the class is new; 0 for a null name or a name already registered.
    int add(const char* name);
    vrStateMod* find(const char* name) const;
    void switch_on(const char* name);
    void switch_off(const char* name);
    // Moves the record to the named class; -1 for a null record or an unknown class, else the class state.
    int attach_record(const char* name, AnmObjRecord* record);
    // attach_record, then brings the record's state in line with the class (through the hooks).
    int sync_object(const char* name, AnmObjRecord* record);

    // 1 when made, 0 when the class number already has its table; fatal beyond 399.
    int create_object_table(int class_number);
    // Creates the record of an id; -1 without a table for its class number, -2 when taken; fatal out of range.
    int register_object(int32_t id, const char* class_name);
    // Replaces a record's data (state on) and attaches it; -1 when the record does not exist.
    int set_object_data(int32_t id, const char* class_name, int32_t length, const void* data);
    // The record of an id, or null.
    AnmObjRecord* anmobj_get(int32_t id) const;

    // Deletes every record; classes and tables stay (a restart).
    void clear();
    // Deletes every record, table and class (a stop).
    void destroy();

    Hook off_hook = nullptr;
    Hook on_hook = nullptr;

private:
    using ObjectTable = std::unique_ptr<AnmObjRecord*[]>;
    ObjectTable object_tables_[max_classes];
    vrStateMod* buckets_[bucket_count] = {};
};
