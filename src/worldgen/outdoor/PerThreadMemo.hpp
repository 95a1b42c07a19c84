#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Kestrelmoor::WorldGen::Outdoor {

// Remembers the last answer of a field asked again and again for neighbouring coordinates, one
// record per thread: each thread keeps its own record, so threads walking different places never
// replace each other's and a hit touches no memory another thread writes.
//
// The records live in a small table per thread and record type, a slot per memo. Every memo takes
// an identity from a process-wide counter that never repeats, and a slot keeps the identity of the
// memo that stored it: a memo made later at the address of a destroyed one, or another memo
// sharing the slot, never takes a record it did not store. Memos sharing a slot only replace each
// other's records, which costs recomputation.
//
// make() may itself ask memos of the same record type (even this one): the record is stored after
// make() returns. A make() that throws stores nothing.
template <typename TRecord>
class PerThreadMemo {
    static_assert(std::is_trivially_copyable_v<TRecord> && std::is_trivially_default_constructible_v<TRecord>,
                  "records are copied into a table made before any memo");

public:
    // Slots of each thread's table per record type.
    static constexpr std::size_t Slots = 16;

    PerThreadMemo() : m_id(s_nextId.fetch_add(1, std::memory_order_relaxed)) {}
    PerThreadMemo(const PerThreadMemo&) = delete;
    PerThreadMemo& operator=(const PerThreadMemo&) = delete;

    // This thread's remembered record when matches(record) holds, else make()'s record, which
    // replaces it.
    template <typename TMatches, typename TMake>
    TRecord Get(TMatches&& matches, TMake&& make) const
    {
        Slot& slot = t_slots[m_id & (Slots - 1)];
        if (slot.Owner == m_id && matches(std::as_const(slot.Record)))
            return slot.Record;
        const TRecord record = make();
        // make() may have used the slot for another memo; this memo's record takes it back.
        slot.Owner = m_id;
        slot.Record = record;
        return record;
    }

    // use(record) on this thread's remembered record when matches(record) holds, else on make()'s
    // record, which replaces it; the record is not copied out, for records too large to copy on
    // every call. use() must not ask memos of the same record type: it reads the slot itself.
    template <typename TMatches, typename TMake, typename TUse>
    decltype(auto) Use(TMatches&& matches, TMake&& make, TUse&& use) const
    {
        Slot& slot = t_slots[m_id & (Slots - 1)];
        if (slot.Owner != m_id || !matches(std::as_const(slot.Record))) {
            const TRecord record = make();
            slot.Owner = m_id;
            slot.Record = record;
        }
        return use(std::as_const(slot.Record));
    }

private:
    struct Slot {
        // 0 while the slot is empty: identities start at 1.
        std::uint64_t Owner = 0;
        TRecord Record;
    };

    static inline std::atomic<std::uint64_t> s_nextId{1};
    static inline thread_local std::array<Slot, Slots> t_slots{};

    std::uint64_t m_id;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
