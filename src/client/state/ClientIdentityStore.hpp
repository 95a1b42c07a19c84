#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "client/state/ClientIdentity.hpp"
#include "core/Determinism/DeterministicRng.hpp"

namespace Kestrelmoor::Client {

// Reads "identity.json", creates it on a first start and repairs it when it is damaged.
class ClientIdentityStore {
public:
    // The identity in the file, unvalidated; none when the file is missing, null or unreadable.
    static std::optional<ClientIdentity> Load(const std::filesystem::path& path);
    // Returns whether the file was written; a failure is logged.
    static bool Save(const std::filesystem::path& path, const ClientIdentity& identity);
    // Always a usable identity (non-empty UUID, valid name); creates or repairs the file when
    // needed. An unreadable file is first moved aside to "<path>.bad-<UTC time>", so its UUID can
    // be recovered; when that fails the file is left as it is and the new identity is not saved.
    static ClientIdentity LoadOrCreate(const std::filesystem::path& path);
    // A random valid player name, or "Netizen".
    static std::string GenerateName();
    // Up to 32 names from the generator until `accept` takes one, else "Netizen".
    static std::string GenerateName(Core::Determinism::DeterministicRng& rng,
                                    const std::function<bool(const std::string&)>& accept);
};

} // namespace Kestrelmoor::Client
