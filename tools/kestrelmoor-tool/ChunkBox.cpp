/*
 * Turns six comma-separated integers into a box of chunks, measures it and lists its coordinates.
 * Parse accepts a box only when Count is within the caller's limit, which also bounds the list
 * Chunks builds from it.
 */
#include "ChunkBox.hpp"

#include <array>

#include "core/NumberText.hpp"

namespace Kestrelmoor::Tool {

std::optional<ChunkBox> ChunkBox::Parse(const std::string& text, std::int64_t maxChunks)
{
    std::array<std::int32_t, 6> v{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::size_t comma = text.find(',', start);
        const bool last = i + 1 == v.size();
        // Only the sixth field may lack a comma after it: five fields fail at i = 4, seven at i =
        // 5.
        if (last != (comma == std::string::npos))
            return std::nullopt;
        const auto n =
            Core::NumberText::ParseInteger<std::int32_t>(text.substr(start, last ? std::string::npos : comma - start));
        if (!n)
            return std::nullopt;
        v[i] = *n;
        start = comma + 1;
    }
    const ChunkBox box{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
    // The axes are tested first, so Count sees sides of at least 1.
    if (box.Min.X > box.Max.X || box.Min.Y > box.Max.Y || box.Min.Z > box.Max.Z || box.Count() > maxChunks)
        return std::nullopt;
    return box;
}

std::int64_t ChunkBox::Count() const
{
    // Each side can reach 2^32, so the product needs up to 96 bits; 0,0,0,1,1,1 gives 2 * 2 * 2 =
    // 8.
    const __int128 n = (static_cast<__int128>(Max.X) - Min.X + 1) * (static_cast<__int128>(Max.Y) - Min.Y + 1) *
                       (static_cast<__int128>(Max.Z) - Min.Z + 1);
    return n > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(n);
}

std::vector<Core::Worlds::ChunkCoord> ChunkBox::Chunks() const
{
    std::vector<Core::Worlds::ChunkCoord> chunks;
    chunks.reserve(static_cast<std::size_t>(Count()));
    // With 32-bit counters, stepping past a maximum of INT32_MAX would overflow.
    for (std::int64_t x = Min.X; x <= Max.X; ++x)
        for (std::int64_t y = Min.Y; y <= Max.Y; ++y)
            for (std::int64_t z = Min.Z; z <= Max.Z; ++z)
                chunks.push_back(
                    {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(z)});
    return chunks;
}

} // namespace Kestrelmoor::Tool
