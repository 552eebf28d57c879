// State classes and animated-object indexes: buckets, switching with and without hooks, ids and limits.
#include <set>
#include <string>

#include "core_fixture.h"
#include "engine/class_registry.h"

namespace {

// Shared by the free functions on and off, which have no fixture to write to. It outlives a single
// test, so SetUp empties it.
std::vector<std::string> hook_calls;
void on(AnmObjRecord* r) { hook_calls.push_back("on " + std::to_string(r->id)); }
void off(AnmObjRecord* r) { hook_calls.push_back("off " + std::to_string(r->id)); }

class ClassRegistry : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        hook_calls.clear();
    }
    vrStateModTable table;
};

TEST_F(ClassRegistry, ClassesByName)
{
    // add returns 1 for a new name and 0 for a duplicate or a null one.
    EXPECT_EQ(table.add("city"), 1);
    EXPECT_EQ(table.add("city"), 0);
    EXPECT_EQ(table.add(nullptr), 0);
    // "ab" and "ba" have the same byte sum and share a bucket.
    EXPECT_EQ(vrStateModTable::hash("ab"), vrStateModTable::hash("ba"));
    // Bytes count as unsigned; a signed char would turn this one into -1 and yield a negative
    // bucket.
    EXPECT_EQ(vrStateModTable::hash("\xff"), 255 % 100);
    table.add("ab");
    table.add("ba");
    ASSERT_NE(table.find("ab"), nullptr);
    ASSERT_NE(table.find("ba"), nullptr);
    EXPECT_NE(table.find("ab"), table.find("ba"));
    EXPECT_EQ(table.find("ab")->next, table.find("ba"));  // appended at the end of the bucket
    EXPECT_EQ(table.find("city")->state, vrStateMod::fresh);
    EXPECT_EQ(table.find("none"), nullptr);
    EXPECT_EQ(table.find(nullptr), nullptr);
}

TEST_F(ClassRegistry, IdsSplitIntoClassAndObject)
{
    // An id is class * 1000 + object, so 12345 is object 345 of class 12. Registration returns -1
    // without a table for the class, 0 on success and -2 when the id is taken.
    table.add("m1");
    EXPECT_EQ(table.register_object(12345, "m1"), -1);  // class 12 has no table yet
    EXPECT_EQ(table.create_object_table(12), 1);
    EXPECT_EQ(table.create_object_table(12), 0);
    EXPECT_EQ(table.register_object(12345, "m1"), 0);
    EXPECT_EQ(table.register_object(12345, "m1"), -2);
    AnmObjRecord* r = table.anmobj_get(12345);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, 12345);
    EXPECT_EQ(r->cls, table.find("m1"));
    EXPECT_EQ(table.anmobj_get(12346), nullptr);
    // Lookups are lenient: an object part of 500, a class without a table, a negative id and a
    // class beyond the limit all give null, where registering some of these would end the program.
    for (int32_t id : {12500, 13000, -1, 400000, 2000000000}) EXPECT_EQ(table.anmobj_get(id), nullptr) << id;
}

TEST_F(ClassRegistry, OutOfRangeIdsAreFatal)
{
    // No table was created, yet these ids end the program instead of returning -1, so the range
    // checks run before the table lookup. 400000 splits into class 400, and 1500 into class 1 and
    // object 500. A negative id is reported as a bad class.
    struct Case {
        int32_t id;
        const char* message;
    } cases[] = {{400000, "Index of class(anmobj) too large"},
                 {-5, "Index of class(anmobj) too large"},
                 {1500, "Index of obj(anmobj) too large"}};
    for (const Case& c : cases) {
        EXPECT_EQ(EXIT_CODE_OF(table.register_object(c.id, "x")), 1) << c.id;
        EXPECT_NE(boxes.back().find(c.message), std::string::npos) << c.id;
    }
    EXPECT_EQ(EXIT_CODE_OF(table.create_object_table(400)), 1);
    EXPECT_EQ(EXIT_CODE_OF(table.create_object_table(-1)), 1);
}

TEST_F(ClassRegistry, SwitchingWithoutHooksChangesStatesOnly)
{
    table.add("m");
    table.create_object_table(0);
    table.register_object(7, "m");
    table.switch_off("m");  // never switched on
    EXPECT_EQ(table.find("m")->state, vrStateMod::off);
    table.switch_on("m");
    EXPECT_EQ(table.find("m")->state, vrStateMod::on);
    // Without hooks the class changes state but its records are left as they were.
    EXPECT_EQ(table.anmobj_get(7)->state, AnmObjRecord::fresh);
    // An unknown name is ignored.
    table.switch_on("unknown");
}

TEST_F(ClassRegistry, SwitchingWithHooks)
{
    table.on_hook = on;
    table.off_hook = off;
    table.add("m");
    table.create_object_table(1);
    table.register_object(1001, "m");
    table.register_object(1002, "m");
    table.switch_off("m");
    EXPECT_TRUE(hook_calls.empty());  // state 0 goes to 1 without hooks

    table.switch_on("m");
    // Hooks run once for each attached record, in the order of registration.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"on 1001", "on 1002"}));
    // Switching a whole class leaves its records at switched_on, a different state from the on
    // that sync_object sets.
    EXPECT_EQ(table.anmobj_get(1001)->state, AnmObjRecord::switched_on);
    table.switch_on("m");  // already on
    EXPECT_EQ(hook_calls.size(), 2u);

    table.switch_off("m");
    // Now that the class has been on, switching it off does run the hooks, and the records go to
    // off.
    EXPECT_EQ(hook_calls.back(), "off 1002");
    EXPECT_EQ(table.anmobj_get(1002)->state, AnmObjRecord::off);
    EXPECT_EQ(table.find("m")->state, vrStateMod::off);
}

