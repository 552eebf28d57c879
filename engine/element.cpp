// Element chains with their persistence, and the ListItem, SelfListItem and PList families.
#include "engine/element.h"

#include <cstdio>
#include <memory>

#include "engine/diagnostics.h"
#include "engine/stream.h"
#include "platform/process.h"

namespace {

// Links, cuts and joins doubly linked chains whose links sit inside the items, and writes a chain
// to a stream and reads it back. A saved element records only whether it had neighbours; loadChain
// follows the "had next" flag from record to record and rebuilds the links itself. The bare link
// functions keep no list object, so the neighbours' pointers are the whole state, while PList also
// keeps first and last, which are null together or set together. Self-listing items share a head
// pointer that lives outside them and must outlive them.
constexpr int32_t element_marker = 0xFFFE;

}  // namespace

// ---- Element ----

Element* Element::load_new(std::istream& in)
{
    auto element = std::make_unique<Element>();
    element->read(in);
    return element.release();
}

void Element::write(std::ostream& out)
{
    // Only presence matters to a reader; pointer values are not portable, so presence is written as 1.
    write_word(element_marker, out);
    write_dword(next ? 1 : 0, out);
    write_dword(prev ? 1 : 0, out);
}

void Element::read(std::istream& in)
{
    if (read_word(in) != element_marker) {
        std::fputs("Illegal format\n", stdout);
        std::fflush(stdout);
        // A stream that is not what it claims to be is a failure: the process reports it as one
        // (status 1), so that a script or a launcher that runs the game never takes an unreadable
        // save for a clean ending.
        platform::exit_process(1);
    }
    // Only the flags are set here; the links stay as they are until loadChain acts on hadNext.
    hadNext = read_dword(in) != 0;
    hadPrev = read_dword(in) != 0;
}

void Element::save(std::ostream& out)
{
    write(out);
}

void Element::linkAfter(Element* other)
{
    // Old links are overwritten without telling the old neighbours, so an element in another chain
    // must be unlinked first.
    prev = other;
    next = other->next;
    if (next) next->prev = this;
    other->next = this;
}

void Element::unlink()
{
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    prev = next = nullptr;
}

void Element::saveChain(Element* head, std::ostream& out)
{
    for (Element* e = head ? head->next : nullptr; e; e = e->next) e->save(out);
}

void Element::loadChain(Element* head, std::istream& in)
{
    // The head's hadNext must be set beforehand, since saveChain does not write the head. With two
    // elements saved after it, the first reads 1 and the loop goes on, the second reads 0 and ends
    // it.
    Element* current = head;
    while (current->hadNext) {
        // The virtual call goes through the last element linked, so that element's class decides
        // the type of the next one.
        Element* element = current->load_new(in);
        if (!element) break;
        // A used flag is cleared, so a second loadChain on the same head reads nothing more.
        current->hadNext = false;
        element->hadPrev = false;
        bool more = element->hadNext;
        element->linkAfter(current);
        current = element;
        if (!more) break;
    }
}

// ---- ListItem ----

void ListItem::unlink()
{
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    prev = next = nullptr;
}

void ListItem::insertBefore(ListItem* at, ListItem* item)
{
    if (!at) return;
    item->next = at;
    item->prev = at->prev;
    if (at->prev) at->prev->next = item;
    at->prev = item;
}

void ListItem::insertAfter(ListItem* at, ListItem* item)
{
    if (!at) return;
    item->prev = at;
    item->next = at->next;
    if (at->next) at->next->prev = item;
    at->next = item;
}

void ListItem::cutBefore()
{
    if (prev) prev->next = nullptr;
    prev = nullptr;
}

ListItem* ListItem::put_on_head(ListItem* item, ListItem* anyItemOfList)
{
    if (!item || item->next || item->prev)
        internal_error("ListItem::put_on_head():this==NULL||next!=NULL||prev!=NULL");
    if (anyItemOfList) {
        ListItem* first = anyItemOfList;
        while (first->prev) first = first->prev;
        insertBefore(first, item);
    }
    return item;
}

ListItem* ListItem::put_on_tail(ListItem* item, ListItem* anyItemOfList)
{
    if (!item || item->next || item->prev)
        internal_error("ListItem::put_on_tail():this==NULL||next!=NULL||prev!=NULL");
    if (anyItemOfList) {
        ListItem* last = anyItemOfList;
        while (last->next) last = last->next;
        insertAfter(last, item);
    }
    return item;
}

void ListItem::replaceWithChain(ListItem* chain)
{
    // The chain must start at its first item, since its prev is overwritten. This item keeps its
    // own links, so calling unlink on it afterwards would join the old neighbours past the new
    // chain.
    chain->prev = prev;
    if (prev) prev->next = chain;
    ListItem* last = chain;
    while (last->next) last = last->next;
    last->next = next;
    if (next) next->prev = last;
}

// ---- SelfListItem ----

SelfListItem::SelfListItem(SelfListItem** head) : head_(head)
{
    if (!*head_) {
        *head_ = this;
        return;
    }
    // Each newcomer goes in front of the current head: building A, B, C on one head gives C, B, A
    // with the head at C.
    SelfListItem* at = *head_;
    next = at;
    prev = at->prev;
    if (prev) prev->next = this;
    at->prev = this;
    *head_ = this;
}

SelfListItem::~SelfListItem()
{
    // The head must move before the links are cleared below. When the last item goes, both links
    // are null and the head becomes null, which marks the list empty for the next constructor.
    if (head_ && *head_ == this) *head_ = prev ? prev : next;
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    prev = next = nullptr;
}

// ---- PList ----

PList::~PList()
{
    clear();
}

PList::Node* PList::pushBack(void* payload)
{
    Node* node = new Node{nullptr, nullptr, payload};
    if (!last) {
        first = last = node;
    } else {
        node->prev = last;
        last->next = node;
        last = node;
    }
    return node;
}

PList::Node* PList::pushFront(void* payload)
{
    Node* node = new Node{nullptr, nullptr, payload};
    if (first) {
        node->next = first;
        first->prev = node;
    } else {
        last = node;
    }
    first = node;
    return node;
}

int PList::del(Node* node)
{
    if (!node) return -1;
    // The walk proves membership before anything in the node is read or freed, at a cost that
    // grows with the list's length.
    Node* n = first;
    while (n && n != node) n = n->next;
    if (!n) internal_error("PList.del(?)");
    if (first == node) first = node->next;
    if (last == node) last = node->prev;
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    delete node;
    return 1;
}

void PList::clear()
{
    Node* n = first;
    while (n) {
        Node* following = n->next;
        delete n;
        n = following;
    }
    first = last = nullptr;
}

PList::Node* PList::cut(Node* node)
{
    // Membership is not checked, so the node must be in this list. Cutting B from A, B, C leaves A
    // as first and last and returns B with C behind it, which the caller now has to free.
    if (node == first) {
        first = last = nullptr;
    } else {
        last = node->prev;
        if (node->prev) node->prev->next = nullptr;
        node->prev = nullptr;
    }
    return node;
}

void PList::append(Node* chain)
{
    if (!chain) return;
    if (!first) {
        first = chain;
        chain->prev = nullptr;
    } else {
        chain->prev = last;
        last->next = chain;
    }
    // The chain may hold several nodes, so last has to be found by walking to its end. From here
    // on clear frees them too.
    Node* end = chain;
    while (end->next) end = end->next;
    last = end;
}
