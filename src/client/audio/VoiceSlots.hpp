#pragma once

#include <array>

#include "client/audio/IAudioBackend.hpp"

namespace Kestrelmoor::Client::Audio {

// The slot bookkeeping both back ends share.
class VoiceSlots {
public:
    using InUseTable = std::array<bool, IAudioBackend::VoiceCount>;

    static bool InRange(int slot) { return slot >= 0 && slot < IAudioBackend::VoiceCount; }

    // Marks the lowest free slot in use and returns it; -1 when all are in use.
    static int Acquire(InUseTable& inUse)
    {
        for (int slot = 0; slot < IAudioBackend::VoiceCount; ++slot) {
            bool& used = inUse[static_cast<std::size_t>(slot)];
            if (!used) {
                used = true;
                return slot;
            }
        }
        return -1;
    }
};

} // namespace Kestrelmoor::Client::Audio
