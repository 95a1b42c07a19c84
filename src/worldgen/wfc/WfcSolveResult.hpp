#pragma once

#include <cstdint>
#include <string>

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// What one solve ran into: failed observations and propagations, and cells given the fallback.
struct WfcSolveResult {
    std::int32_t Contradictions = 0;
    std::int32_t Fallbacks = 0;

    std::string ToString() const
    {
        return Core::RecordText("WfcSolveResult")
            .Field("Contradictions", Contradictions)
            .Field("Fallbacks", Fallbacks)
            .Str();
    }

    friend bool operator==(const WfcSolveResult&, const WfcSolveResult&) = default;
};

} // namespace Kestrelmoor::WorldGen::Wfc
