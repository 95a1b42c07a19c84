/*
 * Handles the server list as plain values: Remember returns a changed copy, which reaches the disk
 * only when the caller passes it to Save. Remember and ForServer compare keys through the same
 * SameKey, so a server stored in one letter case is replaced and found in another. Load does no
 * sorting of its own, and MostRecent goes by the join times, not by position.
 */
#include "client/state/ServerSeedMemory.hpp"

#include "client/state/StateStore.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr StateStore::Names SeedMemoryNames{"seedmem", ") - starting empty", ") - seed memory not persisted"};

bool SameKey(const std::optional<std::string>& stored, std::string_view key)
{
    return stored && JsonDetail::NameEquals(*stored, key);
}

} // namespace

std::vector<ServerRecord> ServerSeedMemory::Load(const std::filesystem::path& path)
{
    // Not const, so the list can be moved out below instead of copied.
    auto loaded = StateStore::Load<std::vector<ServerRecord>>(path, SeedMemoryNames);
    return loaded.Value ? std::move(*loaded.Value) : std::vector<ServerRecord>{};
}

void ServerSeedMemory::Save(const std::filesystem::path& path, const std::vector<ServerRecord>& records)
{
    StateStore::Save(path, records, SeedMemoryNames);
}

std::vector<ServerRecord> ServerSeedMemory::Remember(const std::vector<ServerRecord>& records,
                                                     const ServerRecord& record)
{
    std::vector<ServerRecord> out;
    out.reserve(records.size() + 1);
    for (const auto& existing : records) {
        // A record without key is never the new record's server; nor is any record when the new
        // one has no key.
        const bool same = existing.HostPort && record.HostPort && SameKey(existing.HostPort, *record.HostPort);
        if (!same)
            out.push_back(existing);
    }
    // Appending after the filter moves a rejoined server to the end: remembering b in [a, b, c]
    // gives [a, c, b].
    out.push_back(record);
    return out;
}

std::optional<ServerRecord> ServerSeedMemory::ForServer(const std::vector<ServerRecord>& records, std::string_view key)
{
    for (const auto& record : records)
        if (SameKey(record.HostPort, key))
            return record;
    return std::nullopt;
}

std::optional<ServerRecord> ServerSeedMemory::MostRecent(const std::vector<ServerRecord>& records)
{
    const ServerRecord* best = nullptr;
    // The strict comparison keeps the earlier of two equals: ticks 5, 9, 9 select the second
    // record.
    for (const auto& record : records)
        if (!best || record.LastJoinedUtc.Ticks > best->LastJoinedUtc.Ticks)
            best = &record;
    return best ? std::optional<ServerRecord>(*best) : std::nullopt;
}

} // namespace Kestrelmoor::Client
