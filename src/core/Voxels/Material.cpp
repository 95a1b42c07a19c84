/*
 * Builds the text form of a material; Voxels::ToString is qualified because the member ToString
 * would otherwise hide it.
 */
#include "core/Voxels/Material.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Core::Voxels {

std::string Material::ToString() const
{
    return RecordText("Material")
        .Field("Id", Id)
        .Field("Name", Name)
        .Field("Rgba", Rgba)
        .Field("Flags", Voxels::ToString(Flags))
        .Str();
}

} // namespace Kestrelmoor::Core::Voxels
