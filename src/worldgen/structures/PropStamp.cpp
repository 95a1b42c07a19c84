#include "worldgen/structures/PropStamp.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/Errors.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

PropStamp::PropStamp(std::string name, std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ,
                     std::vector<std::uint16_t> cells)
    : Name(std::move(name)),
      SizeX(sizeX),
      SizeY(sizeY),
      SizeZ(sizeZ),
      Cells(std::move(cells))
{
    const std::int64_t expected = std::int64_t{sizeX} * sizeY * sizeZ;
    if (sizeX < 0 || sizeY < 0 || sizeZ < 0 || static_cast<std::int64_t>(Cells.size()) != expected)
        throw Core::ArgumentError(
            fmt::format("Prop '{}': cell payload must be {}\u00D7{}\u00D7{}.", Name, sizeX, sizeY, sizeZ), "cells");
}

std::string PropPlacement::ToString() const
{
    return Core::RecordText("PropPlacement")
        .Field("Stamp", Stamp ? Stamp->Name : std::string("null"))
        .Field("X", X)
        .Field("Y", Y)
        .Field("Z", Z)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
