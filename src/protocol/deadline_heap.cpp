// The transmit loop's indexed min-heap of deadlines.
#include "protocol/deadline_heap.h"

namespace plindar {

namespace {

// Slots form a binary tree in the vector: slot 0 is the root, and slots 1 and 2 both have parent
// 0. Only called with a slot above zero.
size_t Parent(size_t slot) {
    return (slot - 1) / 2;
}

size_t FirstChild(size_t slot) {
    return 2 * slot + 1;
}

}  // namespace

// Every move of an entry goes through here, so each entry's stored slot matches its place in
// heap_, which Schedule and Cancel rely on.
void CDeadlineHeap::Place(size_t slot, timer_entry* entry) {
    heap_[slot] = entry;
    entry->slot = slot;
}

// The moving entry is held aside while later parents shift down, and it is written once at the
// end; an equal deadline stops the climb.
void CDeadlineHeap::SiftUp(size_t slot) {
    timer_entry* moving = heap_[slot];
    while (slot > 0 && moving->deadline < heap_[Parent(slot)]->deadline) {
        Place(slot, heap_[Parent(slot)]);
        slot = Parent(slot);
    }
    Place(slot, moving);
}

void CDeadlineHeap::SiftDown(size_t slot) {
    timer_entry* moving = heap_[slot];
    for (;;) {
        size_t child = FirstChild(slot);
        if (child >= heap_.size()) {
            break;
        }
        // The earlier of the two children is compared, so the parent stays no later than either
        // child.
        if (child + 1 < heap_.size() && heap_[child + 1]->deadline < heap_[child]->deadline) {
            ++child;
        }
        if (!(heap_[child]->deadline < moving->deadline)) {
            break;
        }
        Place(slot, heap_[child]);
        slot = child;
    }
    Place(slot, moving);
}

void CDeadlineHeap::Schedule(timer_entry* entry, CClock::time_point deadline) {
    if (!entry->Queued()) {
        entry->deadline = deadline;
        heap_.push_back(entry);
        entry->slot = heap_.size() - 1;
        SiftUp(entry->slot);
        return;
    }
    // An equal or later deadline can only need a move downward, and an earlier one only a move
    // upward.
    const bool earlier = deadline < entry->deadline;
    entry->deadline = deadline;
    if (earlier) {
        SiftUp(entry->slot);
    } else {
        SiftDown(entry->slot);
    }
}

void CDeadlineHeap::Cancel(timer_entry* entry) {
    if (!entry->Queued()) {
        return;
    }
    const size_t slot = entry->slot;
    entry->slot = timer_entry::kNotQueued;
    timer_entry* last = heap_.back();
    heap_.pop_back();
    if (last == entry) {
        return;
    }
    // The last entry fills the hole and goes whichever way its deadline says.
    Place(slot, last);
    // At most one of these two calls moves the entry; SiftDown reads last->slot because SiftUp may
    // have moved it.
    SiftUp(slot);
    SiftDown(last->slot);
}

// The removal goes through Cancel, so the returned entry's slot is kNotQueued and it can be
// scheduled again.
timer_entry* CDeadlineHeap::PopDue(CClock::time_point now) {
    if (heap_.empty() || now < heap_.front()->deadline) {
        return nullptr;
    }
    timer_entry* due = heap_.front();
    Cancel(due);
    return due;
}

}  // namespace plindar
