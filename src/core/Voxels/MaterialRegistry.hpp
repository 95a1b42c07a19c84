#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/Voxels/Material.hpp"
#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::Core::Voxels {

// The material table: 512 slots indexed by material id, built once before first use and never
// changed afterwards. Identical on every machine and on the server.
class MaterialRegistry {
public:
    static constexpr std::size_t SlotCount = 512;
    static constexpr std::size_t RegisteredCount = 189;

    // The process-wide table.
    static const MaterialRegistry& Instance();

    // Slot access; unregistered ids read as the default material. An id of 512 or more is an
    // index error.
    static const Material& Get(std::uint16_t id) { return Instance().Slot(id); }
    static bool IsSolid(std::uint16_t id);
    // True for air (0) and every id the table defines; false for unused slots and ids of 512 or more.
    static bool IsRegistered(std::uint16_t id);
    static bool IsMicroProp(std::uint16_t id);

    // An empty table (every slot the default material), for building one.
    MaterialRegistry() = default;

    // Writes slot `id` while the table is built; fails when the slot already holds a material
    // with a non-zero id.
    std::uint16_t Register(std::uint16_t id, std::string_view name, std::uint32_t rgba, MaterialFlags flags);

    const Material& Slot(std::uint16_t id) const;
    const Material& operator[](std::uint16_t id) const { return Slot(id); }

private:
    std::array<Material, SlotCount> m_slots{};
};

} // namespace Kestrelmoor::Core::Voxels
