/*
 * Lists the menu's pages and gives each a name for the log. MenuModel::Items and MenuRows::Build
 * switch over the same values, so a new page needs a case in both as well as in MenuScreenName.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace Kestrelmoor::Client {

// The page the menu shows.
enum class MenuScreen : std::int32_t {
    None = 0,
    Main = 1,
    Options = 2,
    Connect = 3,
    Pause = 4,
    About = 5,
    Graphics = 6,
    Audio = 7,
};

// The page's name as logs show it.
constexpr std::string_view MenuScreenName(MenuScreen screen)
{
    switch (screen) {
    case MenuScreen::None: return "None";
    case MenuScreen::Main: return "Main";
    case MenuScreen::Options: return "Options";
    case MenuScreen::Connect: return "Connect";
    case MenuScreen::Pause: return "Pause";
    case MenuScreen::About: return "About";
    case MenuScreen::Graphics: return "Graphics";
    case MenuScreen::Audio: return "Audio";
    }
    // Reached by a number cast to the enum that matches no page. With no default label above, a
    // compiler can warn about a page left out.
    return "None";
}

} // namespace Kestrelmoor::Client
