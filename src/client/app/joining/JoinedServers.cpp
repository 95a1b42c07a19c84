/*
 * Builds the key a server is remembered under and updates the saved server list with its newest
 * record.
 */
#include "client/app/joining/JoinedServers.hpp"

#include <fmt/format.h>

#include "client/state/ServerSeedMemory.hpp"

namespace Kestrelmoor::Client {

std::string JoinedServers::ServerKey(std::string_view host, std::int32_t port)
{
    std::string key = fmt::format("{}:{}", host, port);
    // Only ASCII capitals change, by setting bit 0x20: 'A' (0x41) becomes 'a' (0x61), so
    // "LocalHost" and "localhost" with one port share a key.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c | 0x20);
    return key;
}

void JoinedServers::Remember(const std::filesystem::path& serversPath, const std::string& serverKey, std::int64_t seed,
                             std::int64_t spawnX, std::int64_t spawnY, std::int64_t spawnZ, UtcDateTime joinedUtc)
{
    const ServerRecord record{serverKey, static_cast<std::uint64_t>(seed), spawnX, spawnY, spawnZ, joinedUtc};
    // The key is stored as given, so callers must build it with ServerKey.
    ServerSeedMemory::Save(serversPath, ServerSeedMemory::Remember(ServerSeedMemory::Load(serversPath), record));
}

} // namespace Kestrelmoor::Client
