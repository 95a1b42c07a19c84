/*
 * Fills the material table from rows included at compile time and answers lookups by id. The first
 * call of Instance runs BuildTable, which registers the rows one by one; later calls return the
 * same const table. Both Register and Slot go through CheckIndex, so an id of 512 or more throws
 * instead of indexing past the array.
 */
#include "core/Voxels/MaterialRegistry.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::Core::Voxels {

namespace {

struct MaterialRow {
    std::uint16_t Id;
    std::string_view Name;
    std::uint32_t Rgba;
    MaterialFlags Flags;
};

constexpr MaterialRow Table[] = {
#include "core/Voxels/MaterialTable.inc"
};

// Adding or removing a row needs the same change to RegisteredCount, or the build stops here.
static_assert(std::size(Table) == MaterialRegistry::RegisteredCount);

void CheckIndex(std::uint16_t id)
{
    if (id >= MaterialRegistry::SlotCount)
        throw IndexError(
            fmt::format("Material id {} is outside the material table (0..{}).", id, MaterialRegistry::SlotCount - 1));
}

MaterialRegistry BuildTable()
{
    MaterialRegistry registry;
    for (const MaterialRow& row : Table)
        registry.Register(row.Id, row.Name, row.Rgba, row.Flags);
    return registry;
}

} // namespace

const MaterialRegistry& MaterialRegistry::Instance()
{
    static const MaterialRegistry table = BuildTable();
    return table;
}

std::uint16_t MaterialRegistry::Register(std::uint16_t id, std::string_view name, std::uint32_t rgba,
                                         MaterialFlags flags)
{
    CheckIndex(id);
    Material& slot = m_slots[id];
    // Slot 0 can be written again, since its id stays 0 and cannot mark it as taken.
    if (id != 0 && slot.Id != 0)
        throw InvalidOperationError(fmt::format("Material id {} already registered as '{}'.", id, slot.Name));
    slot = Material{id, std::string(name), rgba, flags};
    return id;
}

const Material& MaterialRegistry::Slot(std::uint16_t id) const
{
    CheckIndex(id);
    return m_slots[id];
}

bool MaterialRegistry::IsSolid(std::uint16_t id)
{
    const Material& m = Get(id);
    return id != 0 && HasFlag(m.Flags, MaterialFlags::Solid);
}

bool MaterialRegistry::IsRegistered(std::uint16_t id)
{
    // The bound comes first because Get throws from 512 up. An unused slot keeps id 0 and so never
    // equals the id asked for.
    return id == 0 || (id < SlotCount && Get(id).Id == id);
}

bool MaterialRegistry::IsMicroProp(std::uint16_t id)
{
    const Material& m = Get(id);
    return id != 0 && HasFlag(m.Flags, MaterialFlags::MicroProp);
}

} // namespace Kestrelmoor::Core::Voxels
