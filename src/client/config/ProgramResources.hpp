#pragma once

#include "core/ResourceTable.hpp"

namespace Kestrelmoor::Client {

// The files built into the client (listed in src/client/CMakeLists.txt): the sound manifest.
const Core::ResourceTable& ProgramResources();

} // namespace Kestrelmoor::Client
