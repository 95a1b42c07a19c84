#include "client/state/PregenMarker.hpp"

#include <system_error>

#include <fmt/format.h>

#include "client/state/ClientJsonContext.hpp"
#include "client/state/ClientStateDir.hpp"
#include "client/state/StateFile.hpp"
#include "client/state/StateRecordText.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

// The marker at the seed's path; none when there is none or it holds null. Read and JSON errors
// propagate.
std::optional<PregenMarker> ReadMarker(std::uint64_t seed)
{
    const auto text = StateFile::ReadIfExists(PregenMarker::PathFor(seed));
    if (!text)
        return std::nullopt;
    return ClientJsonContext::Deserialize<PregenMarker>(*text);
}

} // namespace

std::filesystem::path PregenMarker::PathFor(std::uint64_t seed)
{
    return ClientStateDir::ForSeed(seed) / "pregen.json";
}

std::optional<PregenMarker> PregenMarker::TryRead(std::uint64_t seed)
{
    try {
        auto marker = ReadMarker(seed);
        if (marker && marker->RadiusVoxels > 0 && marker->Seed == seed && marker->GenVersion == CurrentGenVersion)
            return marker;
    } catch (const JsonFileError&) {
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

bool PregenMarker::Covers(std::int64_t x, std::int64_t z, std::int32_t margin) const
{
    // In 64 bits: a radius near the 32-bit limit minus a negative margin must not wrap.
    const double r = static_cast<double>(static_cast<std::int64_t>(RadiusVoxels) - margin);
    if (!(r > 0.0))
        return false;
    // Differences in 128 bits: columns far apart must not overflow.
    const double dx = static_cast<double>(static_cast<__int128>(x) - CenterX);
    const double dz = static_cast<double>(static_cast<__int128>(z) - CenterZ);
    return r * r >= dx * dx + dz * dz;
}

bool PregenMarker::DiscardIfStale(std::uint64_t seed)
{
    try {
        const auto marker = ReadMarker(seed);
        if (!marker || marker->GenVersion == CurrentGenVersion)
            return false;
        const auto directory = ClientStateDir::ForSeed(seed);
        // Only the seed's own directory: a link in its place is left alone (removing it would not
        // discard the cache it points to, and following it could reach outside the state root).
        const auto status = std::filesystem::symlink_status(directory);
        if (status.type() == std::filesystem::file_type::symlink) {
            Core::LogErrorLine("pregen", fmt::format("seed {} cache dir {} is a symbolic link - not discarded", seed,
                                                     directory.string()));
            return false;
        }
        if (status.type() == std::filesystem::file_type::directory)
            std::filesystem::remove_all(directory); // removes links inside, never what they point to
        Core::LogLine("pregen",
                      fmt::format("seed {} cache was gen v{} (now v{}) - discarded, will re-pregenerate the city", seed,
                                  marker->GenVersion, CurrentGenVersion));
        return true;
    } catch (const JsonFileError&) {
    } catch (const std::system_error&) {
    }
    return false;
}

void PregenMarker::Write() const
{
    const auto directory = ClientStateDir::ForSeed(Seed);
    std::filesystem::create_directories(directory);
    StateFile::WriteDirect(directory / "pregen.json", ClientJsonContext::Serialize(*this));
}

std::string PregenMarker::ToString() const
{
    return StateRecordText(*this);
}

} // namespace Kestrelmoor::Client
