#pragma once

#include <string>
#include <vector>

#include "client/app/AppState.hpp"

namespace Kestrelmoor::WorldGen::Structures {
class StructurePopulator;
}

namespace Kestrelmoor::Client {

// What --print-doors logs: for the 3 x 3 zone cells around the spawn (z outer, x inner), one line
// per building of each cell's plan with its main entrance, and its lift when it has one. The text
// after the "[doors]" tag.
class DoorReport {
public:
    static std::vector<std::string> Lines(const WorldGen::Structures::StructurePopulator& structures,
                                          const AppState::Vec3& spawn);
};

} // namespace Kestrelmoor::Client
