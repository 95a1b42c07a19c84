#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "client/state/ServerRecord.hpp"

namespace Kestrelmoor::Client {

// The remembered servers of "servers.json": at most one record per server key (compared ignoring
// case), the most recently joined last. Keeps no state between calls.
class ServerSeedMemory {
public:
    // The list; empty when the file is missing, null or unreadable.
    static std::vector<ServerRecord> Load(const std::filesystem::path& path);
    // A failure is logged and changes nothing else.
    static void Save(const std::filesystem::path& path, const std::vector<ServerRecord>& records);
    // A new list: the records of other servers in their order, then the new record.
    static std::vector<ServerRecord> Remember(const std::vector<ServerRecord>& records, const ServerRecord& record);
    // The first record whose key equals `key` ignoring case; a record without key matches nothing.
    static std::optional<ServerRecord> ForServer(const std::vector<ServerRecord>& records, std::string_view key);
    // The record joined last; among equal times the first. None for an empty list.
    static std::optional<ServerRecord> MostRecent(const std::vector<ServerRecord>& records);
};

} // namespace Kestrelmoor::Client
