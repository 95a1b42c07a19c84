// kestrelmoor-tool: the inspection command line. A small dispatcher over one source file per
// subcommand.
#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ToolCommand.hpp"

using namespace Kestrelmoor::Tool;

namespace {

constexpr std::array<ToolCommand, 12> Commands{{
    {"reference", "reference", RunReference},
    {"materials", "materials", RunMaterials},
    {"hash", "hash FILE", RunHash},
    {"region-dump", "region-dump FILE", RunRegionDump},
    {"region-write", "region-write FILE COUNT SEED", RunRegionWrite},
    {"tier-map", "tier-map --seed S --tier continent|terrain --x X --z Z --size N [--threads T] OUT", RunTierMap},
    {"net-connect", "net-connect HOST[:PORT] [--seconds N]", RunNetConnect},
    {"decode", "decode HEX", RunDecode},
    {"mesh-stats", "mesh-stats single|slab|terrain|checker", RunMeshStats},
    {"heightmap", "heightmap --seed S --x X --z Z --size N --step K [--threads T] OUT", RunHeightmap},
    {"zone-map", "zone-map --seed S --x X --z Z --size N [--threads T] OUT", RunZoneMap},
    {"synth", "synth NAME [--seed S] [--speed V] [--seconds T] OUT.wav", RunSynth},
}};

int PrintAllUsage()
{
    std::string names;
    for (const auto& c : Commands)
        names += (names.empty() ? "" : "|") + std::string(c.Name);
    std::fprintf(stderr, "usage: kestrelmoor-tool <%s> [ARGS...]\n", names.c_str());
    for (const auto& c : Commands)
        std::fprintf(stderr, "  kestrelmoor-tool %.*s\n", static_cast<int>(c.Usage.size()), c.Usage.data());
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return PrintAllUsage();
    const std::string name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : Commands) {
        if (name != c.Name)
            continue;
        try {
            return c.Run(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kestrelmoor-tool %s: %s\n", name.c_str(), e.what());
            return ExitBadInput;
        }
    }
    std::fprintf(stderr, "kestrelmoor-tool: unknown subcommand '%s'\n", name.c_str());
    return PrintAllUsage();
}
