#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Kestrelmoor::WorldGen::Outdoor {

// Remembers the last answer of a field asked again and again for neighbouring coordinates: one
// record of key and values, kept inline. A reader copies the record once, checks the key and
// either uses the copy or computes a new record and publishes it; concurrent writers may replace
// each other's records, which only costs recomputation. Readers always get a whole record, never
// a torn one.
//
// The record is guarded by a sequence number, odd while a writer is storing and zero while
// nothing was stored. A hit only reads: the sequence, the words, the sequence again, and the copy
// counts when both sequence reads agree on an even number. So readers on many threads share the
// cache line instead of fighting over it. A reader that sees a write in progress does not wait
// for it but computes the record itself, and a writer that loses the race to make the sequence
// odd skips its store, so no thread ever waits for another.
//
// Every word is an atomic, so a copy racing with a store is no data race. The words are loaded
// with acquire and stored with release order rather than relaxed between standalone fences: a
// reader that loads any word of a newer store is then ordered after that writer's odd sequence
// and sees the sequence change, and ThreadSanitizer, which does not model fences, can follow it.
// On x86 both orders are plain moves.
template <typename TRecord>
class alignas(64) SingleEntryMemo {
    static_assert(std::is_trivially_copyable_v<TRecord> && std::is_trivially_default_constructible_v<TRecord>,
                  "the record is copied word by word");
    static_assert(std::has_unique_object_representations_v<TRecord> && sizeof(TRecord) % sizeof(std::int64_t) == 0,
                  "the record must be whole 64-bit words without padding");

public:
    SingleEntryMemo() = default;
    SingleEntryMemo(const SingleEntryMemo&) = delete;
    SingleEntryMemo& operator=(const SingleEntryMemo&) = delete;

    // The remembered record when matches(record) holds, else make()'s record, which replaces it
    // unless another writer is storing at the same time.
    template <typename TMatches, typename TMake>
    TRecord Get(TMatches&& matches, TMake&& make) const
    {
        const std::uint64_t before = m_sequence.load(std::memory_order_acquire);
        // Word by word straight into the record: a wide copy of words just stored one by one would
        // stall on store forwarding.
        TRecord record;
        if (before != 0 && (before & 1) == 0) {
#pragma GCC unroll 16
            for (std::size_t i = 0; i < WordCount; ++i) {
                const std::int64_t word = m_words[i].load(std::memory_order_acquire);
                std::memcpy(reinterpret_cast<unsigned char*>(&record) + i * sizeof word, &word, sizeof word);
            }
            if (m_sequence.load(std::memory_order_relaxed) == before && matches(std::as_const(record)))
                return record;
        }
        record = make();
        Store(record);
        return record;
    }

private:
    static constexpr std::size_t WordCount = sizeof(TRecord) / sizeof(std::int64_t);

    void Store(const TRecord& record) const
    {
        std::uint64_t sequence = m_sequence.load(std::memory_order_relaxed);
        // Acquire on success orders this store after the previous writer's, so a reader that
        // sees the final sequence also sees only this writer's words.
        if ((sequence & 1) != 0 || !m_sequence.compare_exchange_strong(
                                       sequence, sequence + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
#pragma GCC unroll 16
        for (std::size_t i = 0; i < WordCount; ++i) {
            std::int64_t word;
            std::memcpy(&word, reinterpret_cast<const unsigned char*>(&record) + i * sizeof word, sizeof word);
            m_words[i].store(word, std::memory_order_release);
        }
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    mutable std::atomic<std::uint64_t> m_sequence{0};
    mutable std::array<std::atomic<std::int64_t>, WordCount> m_words{};
};

} // namespace Kestrelmoor::WorldGen::Outdoor
