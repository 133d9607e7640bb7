// CDeadlineHeap: the transmit loop's timers, one per device, kept in an indexed
// min-heap so a device's deadline moves in place instead of leaving stale entries.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "records/clock.h"

namespace plindar {

// What a timed object carries so the heap can find it again: the heap writes
// `slot`, the owner reads `deadline`.
struct timer_entry {
    static constexpr size_t kNotQueued = std::numeric_limits<size_t>::max();
    CClock::time_point deadline{};
    size_t slot = kNotQueued;

    bool Queued() const { return slot != kNotQueued; }
};

class CDeadlineHeap {
public:
    // Queues `entry` at `deadline`, or moves it there when it is queued already.
    void Schedule(timer_entry* entry, CClock::time_point deadline);
    // Takes `entry` out; nothing happens when it is not queued.
    void Cancel(timer_entry* entry);

    bool Empty() const { return heap_.empty(); }
    size_t Size() const { return heap_.size(); }
    // The earliest deadline; only when not empty.
    CClock::time_point Earliest() const { return heap_.front()->deadline; }
    // Takes out the entry with the earliest deadline when that is not after `now`;
    // null when none is due.
    timer_entry* PopDue(CClock::time_point now);

private:
    void Place(size_t slot, timer_entry* entry);
    void SiftUp(size_t slot);
    void SiftDown(size_t slot);

    std::vector<timer_entry*> heap_;
};

}  // namespace plindar
