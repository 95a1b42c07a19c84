/*
 * Hands out buffer ids that count up from 1 and tracks slots through VoiceSlots; sample data is
 * ignored, and releasing an out-of-range slot does nothing.
 */
#include "client/audio/NullAudioBackend.hpp"

#include "client/audio/VoiceSlots.hpp"

namespace Kestrelmoor::Client::Audio {

std::uint32_t NullAudioBackend::CreateBuffer(std::span<const std::int16_t>, int)
{
    return m_nextBuffer++;
}

int NullAudioBackend::AcquireSource()
{
    return VoiceSlots::Acquire(m_inUse);
}

void NullAudioBackend::ReleaseSource(int slot)
{
    if (VoiceSlots::InRange(slot))
        m_inUse[static_cast<std::size_t>(slot)] = false;
}

} // namespace Kestrelmoor::Client::Audio
