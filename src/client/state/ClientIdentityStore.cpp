/*
 * Loads, saves and repairs the identity file through StateStore. LoadOrCreate returns a stored
 * identity unchanged if its UUID and name are both usable; otherwise it keeps a non-nil UUID,
 * generates a name, and saves the result unless a damaged file could not be set aside. Both ways
 * of generating a name end in the same bounded retry loop.
 */
#include "client/state/ClientIdentityStore.hpp"

#include <fmt/format.h>

#include "client/state/StateStore.hpp"
#include "client/state/UtcDateTime.hpp"
#include "core/NameGenerator.hpp"
#include "core/Text/PlayerNameRules.hpp"
#include "platform/RandomUuid.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr StateStore::Names IdentityNames{"identity", ") - regenerating", ") - identity not persisted this run"};

constexpr int NameTries = 32;

Core::Uuid RandomUuid()
{
    return Core::Uuid{Platform::NewRandomUuid()};
}

bool IsValidName(const std::optional<std::string>& name)
{
    std::string ignored;
    return Core::Text::PlayerNameRules::IsValid(name, ignored);
}

} // namespace

std::optional<ClientIdentity> ClientIdentityStore::Load(const std::filesystem::path& path)
{
    // Drops the Unreadable flag, which is why LoadOrCreate asks StateStore itself: it must tell a
    // damaged file from a missing one.
    return StateStore::Load<ClientIdentity>(path, IdentityNames).Value;
}

bool ClientIdentityStore::Save(const std::filesystem::path& path, const ClientIdentity& identity)
{
    return StateStore::Save(path, identity, IdentityNames);
}

ClientIdentity ClientIdentityStore::LoadOrCreate(const std::filesystem::path& path)
{
    const auto loaded = StateStore::Load<ClientIdentity>(path, IdentityNames);
    const auto& existing = loaded.Value;
    if (existing && !existing->Uuid.IsNil() && IsValidName(existing->Name))
        return *existing;

    ClientIdentity identity;
    // A bad name alone does not cost the player the UUID that servers know them by.
    identity.Uuid = existing && !existing->Uuid.IsNil() ? existing->Uuid : RandomUuid();
    // The name is replaced even when only the UUID was missing.
    identity.Name = GenerateName();
    // A damaged file is kept beside it first, so a new identity never overwrites the only copy
    // of the old UUID.
    if (!loaded.Unreadable || StateStore::KeepAside(path, IdentityNames))
        Save(path, identity);
    Core::LogLine("identity", fmt::format("{} - name '{}', uuid {}", existing ? "repaired" : "first start",
                                          *identity.Name, ClientIdentity::ShortUuid(identity.Uuid)));
    return identity;
}

std::string ClientIdentityStore::GenerateName()
{
    // Only has to differ from run to run: a random UUID's 32-bit hash mixed with the clock.
    const Core::Uuid uuid = RandomUuid();
    // Folds the 16 bytes into 32 bits by xoring four little-endian words; bytes 01 02 03 04 form
    // 0x04030201 on any host.
    std::uint32_t hash = 0;
    for (std::size_t word = 0; word < 4; ++word) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k)
            value |= static_cast<std::uint32_t>(uuid.Bytes[word * 4 + k]) << (8 * k);
        hash ^= value;
    }
    // Going through int32 sign-extends the hash, so 0x80000000 enters the xor as
    // 0xFFFFFFFF80000000.
    const auto seed = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(hash)) ^
                                                 UtcDateTime::Now().Ticks);
    Core::Determinism::DeterministicRng rng(seed);
    return GenerateName(rng, [](const std::string& name) { return IsValidName(name); });
}

std::string ClientIdentityStore::GenerateName(Core::Determinism::DeterministicRng& rng,
                                              const std::function<bool(const std::string&)>& accept)
{
    // Bounded so that an `accept` that refuses everything still ends; the fallback name is not put
    // to it.
    for (int attempt = 0; attempt < NameTries; ++attempt) {
        std::string name = Core::NameGenerator::Generate(rng);
        if (accept(name))
            return name;
    }
    return std::string(ClientIdentity::FallbackName);
}

} // namespace Kestrelmoor::Client
