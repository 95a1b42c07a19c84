#include "worldgen/structures/RoomPlanner.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

constexpr std::int32_t Sign(std::int32_t v)
{
    return (v > 0) - (v < 0);
}

} // namespace

GridPoint RoomPlanner::CoreApproach(std::int32_t ex, std::int32_t ez, std::int32_t cx, std::int32_t cz, bool xFirst)
{
    if (ex == cx && ez == cz)
        return {-1, -1};
    const bool alongX = xFirst ? ez == cz : ex != cx;
    if (alongX)
        return {cx + Sign(ex - cx), cz};
    return {cx, cz + Sign(ez - cz)};
}

} // namespace Kestrelmoor::WorldGen::Structures
