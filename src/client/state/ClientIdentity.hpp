#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "client/state/JsonMember.hpp"
#include "core/Uuid.hpp"

namespace Kestrelmoor::Client {

// The player's persistent identity, "identity.json": the UUID sent to servers on joining and the
// display name. The empty UUID counts as missing; a missing name is none.
struct ClientIdentity {
    static constexpr std::string_view TypeName = "ClientIdentity";
    static constexpr std::string_view FallbackName = "Netizen";

    Core::Uuid Uuid;
    std::optional<std::string> Name;

    static constexpr auto JsonMembers()
    {
        using I = ClientIdentity;
        return std::tuple{JsonMember{"Uuid", &I::Uuid}, JsonMember{"Name", &I::Name}};
    }

    // The first eight hex digits and an ellipsis: enough to tell identities apart in a log without
    // writing out the player's only credential towards a server.
    static std::string ShortUuid(const Core::Uuid& uuid);

    std::string ToString() const;
    bool operator==(const ClientIdentity&) const = default;
};

} // namespace Kestrelmoor::Client