TEST_F(ClassRegistry, SyncFollowsTheClassState)
{
    table.on_hook = on;
    table.off_hook = off;
    table.add("dark");
    table.add("lit");
    // The class states are set before any record exists. Registering does not apply them: a record
    // stays fresh until sync_object is called.
    table.switch_off("dark");
    table.switch_on("lit");
    table.create_object_table(0);
    table.register_object(1, "dark");
    table.register_object(2, "dark");
    AnmObjRecord* r1 = table.anmobj_get(1);
    AnmObjRecord* r2 = table.anmobj_get(2);

    // A fresh record synced to a class that is off runs the off hook, which is the "off 1" checked
    // below.
    EXPECT_EQ(table.sync_object("dark", r1), vrStateMod::off);
    EXPECT_EQ(r1->state, AnmObjRecord::off);
    EXPECT_EQ(table.sync_object("lit", r1), vrStateMod::on);  // off record into a lit class
    EXPECT_EQ(r1->state, AnmObjRecord::on);
    EXPECT_EQ(r1->cls, table.find("lit"));
    // detach returns 0 when the record is not attached, which shows that the sync moved it and did
    // not leave it in both classes.
    EXPECT_EQ(table.find("dark")->detach(r1), 0);  // it left its old class

    EXPECT_EQ(table.sync_object("lit", r2), vrStateMod::on);  // a new record stays new
    EXPECT_EQ(r2->state, AnmObjRecord::fresh);
    // r2 adds no entry: a fresh record that joins a lit class is moved without a hook call.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"off 1", "on 1"}));

    EXPECT_EQ(table.sync_object("none", r2), -1);
    EXPECT_EQ(table.sync_object("lit", nullptr), -1);
    EXPECT_EQ(table.attach_record("lit", nullptr), -1);
}

TEST_F(ClassRegistry, ObjectData)
{
    table.add("m");
    table.switch_on("m");
    table.create_object_table(3);
    // A null class name is accepted here; the record is attached to a class later, through
    // set_object_data.
    table.register_object(3004, nullptr);
    const char bytes[] = "abcd";
    // An unregistered id or a negative size gives -1; otherwise the result is the state of the
    // class.
    EXPECT_EQ(table.set_object_data(3005, "m", 4, bytes), -1);
    EXPECT_EQ(table.set_object_data(3004, "m", -1, bytes), -1);
    EXPECT_EQ(table.set_object_data(3004, "m", 4, bytes), vrStateMod::on);
    AnmObjRecord* r = table.anmobj_get(3004);
    EXPECT_EQ(std::string(r->data.begin(), r->data.end()), "abcd");
    // Setting data also brings the fresh record to on, whereas sync_object would have left it
    // fresh in a lit class.
    EXPECT_EQ(r->state, AnmObjRecord::on);
    // Size 0 empties the data, and the null pointer is allowed with it.
    EXPECT_EQ(table.set_object_data(3004, "m", 0, nullptr), vrStateMod::on);
    EXPECT_TRUE(r->data.empty());
}

TEST_F(ClassRegistry, ClassFillsAtAThousandRecords)
{
    vrStateMod cls("full");
    // One record more than the limit. The vector has its full size from the start, so the pointers
    // kept by the class stay valid.
    std::vector<AnmObjRecord> records(vrStateMod::max_attached + 1);
    for (int i = 0; i < vrStateMod::max_attached; ++i) cls.attach(&records[i]);
    EXPECT_EQ(EXIT_CODE_OF(cls.attach(&records.back())), 1);
    EXPECT_NE(boxes.back().find("Objects attached to regclass too match"), std::string::npos);
    // detach frees slot 10 in place without moving the others, and the next attach takes that
    // slot. attach returns the state of the class, still fresh here.
    EXPECT_EQ(cls.detach(&records[10]), 1);
    EXPECT_EQ(cls.attach(&records.back()), vrStateMod::fresh);
    EXPECT_EQ(cls.attached[10], &records.back());
}

TEST_F(ClassRegistry, ClearKeepsClassesAndTablesDestroyRemovesAll)
{
    table.add("m");
    table.switch_on("m");
    table.create_object_table(2);
    table.register_object(2001, "m");
    table.clear();
    EXPECT_EQ(table.anmobj_get(2001), nullptr);
    ASSERT_NE(table.find("m"), nullptr);
    // clear drops the records and also empties the class's list, so no pointer to a removed record
    // remains.
    EXPECT_EQ(table.find("m")->attached[0], nullptr);
    EXPECT_EQ(table.find("m")->state, vrStateMod::on);
    EXPECT_EQ(table.register_object(2001, "m"), 0);  // the table is still there

    table.destroy();
    EXPECT_EQ(table.find("m"), nullptr);
    // Both the class and the table are gone, so registering fails with -1 as it did before any
    // table was created.
    EXPECT_EQ(table.register_object(2001, "m"), -1);
}

}  // namespace
