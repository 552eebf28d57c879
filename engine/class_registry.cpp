// State classes and the animated-object index: bucketed class lookup, switching, record attachment.
#include "engine/class_registry.h"

#include <cstring>

#include "engine/diagnostics.h"

namespace {

// Keeps two indexes over the same records: classes found by name through hash buckets, and records
// found by id through one table per class number. The tables own the records, while a class only
// points at those attached to it, and each attached record points back through cls. Switching a
// class walks its attached records and calls the hooks. A class number needs create_object_table
// before register_object can fill it.
vrStateMod* next_class(vrStateMod* c) { return static_cast<vrStateMod*>(c->next); }

}  // namespace

// ---- vrStateMod ----

int32_t vrStateMod::attach(AnmObjRecord* record)
{
    // Slots freed by detach are reused, so the array can have gaps and its readers test each slot
    // for null.
    for (AnmObjRecord*& slot : attached) {
        if (!slot) {
            slot = record;
            record->cls = this;
            return state;
        }
    }
    internal_error("Objects attached to regclass too match");
}

int vrStateMod::detach(AnmObjRecord* record)
{
    for (AnmObjRecord*& slot : attached) {
        if (slot == record) {
            slot = nullptr;
            record->cls = nullptr;
            return 1;
        }
    }
    return 0;
}

// ---- vrStateModTable ----

int vrStateModTable::hash(const char* name)
{
    unsigned sum = 0;
    // Bytes are summed unsigned so that letters above 127 cannot make the index negative. "ab" and
    // "ba" both give 195 and share bucket 95, which is why find compares whole names.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) sum += *p;
    return int(sum % bucket_count);
}

vrStateMod* vrStateModTable::find(const char* name) const
{
    if (!name) return nullptr;
    for (vrStateMod* c = buckets_[hash(name)]; c; c = next_class(c))
        if (c->name == name) return c;
    return nullptr;
}

int vrStateModTable::add(const char* name)
{
    if (!name || find(name)) return 0;
    vrStateMod* cls = new vrStateMod(name);
    vrStateMod*& head = buckets_[hash(name)];
    if (!head) {
        head = cls;
    } else {
        vrStateMod* last = head;
        while (last->next) last = next_class(last);
        cls->linkAfter(last);
    }
    return 1;
}

void vrStateModTable::switch_on(const char* name)
{
    vrStateMod* cls = find(name);
    // A class already on returns here, so a record attached since then is left to sync_object.
    if (!cls || cls->state == vrStateMod::on) return;
    // Without a hook the records keep their states and only the class changes.
    if (on_hook) {
        for (AnmObjRecord* r : cls->attached) {
            if (r && r->state != AnmObjRecord::switched_on) {
                on_hook(r);
                r->state = AnmObjRecord::switched_on;
            }
        }
    }
    cls->state = vrStateMod::on;
}

void vrStateModTable::switch_off(const char* name)
{
    vrStateMod* cls = find(name);
    if (!cls) return;
    if (cls->state == vrStateMod::on && off_hook) {
        for (AnmObjRecord* r : cls->attached) {
            // Fresh records were never on, so they get no hook call and stay fresh.
            if (r && (r->state == AnmObjRecord::on || r->state == AnmObjRecord::switched_on)) {
                off_hook(r);
                r->state = AnmObjRecord::off;
            }
        }
    }
    cls->state = vrStateMod::off;
}

int vrStateModTable::attach_record(const char* name, AnmObjRecord* record)
{
    if (!record) return -1;
    vrStateMod* cls = find(name);
    if (!cls) return -1;
    // Leaving the old class first keeps a record in one slot only, and lets a full class take back
    // its own record. An unknown name has returned by now, with the old attachment intact.
    if (record->cls) record->cls->detach(record);
    return cls->attach(record);
}

int vrStateModTable::sync_object(const char* name, AnmObjRecord* record)
{
    if (!record) return -1;
    int r = attach_record(name, record);
    // The off hook runs even for a record already off; the on branch leaves a fresh record fresh.
    if (r == vrStateMod::off) {
        if (off_hook) off_hook(record);
        record->state = AnmObjRecord::off;
    } else if (r == vrStateMod::on && record->state == AnmObjRecord::off) {
        if (on_hook) on_hook(record);
        record->state = AnmObjRecord::on;
    }
    return r;
}

int vrStateModTable::create_object_table(int class_number)
{
    if (class_number < 0 || class_number >= max_classes) internal_error("Index of class(anmobj) too large");
    if (object_tables_[class_number]) return 0;
    // make_unique zeroes the array, and a null slot means a free id.
    object_tables_[class_number] = std::make_unique<AnmObjRecord*[]>(max_objects);
    return 1;
}

int vrStateModTable::register_object(int32_t id, const char* class_name)
{
    // Ids come from the world's data: a negative one must not index backwards either.
    if (id < 0 || id / 1000 >= max_classes) internal_error("Index of class(anmobj) too large");
    // Id 12345 is object 345 of class number 12; 12500 is fatal, since object numbers end at 499.
    if (id % 1000 >= max_objects) internal_error("Index of obj(anmobj) too large");
    ObjectTable& table = object_tables_[id / 1000];
    if (!table) return -1;
    AnmObjRecord*& slot = table[id % 1000];
    if (slot) return -2;
    slot = new AnmObjRecord;
    slot->id = id;
    // With an unknown class name the record still exists, attached to nothing.
    attach_record(class_name, slot);
    return slot->state;
}

int vrStateModTable::set_object_data(int32_t id, const char* class_name, int32_t length, const void* data)
{
    AnmObjRecord* record = anmobj_get(id);
    if (!record || length < 0 || (length > 0 && !data)) return -1;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    record->data.assign(bytes, bytes + length);
    record->state = AnmObjRecord::on;
    // An unknown class also gives -1, but by then the data and state have been replaced.
    return attach_record(class_name, record);
}

AnmObjRecord* vrStateModTable::anmobj_get(int32_t id) const
{
    if (id < 0 || id / 1000 >= max_classes || id % 1000 >= max_objects) return nullptr;
    const ObjectTable& table = object_tables_[id / 1000];
    return table ? table[id % 1000] : nullptr;
}

void vrStateModTable::clear()
{
    for (ObjectTable& table : object_tables_) {
        if (!table) continue;
        for (int i = 0; i < max_objects; ++i) {
            delete table[i];
            table[i] = nullptr;
        }
    }
    // The classes survive with their states, so their pointers to the deleted records must go.
    for (vrStateMod* head : buckets_)
        for (vrStateMod* c = head; c; c = next_class(c))
            for (AnmObjRecord*& slot : c->attached) slot = nullptr;
}

void vrStateModTable::destroy()
{
    // Must come before the tables are freed: they hold plain pointers, and freeing them would leak
    // the records.
    clear();
    for (ObjectTable& table : object_tables_) table.reset();
    for (vrStateMod*& head : buckets_) {
        while (vrStateMod* c = head) {
            // The head moves on before the delete, ending null, so a second destroy finds nothing
            // to do.
            head = next_class(c);
            c->unlink();
            delete c;
        }
    }
}
