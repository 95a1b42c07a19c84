#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "client/state/JsonMember.hpp"
#include "client/state/UtcDateTime.hpp"

namespace Kestrelmoor::Client {

// A server the client has joined, with the seed and spawn its welcome announced: one element of
// "servers.json". No member has a default of its own.
struct ServerRecord {
    static constexpr std::string_view TypeName = "ServerRecord";

    // Host and port joined by a colon, lower-cased; none when the file holds null.
    std::optional<std::string> HostPort;
    std::uint64_t Seed = 0;
    std::int64_t SpawnX = 0;
    std::int64_t SpawnY = 0;
    std::int64_t SpawnZ = 0;
    UtcDateTime LastJoinedUtc;

    static constexpr auto JsonMembers()
    {
        using R = ServerRecord;
        return std::tuple{JsonMember{"HostPort", &R::HostPort}, JsonMember{"Seed", &R::Seed},
                          JsonMember{"SpawnX", &R::SpawnX},     JsonMember{"SpawnY", &R::SpawnY},
                          JsonMember{"SpawnZ", &R::SpawnZ},     JsonMember{"LastJoinedUtc", &R::LastJoinedUtc}};
    }

    std::string ToString() const;
    bool operator==(const ServerRecord&) const = default;
};

} // namespace Kestrelmoor::Client
