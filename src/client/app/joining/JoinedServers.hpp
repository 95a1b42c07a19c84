#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "client/state/UtcDateTime.hpp"

namespace Kestrelmoor::Client {

// What the world boot keeps of the servers it joins, in "servers.json".
class JoinedServers {
public:
    // Host, ":" and port, lower-cased: the key servers are remembered under.
    static std::string ServerKey(std::string_view host, std::int32_t port);

    // After a server's welcome: loads the list, replaces or adds the record of this server with
    // the welcome's seed (its 64 bits taken as unsigned) and spawn and the time, and saves it.
    static void Remember(const std::filesystem::path& serversPath, const std::string& serverKey, std::int64_t seed,
                         std::int64_t spawnX, std::int64_t spawnY, std::int64_t spawnZ, UtcDateTime joinedUtc);
};

} // namespace Kestrelmoor::Client
