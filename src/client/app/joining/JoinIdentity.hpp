#pragma once

#include <filesystem>
#include <string>

#include "client/config/ClientOptions.hpp"
#include "core/Uuid.hpp"

namespace Kestrelmoor::Client {

// The name and UUID the online world boot joins a server with.
struct JoinIdentity {
    std::string PlayerName;
    Core::Uuid PlayerUuid;

    // Loads or creates the identity file at `identityPath`; the name is the command line's --name
    // when it was given and passes the player-name rules (a refused one is logged), else the
    // identity's. Logs the name and a short prefix of the UUID.
    static JoinIdentity Resolve(const ClientOptions& options, const std::filesystem::path& identityPath);
};

} // namespace Kestrelmoor::Client
