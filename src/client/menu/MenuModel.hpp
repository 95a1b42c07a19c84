#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/menu/MenuScreen.hpp"

namespace Kestrelmoor::Client {

// The menu's data: the page shown, the selected row, the server address being typed, the status
// line and the scroll of the about page. One lives for the whole process; the title menu and the
// pause menu both use it. Row ids are lower-case ASCII and are the keys of every action. Main
// thread.
class MenuModel {
public:
    // The row ids of each fixed page, in display order.
    static constexpr std::array<std::string_view, 6> MainItems = {"play",       "connect", "options",
                                                                  "regen-name", "about",   "quit"};
    static constexpr std::array<std::string_view, 4> OptionsItems = {"graphics", "audio", "fast-travel", "back"};
    static constexpr std::array<std::string_view, 10> GraphicsItems = {
        "view-distance",     "fov",           "fxaa", "bloom", "god-rays", "sharpen", "color-grade",
        "ambient-occlusion", "memory-budget", "back"};
    static constexpr std::array<std::string_view, 5> AudioItems = {"vol-master", "vol-sfx", "vol-ambient", "vol-ui",
                                                                   "back"};
    static constexpr std::array<std::string_view, 4> PauseItems = {"resume", "quests", "options", "return-to-menu"};
    static constexpr std::array<std::string_view, 1> AboutItems = {"back"};

    // The memory budgets the options page steps through (GiB); none is AUTO.
    static constexpr std::array<std::optional<double>, 8> MemorySteps = {std::nullopt, 4.0,  6.0,  8.0,
                                                                         12.0,         16.0, 24.0, 32.0};

    static constexpr std::size_t HostTextLimit = 48;
    static constexpr std::int32_t DefaultPort = 8777;
    // The server PLAY and the connect page start with.
    static constexpr std::string_view DefaultHost = "localhost";

    std::string HostText{DefaultHost};
    std::optional<std::string> Status;
    MenuScreen Screen = MenuScreen::None;
    std::int32_t Selected = 0;
    std::int32_t RecentCount = 0;
    MenuScreen OptionsReturnTo = MenuScreen::Main;
    std::int32_t AboutScroll = 0;
    // Set by the drawing of the about page.
    std::int32_t AboutScrollMax = 0;
    bool EditingHost = false;

    // The row ids of the shown page (none for None).
    std::vector<std::string> Items() const;
    // "host", "recent-0" .. "recent-<RecentCount - 1>", "connect-go", "back".
    std::vector<std::string> ConnectItems() const;
    // The id at Selected, clamped to the rows; none on an empty page.
    std::optional<std::string> SelectedId() const;

    // Shows a page with its first row selected. Options remembers where BACK returns to: the given
    // page, else Pause when coming from the pause page, else Main.
    void Show(MenuScreen page, std::optional<MenuScreen> returnTo = std::nullopt);
    // Moves the selection, wrapping at both ends; on the about page it scrolls instead.
    void MoveSelection(std::int32_t delta);
    void ScrollAbout(std::int32_t delta);
    // Selects the first row with that id; false (and nothing changes) when there is none.
    bool SelectId(std::string_view id);

    // Letters, digits, ':', '-' and '.'.
    static bool IsHostChar(char32_t character);
    // Appends the character lower-cased while the host field is being edited, it is shorter than
    // the limit and the character is a host character.
    bool TypeHostChar(char32_t character);
    void BackspaceHost();

    struct HostPort {
        bool Ok = false;
        std::string Host;
        std::int32_t Port = DefaultPort;
        friend bool operator==(const HostPort&, const HostPort&) = default;
    };
    // "host" or "host:port" with white space around; the port 1..65535, split at the last ':'.
    static HostPort TryParseHostPort(std::string_view text);

    // The memory step `delta` steps from the one matching the current budget (within 0.01 GiB;
    // else the largest step below it, or AUTO below 4 GiB), wrapping round.
    static std::optional<double> StepMemoryBudget(std::optional<double> current, std::int32_t delta);
};

} // namespace Kestrelmoor::Client
