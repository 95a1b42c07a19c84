/*
 * Default() builds its record once, on first use, and hands out that same object; members its
 * lambda leaves alone keep their initializers, such as VolumeMaster 0.8.
 */
#include "client/state/ClientSettings.hpp"

#include "client/state/StateRecordText.hpp"

namespace Kestrelmoor::Client {

const ClientSettings& ClientSettings::Default()
{
    static const ClientSettings settings = [] {
        ClientSettings s;
        s.ViewDistance = 20;
        s.Fxaa = true;
        s.FastTravel = true;
        return s;
    }();
    return settings;
}

std::string ClientSettings::ToString() const
{
    return StateRecordText(*this);
}

} // namespace Kestrelmoor::Client
