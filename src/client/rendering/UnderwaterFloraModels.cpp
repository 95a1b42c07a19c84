/*
 * Builds the voxel models of four underwater plants by filling boxes of coloured cells in a stamp
 * and turning the stamp into a mesh. Build chooses the plant from the species number; the plant's
 * own function then chooses its colours from the variant through VariantColor. The variant changes
 * colours and not shape, so a plant's outline is the same in all three. Every call works on a
 * stamp of its own, so nothing is kept between calls.
 */
#include "client/rendering/UnderwaterFloraModels.hpp"

#include <array>

#include "client/rendering/VehicleStamp.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace UnderwaterFloraModelsDetail {

using Rgb = std::array<float, 3>;

// The colour of variant 1, 2 or any other.
std::uint8_t VariantColor(VehicleStamp& s, std::int32_t variant, const Rgb& one, const Rgb& two, const Rgb& other)
{
    // Variant 0 has no case of its own and takes the third colour, as 3 or -1 would.
    const Rgb& c = variant == 1 ? one : variant == 2 ? two : other;
    return s.Color(c[0], c[1], c[2]);
}

} // namespace UnderwaterFloraModelsDetail

using UnderwaterFloraModelsDetail::VariantColor;

VehicleMesh UnderwaterFloraModels::Build(std::int32_t species, std::int32_t variant)
{
    switch (species) {
    case 0: return Kelp(variant);
    case 1: return SeaGrass(variant);
    case 2: return Vine(variant);
    case 3: return CoralFan(variant);
    default: return SeaGrass(0);
    }
}

VehicleMesh UnderwaterFloraModels::Kelp(std::int32_t variant)
{
    VehicleStamp s(5, 56, 3);
    const auto stem = VariantColor(s, variant, {0.16f, 0.34f, 0.14f}, {0.30f, 0.36f, 0.12f}, {0.14f, 0.28f, 0.12f});
    const auto blade = VariantColor(s, variant, {0.28f, 0.55f, 0.22f}, {0.40f, 0.50f, 0.18f}, {0.22f, 0.46f, 0.18f});
    s.Fill(2, 0, 1, 2, 55, 1, stem);
    constexpr std::array<std::int32_t, 5> Starts{6, 16, 26, 36, 46};
    // Blades alternate sides of the stem at x = 2: even ones fill x 0 to 1, odd ones 3 to 4.
    // Fill's corners are inclusive, so blade 1 covers y 16 to 23 and leaves two free rows before
    // blade 2 starts at 26.
    for (std::size_t i = 0; i < Starts.size(); ++i) {
        const std::int32_t x0 = i % 2 == 0 ? 0 : 3;
        s.Fill(x0, Starts[i], 1, x0 + 1, Starts[i] + 7, 1, blade);
    }
    s.Fill(1, 50, 1, 3, 55, 1, blade);
    return s.ToMesh();
}

VehicleMesh UnderwaterFloraModels::SeaGrass(std::int32_t variant)
{
    VehicleStamp s(7, 16, 7);
    const auto blade = VariantColor(s, variant, {0.30f, 0.62f, 0.26f}, {0.24f, 0.52f, 0.30f}, {0.36f, 0.66f, 0.22f});
    struct BladeAt {
        std::int32_t X, Z, Top;
    };
    // Tops are inclusive cell rows, so the tallest blades, at 15, reach the last row of the
    // 16-high stamp.
    constexpr std::array<BladeAt, 8> Blades{
        {{1, 1, 12}, {3, 2, 15}, {5, 1, 11}, {2, 4, 14}, {4, 5, 13}, {1, 5, 10}, {5, 4, 12}, {3, 3, 15}}};
    for (const BladeAt& b : Blades)
        s.Fill(b.X, 0, b.Z, b.X, b.Top, b.Z, blade);
    return s.ToMesh();
}

VehicleMesh UnderwaterFloraModels::Vine(std::int32_t variant)
{
    VehicleStamp s(5, 32, 5);
    const auto stem = VariantColor(s, variant, {0.20f, 0.44f, 0.20f}, {0.26f, 0.40f, 0.16f}, {0.18f, 0.40f, 0.22f});
    const auto leaf = VariantColor(s, variant, {0.34f, 0.58f, 0.26f}, {0.40f, 0.52f, 0.20f}, {0.30f, 0.56f, 0.30f});
    for (std::int32_t y = 0; y < 32; ++y) {
        // The stem steps sideways every eight cells.
        const std::int32_t c = (y / 8) % 2 == 0 ? 2 : 3;
        // Leaves sit on rows 3, 9, 15, 21 and 27. On row 9 the stem is at c = 3, so the side
        // leaves land at x = 2 and at z = 4, the last cell of the stamp; a stem further out would
        // push them over the edge.
        const bool leafy = y % 6 == 3;
        s.Fill(c, y, c, c, y, c, leafy ? leaf : stem);
        if (leafy) {
            s.Fill(c - 1, y, c, c - 1, y, c, leaf);
            s.Fill(c, y, c + 1, c, y, c + 1, leaf);
        }
    }
    return s.ToMesh();
}

VehicleMesh UnderwaterFloraModels::CoralFan(std::int32_t variant)
{
    VehicleStamp s(14, 24, 3);
    const auto body = VariantColor(s, variant, {0.95f, 0.55f, 0.16f}, {0.62f, 0.30f, 0.78f}, {0.88f, 0.24f, 0.30f});
    const auto tip = VariantColor(s, variant, {0.98f, 0.78f, 0.34f}, {0.82f, 0.52f, 0.92f}, {0.96f, 0.52f, 0.56f});
    s.Fill(6, 0, 1, 7, 18, 1, body);
    // Each step moves one column outward on both sides and one row up, which spreads the fan as a
    // V. At i = 5 the arms stand at x = 1 and x = 12, rows 11 to 17.
    for (std::int32_t i = 0; i <= 5; ++i) {
        s.Fill(6 - i, i + 6, 1, 6 - i, i + 12, 1, body);
        s.Fill(7 + i, i + 6, 1, 7 + i, i + 12, 1, body);
    }
    s.Fill(2, 20, 1, 11, 21, 1, tip);
    s.Fill(4, 22, 1, 9, 23, 1, tip);
    return s.ToMesh();
}

} // namespace Kestrelmoor::Client::Rendering
