/*
 * Holds the channel count to 1..64, both on setting it and on checking the field as it stands.
 */
#include "net/NetSettings.hpp"

#include "core/Errors.hpp"

namespace Kestrelmoor::Net {

namespace {

void CheckRange(int value)
{
    if (value < 1 || value > 64)
        throw Core::ArgumentError("Channels count must be between 1 and 64", "value");
}

} // namespace

void NetSettings::SetChannelsCount(int value)
{
    // Checked while still an int: narrowed first, 257 would pass as 1.
    CheckRange(value);
    ChannelsCount = static_cast<std::uint8_t>(value);
}

void NetSettings::CheckChannelsCount() const
{
    CheckRange(ChannelsCount);
}

} // namespace Kestrelmoor::Net
