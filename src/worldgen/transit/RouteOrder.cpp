#include "worldgen/transit/RouteOrder.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string RouteOrder::ToString() const
{
    return Core::RecordText("RouteOrder").Field("BlockZ", BlockZ).Field("BlockX", BlockX).Field("Dir", Dir).Str();
}

std::size_t RouteOrderHash::operator()(const RouteOrder& o) const noexcept
{
    std::uint64_t h = static_cast<std::uint64_t>(o.BlockZ) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(o.BlockX) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(o.Dir)) * 0x165667B19E3779F9ull;
    return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47));
}

} // namespace Kestrelmoor::WorldGen::Transit
