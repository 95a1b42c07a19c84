#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/menu/MenuModel.hpp"
#include "client/menu/MenuRow.hpp"

namespace Kestrelmoor::Client {

struct ClientIdentity;
struct ClientSettings;
struct ServerRecord;

// The rows of the shown page, from the model and the current settings: captions, the values of
// the settings they change and the hints under them. The main page's rows also serve None.
class MenuRows {
public:
    struct Context {
        const MenuModel& Model;
        const ClientSettings& Settings;
        // None until the title menu has loaded it.
        const ClientIdentity* Identity = nullptr;
        // Newest first.
        std::span<const ServerRecord> RecentServers;
        // KESTRELMOOR_FASTTRAVEL=0 switches fast travel off whatever the setting says.
        bool FastTravelForcedOff = false;
        // The view distance the running session uses; a different setting applies at restart.
        std::int32_t RunningViewDistance = 0;
        // The sound goes nowhere: the engine runs on the silent back end.
        bool SilentAudio = false;
    };

    static std::vector<MenuRow> Build(const Context& context);

    // Invariant upper case, without control characters: names and addresses from the state files
    // are drawn through this, so a line feed in them cannot break the panel's layout.
    static std::string Upper(std::string_view text);
};

} // namespace Kestrelmoor::Client
