#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// Rules that tie the master memory budget to what the client may keep.
class ClientMemoryBudget {
public:
    // The largest view distance (chunks, 10..20) a master budget of this many bytes allows:
    // 4 GiB and less give 10, 12 GiB and more give 20, linear between.
    static std::int32_t DeriveViewDistanceCeiling(std::int64_t totalBytes);
};

} // namespace Kestrelmoor::Client
