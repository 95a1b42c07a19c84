#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "worldgen/outdoor/OutdoorWorld.hpp"
#include "worldgen/seams/ConcurrentTable.hpp"
#include "worldgen/tiers/CityTheme.hpp"
#include "worldgen/tiers/ICityThemeProvider.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

// The theme of every city: one of four archetypes of façade, roof and sign materials, spread so
// that the four blocks of every 2 x 2 square of city blocks take four different archetypes, with
// the façade order and the roof and sign options drawn from the city's seed. A point takes the
// theme of the nearest city. Callable from any thread; a block's theme is built once and shared.
class CityThemeProvider final : public ICityThemeProvider {
public:
    // A null world is an argument-null error for "outdoor".
    explicit CityThemeProvider(std::shared_ptr<const Outdoor::OutdoorWorld> outdoor);

    CityThemeProvider(const CityThemeProvider&) = delete;
    CityThemeProvider& operator=(const CityThemeProvider&) = delete;

    std::shared_ptr<const CityTheme> ThemeAt(std::int64_t x, std::int64_t z) const override;
    // The block of the nearest city among the 7 x 7 around the point; the point's own block when
    // none of them has a city.
    std::pair<std::int64_t, std::int64_t> NearestCityBlock(std::int64_t x, std::int64_t z) const;
    std::shared_ptr<const CityTheme> BuildTheme(std::int64_t bx, std::int64_t bz) const;

    // Archetype of the block parity (bx & 1) | (bz & 1) * 2.
    const std::array<std::int32_t, 4>& Permutation() const { return m_permutation; }

private:
    std::shared_ptr<const Outdoor::OutdoorWorld> m_outdoor;
    std::array<std::int32_t, 4> m_permutation{0, 1, 2, 3};
    // Grow-only, one theme per city block asked (see ConcurrentTable).
    Seams::ConcurrentTable<std::shared_ptr<const CityTheme>> m_themes;
};

} // namespace Kestrelmoor::WorldGen::Tiers
