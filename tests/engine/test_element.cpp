// Element chains and their persistence, ListItem, SelfListItem and PList.
#include <sstream>

#include "core_fixture.h"
#include "engine/element.h"
#include "engine/memstream.h"

namespace {

using ElementTest = CoreFixture;

// Builds short intrusive chains by hand and checks their links after each operation. An Element
// chain is also written to a string stream and read back through a memory stream, which has to
// stop right behind the last record. Misuse is expected to end with exit code 1, and the tests
// then look at the captured output or the collected boxes. The chain count starts behind the head,
// so a head with two items counts as 2.
int chain_length(Element* head)
{
    int n = 0;
    for (Element* e = head->next; e; e = e->next) ++n;
    return n;
}

TEST_F(ElementTest, LinkAndUnlink)
{
    Element a, b, c;
    b.linkAfter(&a);
    c.linkAfter(&b);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(c.prev, &b);

    b.unlink();
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.prev, &a);
    EXPECT_EQ(b.prev, nullptr);
    EXPECT_EQ(b.next, nullptr);
    // Unlinking an element that is already detached must leave the chain alone, so a still points
    // to c.
    b.unlink();
    EXPECT_EQ(a.next, &c);

    // Inserting after the first element puts the newest directly behind it.
    b.linkAfter(&a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(c.prev, &b);
}

TEST_F(ElementTest, WriteFormIsMarkerThenPresenceOfNextAndPrev)
{
    Element a, b;
    b.linkAfter(&a);
    std::ostringstream out;
    a.write(out);
    b.write(out);
    // The explicit length of 20 is needed because the bytes contain zeros, which would cut the
    // string short. Each record takes 10 bytes: a two-byte marker and two four-byte flags. Here a
    // has only a next (1, 0) and b only a prev (0, 1).
    EXPECT_EQ(out.str(), std::string("\xfe\xff\x01\0\0\0\0\0\0\0"
                                     "\xfe\xff\0\0\0\0\x01\0\0\0",
                                     20));
}

TEST_F(ElementTest, ChainKeepsItsLengthThroughSaveAndLoad)
{
    for (int length : {1, 2, 5}) {
        Element head;
        std::vector<std::unique_ptr<Element>> items;
        for (int i = 0; i < length; ++i) {
            items.push_back(std::make_unique<Element>());
            // Each new item goes directly behind the head, so the chain runs opposite to the
            // vector.
            items.back()->linkAfter(&head);
        }
        std::ostringstream out;
        head.write(out);
        // The head's own record is written by the call before; saveChain adds only the elements
        // behind it.
        Element::saveChain(&head, out);
        out << "trailing bytes that must not be read";
        for (auto& item : items) item->unlink();

        std::string data = out.str();
        MemoryInStream in(data.data(), data.size());
        Element loaded;
        loaded.read(in);
        Element::loadChain(&loaded, in);
        EXPECT_EQ(chain_length(&loaded), length);
        // The position shows that loading stopped before the trailing text. Five items and the
        // head make 6 records, 60 bytes.
        EXPECT_EQ(in.tellg(), 10 * (length + 1));
        // The loaded elements are heap objects that the test has to delete. Unlinking each one
        // first moves loaded.next on to its successor, which lets the loop end.
        while (Element* e = loaded.next) {
            e->unlink();
            delete e;
        }
    }
}

TEST_F(ElementTest, WrongMarkerEndsTheProgram)
{
    // Only the first byte differs from a valid record, fd instead of fe.
    const char data[] = "\xfd\xff\0\0\0\0\0\0\0\0";
    MemoryInStream in(data, 10);
    Element e;
    testing::internal::CaptureStdout();
    EXPECT_EQ(EXIT_CODE_OF(e.read(in)), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal format\n");

    // A stream of length zero has no marker to read and must end the program the same way.
    MemoryInStream empty(data, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(EXIT_CODE_OF(e.read(empty)), 1);
    testing::internal::GetCapturedStdout();
}

TEST_F(ElementTest, ListItemInsertsAndPutsOnHeadAndTail)
{
    ListItem a, b, c, d, e;
    ListItem::insertAfter(&a, &c);
    ListItem::insertBefore(&c, &b);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(c.prev, &b);

    // Any member can stand for the list: c is its last item, yet d lands in front of a. Likewise,
    // put_on_tail finds the end when given a.
    EXPECT_EQ(ListItem::put_on_head(&d, &c), &d);
    EXPECT_EQ(d.next, &a);
    EXPECT_EQ(a.prev, &d);
    ListItem::put_on_tail(&e, &a);
    EXPECT_EQ(c.next, &e);
    EXPECT_EQ(e.prev, &c);

    // An item that is still linked is refused, and so is a null one. Each refusal leaves one box,
    // so boxes[1] belongs to the second call.
    EXPECT_EQ(EXIT_CODE_OF(ListItem::put_on_head(&b, &a)), 1);
    EXPECT_EQ(EXIT_CODE_OF(ListItem::put_on_tail(nullptr, &a)), 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("ListItem::put_on_tail():this==NULL||next!=NULL||prev!=NULL"), std::string::npos);

    ListItem lone;
    // With a null list the item becomes a list of its own.
    EXPECT_EQ(ListItem::put_on_head(&lone, nullptr), &lone);
    EXPECT_EQ(lone.next, nullptr);

    c.cutBefore();
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(c.prev, nullptr);
}

TEST_F(ElementTest, ListItemReplaceWithChain)
{
    ListItem a, b, c, x, y;
    ListItem::insertAfter(&a, &b);
    ListItem::insertAfter(&b, &c);
    ListItem::insertAfter(&x, &y);
    // The whole chain x, y takes the place of b, giving a, x, y, c.
    b.replaceWithChain(&x);
    EXPECT_EQ(a.next, &x);
    EXPECT_EQ(x.prev, &a);
    EXPECT_EQ(y.next, &c);
    EXPECT_EQ(c.prev, &y);
}

TEST_F(ElementTest, SelfListItemJoinsAtTheHeadAndLeavesIt)
{
    // The items update this pointer when they are destroyed, so it is declared before them and
    // outlives them.
    SelfListItem* head = nullptr;
    auto a = std::make_unique<SelfListItem>(&head);
    EXPECT_EQ(head, a.get());
    auto b = std::make_unique<SelfListItem>(&head);
    auto c = std::make_unique<SelfListItem>(&head);
    EXPECT_EQ(head, c.get());
    EXPECT_EQ(c->next, b.get());
    EXPECT_EQ(b->next, a.get());

    b.reset();  // from the middle
    EXPECT_EQ(c->next, a.get());
    EXPECT_EQ(a->prev, c.get());
    c.reset();  // the head moves to its neighbour
    EXPECT_EQ(head, a.get());
    EXPECT_EQ(a->prev, nullptr);
    a.reset();
    EXPECT_EQ(head, nullptr);
}

std::vector<long> payloads(const PList& list)
{
    std::vector<long> v;
    for (PList::Node* n = list.first; n; n = n->next) v.push_back(reinterpret_cast<long>(n->payload));
    return v;
}

// Turns a small number into a payload pointer. The tests compare such payloads only as numbers and
// never dereference them.
void* p(long v) { return reinterpret_cast<void*>(v); }

TEST_F(ElementTest, PListPushDeleteCutAppend)
{
    PList list;
    PList::Node* two = list.pushBack(p(2));
    list.pushBack(p(3));
    PList::Node* one = list.pushFront(p(1));
    EXPECT_EQ(payloads(list), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(list.last->payload, p(3));

    EXPECT_EQ(list.del(nullptr), -1);
    EXPECT_EQ(list.del(one), 1);
    EXPECT_EQ(list.first, two);
    EXPECT_EQ(payloads(list), (std::vector<long>{2, 3}));

    PList other;
    PList::Node* stranger = other.pushBack(p(9));
    // A node that belongs to another list is a fatal error, unlike null, which just returns -1.
    EXPECT_EQ(EXIT_CODE_OF(list.del(stranger)), 1);
    EXPECT_NE(boxes.back().find("PList.del(?)"), std::string::npos);

    // Cutting takes the node and everything behind it off the list and moves last back to the node
    // before.
    PList::Node* tail = list.cut(list.last);
    EXPECT_EQ(payloads(list), (std::vector<long>{2}));
    EXPECT_EQ(list.last, two);
    list.append(tail);
    EXPECT_EQ(payloads(list), (std::vector<long>{2, 3}));
    EXPECT_EQ(list.last, tail);

    // Cutting at the first node hands over the whole chain and leaves the list empty, ready to be
    // appended elsewhere.
    PList::Node* all = list.cut(list.first);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    other.append(all);
    EXPECT_EQ(payloads(other), (std::vector<long>{9, 2, 3}));

    PList single;
    PList::Node* only = single.pushBack(p(5));
    single.del(only);
    EXPECT_EQ(single.first, nullptr);
    EXPECT_EQ(single.last, nullptr);
    // Pushing to the front of an emptied list must set last as well as first.
    single.pushFront(p(6));
    EXPECT_EQ(single.first, single.last);
    single.clear();
    EXPECT_EQ(single.first, nullptr);
}

}  // namespace
