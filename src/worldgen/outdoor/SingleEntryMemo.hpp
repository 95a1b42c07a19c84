#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace Kestrelmoor::WorldGen::Outdoor {

// Remembers the last answer of a field asked again and again for neighbouring coordinates: one
// reference to an immutable record of key and values. A reader loads the reference once, checks
// the key and either uses the record or computes a new one and publishes it; concurrent writers
// may replace each other's records, which only costs recomputation. The atomic reference gives
// readers a whole record, never a torn one, and keeps it alive while they use it.
template <typename TRecord>
class SingleEntryMemo {
public:
    SingleEntryMemo() = default;
    SingleEntryMemo(const SingleEntryMemo&) = delete;
    SingleEntryMemo& operator=(const SingleEntryMemo&) = delete;

    // The remembered record when matches(record) holds, else make()'s record, which replaces it.
    template <typename TMatches, typename TMake>
    std::shared_ptr<const TRecord> Get(TMatches&& matches, TMake&& make) const
    {
        std::shared_ptr<const TRecord> record = m_record.load(std::memory_order_acquire);
        if (record && matches(*record))
            return record;
        record = std::make_shared<const TRecord>(make());
        m_record.store(record, std::memory_order_release);
        return record;
    }

private:
    mutable std::atomic<std::shared_ptr<const TRecord>> m_record;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
