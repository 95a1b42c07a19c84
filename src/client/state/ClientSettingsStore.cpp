#include "client/state/ClientSettingsStore.hpp"

#include <algorithm>

#include "client/config/ClientMemoryBudget.hpp"
#include "client/state/StateStore.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr StateStore::Names SettingsNames{"settings", ") - using defaults", ") - settings not persisted this run"};

constexpr std::int32_t DefaultViewDistance = 20;

} // namespace

ClientSettings ClientSettingsStore::Load(const std::filesystem::path& path)
{
    const auto loaded = StateStore::Load<ClientSettings>(path, SettingsNames);
    return loaded.Value ? Sanitize(*loaded.Value) : ClientSettings::Default();
}

void ClientSettingsStore::Save(const std::filesystem::path& path, const ClientSettings& settings)
{
    // A file that does not read is kept beside it rather than overwritten: it may hold every
    // setting the player made, damaged by one field.
    if (StateStore::KeepAsideIfUnreadable<ClientSettings>(path, SettingsNames))
        StateStore::Save(path, settings, SettingsNames);
}

ClientSettings ClientSettingsStore::Sanitize(const ClientSettings& settings)
{
    ClientSettings s = settings;
    s.ViewDistance = std::clamp(s.ViewDistance, 10, 32);
    if (s.MemoryBudgetGiB)
        s.MemoryBudgetGiB = std::clamp(*s.MemoryBudgetGiB, 2.0, 64.0);
    s.VolumeMaster = std::clamp(s.VolumeMaster, 0.0, 1.0);
    s.VolumeSfx = std::clamp(s.VolumeSfx, 0.0, 1.0);
    s.VolumeAmbient = std::clamp(s.VolumeAmbient, 0.0, 1.0);
    s.VolumeUi = std::clamp(s.VolumeUi, 0.0, 1.0);
    if (s.WindowW && s.WindowH) {
        s.WindowW = std::clamp(*s.WindowW, 800, 16384);
        s.WindowH = std::clamp(*s.WindowH, 600, 16384);
    } else {
        s.WindowW.reset();
        s.WindowH.reset();
    }
    s.FovScale = std::clamp(s.FovScale, 0.6, 1.6);
    return s;
}

ClientOptions ClientSettingsStore::ApplyToOptions(const ClientOptions& options, const ClientSettings& settings)
{
    ClientOptions o = options;
    // A view distance of 20 counts as not given, even when typed on the command line.
    if (o.ViewDistance == DefaultViewDistance && settings.ViewDistance != DefaultViewDistance)
        o.ViewDistance = std::clamp(settings.ViewDistance, 10, 32);
    // The settings can only switch FXAA off.
    if (o.Fxaa && !settings.Fxaa)
        o.Fxaa = false;
    if (o.MemoryBudgetGiB || !settings.MemoryBudgetGiB)
        return o;
    o.MemoryBudgetGiB = settings.MemoryBudgetGiB;
    if (const auto bytes = o.MemoryBudgetBytes()) {
        const std::int32_t ceiling = ClientMemoryBudget::DeriveViewDistanceCeiling(*bytes);
        if (ceiling < o.ViewDistance)
            o.ViewDistance = ceiling;
    }
    return o;
}

} // namespace Kestrelmoor::Client
