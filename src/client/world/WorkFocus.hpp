#pragma once

#include <memory>
#include <string>

namespace Kestrelmoor::Client::World {

// Where background work is measured from: a position in the owner's grid units (chunks for chunk
// work, tiles for tile work) and a unit view direction, all zero when there is none. Immutable
// once published; owners replace the whole record.
struct WorkFocus {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float ForwardX = 0.0f;
    float ForwardY = 0.0f;
    float ForwardZ = 0.0f;

    std::string ToString() const;

    // Field by field; two NaNs in the same field count as equal, so an owner comparing the focus
    // it is about to publish with the last one does not see a change where there is none.
    friend bool operator==(const WorkFocus& a, const WorkFocus& b);
};

using WorkFocusPtr = std::shared_ptr<const WorkFocus>;

} // namespace Kestrelmoor::Client::World
