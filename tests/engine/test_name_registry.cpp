// The name registry: hashing, rejected names, lookup order, pending references, owners, searches.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "engine/name_registry.h"

namespace {

// Checks a registry that maps names to object pointers and fills in pointers whose names were
// asked for before they existed. Names enter through add and requests through refer; resolve then
// writes each object it finds through the recorded address. Whoever is set as owner at that moment
// is tied to the entry, so that remove_owner can drop it later. The registry is shared by all
// tests, so each one purges it and clears the owner before and after, and the node walker is
// cleared at the end.
class Registry : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        reg.purge();
        reg.set_owner(nullptr);
    }
    void TearDown() override
    {
        reg.purge();
        reg.set_owner(nullptr);
        set_node_walker(nullptr);
        CoreFixture::TearDown();
    }
    // The output starts as its own address, so a null result proves that the lookup wrote it.
    void* find(const char* name)
    {
        void* out = &out;
        reg.find(name, out);
        return out;
    }
    // Walks each bucket's chain, so it also counts duplicates that a plain lookup would not
    // return.
    int entries()
    {
        int n = 0;
        for (int b = 0; b < resolve_reference::bucket_count; ++b)
            for (Element* e = reg.bucket(b); e; e = e->next) ++n;
        return n;
    }

    resolve_reference& reg = name_registry();
    // The tests use the addresses of these as objects; the values do not matter.
    int a = 1, b = 2, c = 3;
};

TEST_F(Registry, HashIsTheXorOfTheLowSixBits)
{
    EXPECT_EQ(resolve_reference::hash(nullptr), 0);
    EXPECT_EQ(resolve_reference::hash(""), 0);
    EXPECT_EQ(resolve_reference::hash("A"), 'A' & 63);
    EXPECT_EQ(resolve_reference::hash("AB"), ('A' & 63) ^ ('B' & 63));
    // The mask drops the high bits, so the result is the same whether char is signed or not.
    EXPECT_EQ(resolve_reference::hash("\xff"), 63);
    // XOR ignores order, so names with the same letters share a bucket. Later tests use this to
    // force collisions.
    EXPECT_EQ(resolve_reference::hash("road"), resolve_reference::hash("daor"));
}

