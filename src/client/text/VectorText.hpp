#pragma once

#include <string>

#include <fmt/format.h>
#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// "(x, y, z)" with invariant shortest decimals, for the text forms of value records.
inline std::string VectorText(const glm::vec3& v)
{
    return fmt::format("({}, {}, {})", v.x, v.y, v.z);
}

} // namespace Kestrelmoor::Client::Rendering
