/*
 * Settles the name and UUID for a join from the command line and the identity file, falling back
 * to the stored name when the chosen one breaks the name rules.
 */
#include "client/app/joining/JoinIdentity.hpp"

#include <fmt/format.h>

#include "client/state/ClientIdentityStore.hpp"
#include "core/Log.hpp"
#include "core/Text/PlayerNameRules.hpp"

namespace Kestrelmoor::Client {

JoinIdentity JoinIdentity::Resolve(const ClientOptions& options, const std::filesystem::path& identityPath)
{
    const ClientIdentity identity = ClientIdentityStore::LoadOrCreate(identityPath);
    const std::string stored = identity.Name.value_or(std::string());
    // An explicit name wins here even when it is empty; only the rule check below can turn it
    // down.
    std::string name = options.NameExplicit ? options.PlayerName : stored;
    std::string reason;
    if (!Core::Text::PlayerNameRules::IsValid(name, reason)) {
        Core::LogLine("identity", fmt::format("--name rejected ({}) - joining as '{}'", reason, stored));
        name = stored;
    }
    // The check saw the untrimmed name, trimming happens only here, and the UUID is the file's
    // whichever name won.
    JoinIdentity join{std::string(Core::Text::PlayerNameRules::Trim(name)), identity.Uuid};
    // The UUID is the player's only credential towards a server: the log gets a prefix.
    Core::LogLine("identity", fmt::format("joining as '{}' (uuid {})", join.PlayerName,
                                          ClientIdentity::ShortUuid(join.PlayerUuid)));
    return join;
}

} // namespace Kestrelmoor::Client
