// The object root with its intrusive list link and persistence marker, and the small list families beside it.
#pragma once

#include <istream>
#include <ostream>

// The root of nearly every engine object: a link in one intrusive chain (no container object).
class Element {
public:
    Element* prev = nullptr;
    Element* next = nullptr;

    Element() = default;
    // A copy carries the same link words; copying never inserts it into a list.
    Element(const Element&) = default;
    Element& operator=(const Element&) = default;
    virtual ~Element() = default;

    // Persistence: a marker word 0xFFFE, then whether a next and a previous element existed.
    virtual Element* load_new(std::istream& in);
    virtual void write(std::ostream& out);
    virtual void read(std::istream& in);
    virtual void save(std::ostream& out);

    // Inserts this (unlinked) directly after other.
    void linkAfter(Element* other);
    // Joins the neighbours to each other and clears both links; harmless when unlinked.
    void unlink();

    // Saves every element after head (head itself is not written).
    static void saveChain(Element* head, std::ostream& out);
    // Reads elements after head while the last one read says another followed it.
    static void loadChain(Element* head, std::istream& in);

    // What read found: whether a following / preceding element existed when this was written.
    bool hadNext = false;
    bool hadPrev = false;
};

// A bare doubly linked item.
struct ListItem {
    ListItem* prev = nullptr;
    ListItem* next = nullptr;

    void unlink();
    static void insertBefore(ListItem* at, ListItem* item);
    static void insertAfter(ListItem* at, ListItem* item);
    // Detaches everything before this item.
    void cutBefore();
    // Links an unlinked item in front of the first (behind the last) item of the list that anyItemOfList is
    // in; fatal for a null or linked item. Returns the item.
    static ListItem* put_on_head(ListItem* item, ListItem* anyItemOfList);
    static ListItem* put_on_tail(ListItem* item, ListItem* anyItemOfList);
    // The chain starting at chain takes this item's place.
    void replaceWithChain(ListItem* chain);
};

// An item that knows its list's head pointer: it joins the list at the head when built and leaves it,
// moving the head on if needed, when destroyed.
class SelfListItem {
public:
    SelfListItem* prev = nullptr;
    SelfListItem* next = nullptr;

    explicit SelfListItem(SelfListItem** head);
    SelfListItem(const SelfListItem&) = delete;
    SelfListItem& operator=(const SelfListItem&) = delete;
    virtual ~SelfListItem();

    SelfListItem** head() const { return head_; }

private:
    SelfListItem** head_;
};

// A self-listing item held as a member of its owner and leading back to it: a member rather than a
// base when the owner's own links (a scene node's chain) would stand beside the list's under the
// same names.
template <class Owner>
class OwnedListItem : public SelfListItem {
public:
    OwnedListItem(SelfListItem** head, Owner* owner_) : SelfListItem(head), owner(owner_) {}
    // The owner of an item of such a list; null for none.
    static Owner* owner_of(const SelfListItem* item) {
        return item ? static_cast<const OwnedListItem*>(item)->owner : nullptr;
    }
    Owner* const owner;
};

// A first/last list of nodes that carry a payload pointer; the list owns the nodes, not the payloads.
class PList {
public:
    struct Node {
        Node* prev = nullptr;
        Node* next = nullptr;
        void* payload = nullptr;
    };

    Node* first = nullptr;
    Node* last = nullptr;

    PList() = default;
    PList(const PList&) = delete;
    PList& operator=(const PList&) = delete;
    virtual ~PList();

    Node* pushBack(void* payload);
    Node* pushFront(void* payload);
    // 1 when the node was found and freed, -1 for a null node; fatal for a node of another list.
    int del(Node* node);
    void clear();
    // The list gives up node and everything after it; returns node.
    virtual Node* cut(Node* node);
    // Links a chain of nodes behind the last one.
    virtual void append(Node* chain);
};