TEST_F(Registry, AddFindAndRejectedNames)
{
    reg.add("road", &a);
    reg.add("daor", &b);  // same bucket, other order of the same letters
    reg.add(" road", &c);
    // A name of nothing but blanks is refused, while the leading blank of " road" is kept as part
    // of the name.
    for (const char* rejected : {"", "nil", "   "}) reg.add(rejected, &c);
    reg.add(nullptr, &c);
    EXPECT_EQ(entries(), 3);

    EXPECT_EQ(find("road"), &a);
    EXPECT_EQ(find("daor"), &b);
    EXPECT_EQ(find(" road"), &c);
    EXPECT_EQ(find("nil"), nullptr);
    EXPECT_EQ(find("Road"), nullptr);
    void* out = &out;
    EXPECT_EQ(reg.find(nullptr, out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(reg.find("road", out), 1);
    EXPECT_EQ(findTexture("road"), &a);
    EXPECT_EQ(findSound("missing"), nullptr);
}

TEST_F(Registry, DuplicatesFindTheBucketFirstThenNewest)
{
    // Later entries go in right behind the first, so the chain reads a, c, b.
    reg.add("tex", &a);
    reg.add("tex", &b);
    reg.add("tex", &c);
    EXPECT_EQ(find("tex"), &a);  // the bucket's first entry stays first
    reg.purge();
    // With xet in first place the chain reads xet, c, b, and the search for tex meets c before b.
    reg.add("xet", &a);  // occupies the bucket's first place
    reg.add("tex", &b);
    reg.add("tex", &c);
    EXPECT_EQ(find("tex"), &c);  // after the first, newest first
}

TEST_F(Registry, AKindedLookupPassesOverOtherKindsOfTheSameName)
{
    reg.add("horn", &a);  // a sound, registered first
    reg.add("horn", &b, NameKind::node);
    reg.add("sky", &c);
    void* out = &out;
    EXPECT_EQ(reg.find("horn", NameKind::node, out), 1);
    EXPECT_EQ(out, &b);
    EXPECT_EQ(find("horn"), &a);  // the untyped lookup is unchanged
    // "sky" was added without a kind, so it does not count as a node; the failed lookup also
    // clears the output.
    EXPECT_EQ(reg.find("sky", NameKind::node, out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Registry, PendingReferencesResolve)
{
    void* ground = nullptr;
    void* sky = nullptr;
    void* tree = &ground;
    // What is recorded is the address of the pointer, so the variable must still exist when
    // resolve runs.
    reg.refer("ground", &ground);
    reg.refer("$$TreeGenerator", &tree);
    reg.refer("sky", &sky);
    reg.refer("   ", &sky);  // ignored
    reg.refer("nil", &sky);  // "nil" is not special here
    reg.add("ground", &a);
    reg.add("sky", &b);

    // "nil" is unregistered and not a "$$" name: reported, the rest of the chain after it stays.
    const char* missing = reg.resolve();
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing, "nil");

    // Such a name can be referred to but not registered, so its record is reported again on the
    // next try.
    reg.add("nil", &c);  // ignored: cannot be registered
    EXPECT_STREQ(reg.resolve(), "nil");
}

TEST_F(Registry, DollarNamesStayPendingUntilRegistered)
{
    // Starts out non-null, so that the null written for a name not found can be seen.
    void* tree = &tree;
    void* ground = nullptr;
    reg.refer("$$TreeGenerator", &tree);
    reg.refer("ground", &ground);
    reg.add("ground", &a);
    // Null means nothing to report, not that nothing is pending: the "$$" record is still in the
    // chain.
    EXPECT_EQ(reg.resolve(), nullptr);
    EXPECT_EQ(ground, &a);
    EXPECT_EQ(tree, nullptr);  // written as not found
    ASSERT_NE(reg.pending(), nullptr);
    EXPECT_EQ(reg.pending()->next, nullptr);

    reg.add("$$TreeGenerator", &b);
    EXPECT_EQ(reg.resolve(), nullptr);
    EXPECT_EQ(tree, &b);
    EXPECT_EQ(reg.pending(), nullptr);
    EXPECT_EQ(reg.resolve(), nullptr);
}

TEST_F(Registry, UnresolvedFirstRecordIsReported)
{
    void* t = nullptr;
    reg.refer("lonely", &t);
    EXPECT_STREQ(reg.resolve(), "lonely");
    // The reported record stayed pending, so adding the name and resolving again is enough to fill
    // t.
    reg.add("lonely", &a);
    EXPECT_EQ(reg.resolve(), nullptr);
    EXPECT_EQ(t, &a);
}

TEST_F(Registry, RemoveOwnerKeepsOtherModulesNames)
{
    // Owners are told apart by address alone; the values are not used.
    int module1, module2;
    reg.set_owner(&module1);
    reg.add("m1a", &a);
    reg.add("shared", &a);
    reg.set_owner(&module2);
    reg.add("m2", &b);
    reg.add("shared", &b);
    reg.set_owner(nullptr);
    reg.add("loose", &c);

    reg.remove_owner(&module1);
    EXPECT_EQ(find("m1a"), nullptr);
    // The first entry of this name belonged to module1; with it gone, the entry of module2 comes
    // to light.
    EXPECT_EQ(find("shared"), &b);
    EXPECT_EQ(find("m2"), &b);
    EXPECT_EQ(find("loose"), &c);
    EXPECT_EQ(entries(), 3);
}

TEST_F(Registry, RemoveOwnerDropsItsPendingReferencesWhereverTheyStand)
{
    // The first record made is the chain's head, the others follow it: the owner's go from both places.
    int module1, module2;
    // The removed owner's pointers start at &c, so a later write through their records would
    // change them to &a.
    void* head = &c;
    void* kept = nullptr;
    void* tail = &c;
    reg.set_owner(&module1);
    reg.refer("$$Later", &head);
    reg.set_owner(&module2);
    reg.refer("$$Later", &kept);
    reg.set_owner(&module1);
    reg.refer("$$Later", &tail);
    reg.set_owner(nullptr);

    reg.remove_owner(&module1);
    reg.add("$$Later", &a);
    EXPECT_EQ(reg.resolve(), nullptr);
    EXPECT_EQ(kept, &a);
    EXPECT_EQ(head, &c) << "written through a record of a removed owner";
    EXPECT_EQ(tail, &c) << "written through a record of a removed owner";
    EXPECT_EQ(reg.pending(), nullptr);
}

TEST_F(Registry, SearchesByExactNameAndPrefix)
{
    std::map<void*, std::string> names;
    // The map leads from each object's address back to its name. Comparing multisets keeps
    // duplicates but ignores the order in which the search returns them.
    int objects[6];
    const char* list[] = {"road_1", "road_2", "roa", "tree", "road_1", "roads"};
    for (int i = 0; i < 6; ++i) {
        reg.add(list[i], &objects[i]);
        names[&objects[i]] = list[i];
    }
    // An n of -1 asks for the exact name; otherwise the first n characters are compared, so 0
    // matches all six entries whatever the name.
    auto collect = [&](const char* name, int n) {
        std::multiset<std::string> found;
        // The second call is not given n, so the registry remembers it from the first; searches
        // therefore cannot be interleaved.
        for (void* o = registryFirst(name, n); o; o = registryNext(name)) found.insert(names[o]);
        return found;
    };
    EXPECT_EQ(collect("road_1", -1), (std::multiset<std::string>{"road_1", "road_1"}));
    EXPECT_EQ(collect("road_", 5), (std::multiset<std::string>{"road_1", "road_1", "road_2"}));
    EXPECT_EQ(collect("x", 0).size(), 6u);
    EXPECT_TRUE(collect("none", -1).empty());
    EXPECT_EQ(registryNext("none"), nullptr);  // an ended search stays ended
}

// A tiny tree for the subtree searches: node i has children listed in kids[i].
struct Tree {
    std::vector<const char*> names;
    std::vector<std::vector<int>> kids;
};
// The context passed to the walker belongs to the search, so the tree reaches walk through this
// pointer. It must be set before a search.
Tree* walked_tree = nullptr;

// Visits a node before its children, and the children in list order. "Last match" in the test
// below depends on this order.
void walk(void* root, NodeVisit visit, void* context)
{
    int i = int(reinterpret_cast<intptr_t>(root)) - 1;
    visit(root, walked_tree->names[i], context);
    for (int k : walked_tree->kids[i]) walk(reinterpret_cast<void*>(intptr_t(k + 1)), visit, context);
}

// Handles are the index plus one, because a null root means a search of the registry instead.
void* node(int i) { return reinterpret_cast<void*>(intptr_t(i + 1)); }

TEST_F(Registry, SubtreeSearchReturnsTheLastMatchVisited)
{
    // The visiting order is 0, 1, 2, 3, 4, 5. "wheel" matches nodes 3 and 5, and "road_" matches 1
    // and 4, so the later one of each pair is returned. Node 2 has no name, which the searches
    // must tolerate.
    Tree tree{{"root", "road_a", nullptr, "wheel", "road_b", "wheel"}, {{1, 2, 4}, {}, {3}, {}, {5}, {}}};
    walked_tree = &tree;
    set_node_walker(walk);
    EXPECT_EQ(findObject(node(0), "wheel"), node(5));
    EXPECT_EQ(findObjectByPrefix(node(0), "road_", 5), node(4));
    // Here a length of 0 finds nothing, unlike in registryFirst.
    EXPECT_EQ(findObjectByPrefix(node(0), "road_", 0), nullptr);
    EXPECT_EQ(findObject(node(2), "road_a"), nullptr);
    // Without a root only a scene node of the registry is taken: a picture of that name is not.
    reg.add("wheel", &b);
    EXPECT_EQ(findObject(nullptr, "wheel"), nullptr);
    reg.add("wheel", &a, NameKind::node);
    EXPECT_EQ(findObject(nullptr, "wheel"), &a);
    EXPECT_EQ(findObjectByPrefix(nullptr, "whe", 3), nullptr);  // without a root the name is exact
}

TEST_F(Registry, LoaderThreadAndMainThreadRegisterTogether)
{
    std::thread loader([&] {
        // The string is gone after the call, so the registry has to keep its own copy of the name
        // for the lookups at the end to succeed.
        for (int i = 0; i < 2000; ++i) reg.add(("loader" + std::to_string(i)).c_str(), &a);
    });
    for (int i = 0; i < 2000; ++i) {
        reg.add(("main" + std::to_string(i)).c_str(), &b);
        find("loader5");
    }
    // Counting walks the chains directly, so the other thread must have finished adding.
    loader.join();
    EXPECT_EQ(entries(), 4000);
    EXPECT_EQ(find("loader1999"), &a);
    EXPECT_EQ(find("main1999"), &b);
}

}  // namespace
