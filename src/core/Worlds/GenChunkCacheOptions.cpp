/*
 * Renders the cache options as text through RecordText, the two switches first, then the two caps,
 * each under its name.
 */
#include "core/Worlds/GenChunkCacheOptions.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Core::Worlds {

std::string GenChunkCacheOptions::ToString() const
{
    return RecordText("GenChunkCacheOptions")
        .Field("Enabled", Enabled)
        .Field("Verify", Verify)
        .Field("DiskCap", DiskCap)
        .Field("ResidentCap", ResidentCap)
        .Str();
}

} // namespace Kestrelmoor::Core::Worlds
