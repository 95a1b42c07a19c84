// Prints the material table: the text form of every registered material, in id order.
#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::Tool {

int RunMaterials(std::span<const std::string> args);

namespace {

const ToolCommand MaterialsCommand = RegisterCommand({"materials", "", RunMaterials});

} // namespace

using Core::Voxels::MaterialRegistry;

int RunMaterials(std::span<const std::string> args)
{
    if (!args.empty())
        return MaterialsCommand.PrintUsage();
    for (std::size_t id = 1; id < MaterialRegistry::SlotCount; ++id) {
        const auto& material = MaterialRegistry::Get(static_cast<std::uint16_t>(id));
        if (material.Id != 0)
            fmt::print("{}\n", material.ToString());
    }
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
