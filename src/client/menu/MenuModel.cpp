/*
 * Turns key presses and clicks into changes of the page, the row, the typed address and the memory
 * budget. Items builds the row ids from Screen on every call, and the selection methods work on
 * that fresh list, so Selected is just an index that has a meaning together with Screen and
 * RecentCount. Show is the way to change page, because it also resets the row and ends host
 * editing. The two static helpers at the end keep no state: one parses an address, the other steps
 * through a table.
 */
#include "client/menu/MenuModel.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "core/NumberText.hpp"

namespace Kestrelmoor::Client {

namespace {

std::vector<std::string> MenuIdsOf(std::span<const std::string_view> table)
{
    return {table.begin(), table.end()};
}

bool IsMenuBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only moves the ends of the view, so the result points into the caller's text and must not
// outlive it.
std::string_view TrimMenuBlanks(std::string_view text)
{
    while (!text.empty() && IsMenuBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsMenuBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<std::string> MenuModel::Items() const
{
    switch (Screen) {
    case MenuScreen::Main: return MenuIdsOf(MainItems);
    case MenuScreen::Options: return MenuIdsOf(OptionsItems);
    case MenuScreen::Connect: return ConnectItems();
    case MenuScreen::Pause: return MenuIdsOf(PauseItems);
    case MenuScreen::About: return MenuIdsOf(AboutItems);
    case MenuScreen::Graphics: return MenuIdsOf(GraphicsItems);
    case MenuScreen::Audio: return MenuIdsOf(AudioItems);
    case MenuScreen::None: break;
    }
    return {};
}

std::vector<std::string> MenuModel::ConnectItems() const
{
    std::vector<std::string> items{"host"};
    for (std::int32_t i = 0; i < RecentCount; ++i)
        items.push_back(fmt::format("recent-{}", i));
    items.emplace_back("connect-go");
    items.emplace_back("back");
    return items;
}

std::optional<std::string> MenuModel::SelectedId() const
{
    std::vector<std::string> items = Items();
    if (items.empty())
        return std::nullopt;
    const auto last = static_cast<std::int32_t>(items.size()) - 1;
    // Selected may lie past the end, for example after RecentCount has shrunk on the connect page.
    // It is clamped for this lookup only and stays as it is.
    return std::move(items[static_cast<std::size_t>(std::clamp(Selected, 0, last))]);
}

void MenuModel::Show(MenuScreen page, std::optional<MenuScreen> returnTo)
{
    // Must run before Screen is overwritten, since the default depends on the page being left.
    // Coming from the graphics or audio page without a returnTo gives Main, so a caller that wants
    // to keep Pause has to pass it.
    if (page == MenuScreen::Options)
        OptionsReturnTo = returnTo.value_or(Screen == MenuScreen::Pause ? MenuScreen::Pause : MenuScreen::Main);
    Screen = page;
    Selected = 0;
    EditingHost = false;
    if (page == MenuScreen::About)
        AboutScroll = 0;
}

void MenuModel::MoveSelection(std::int32_t delta)
{
    if (Screen == MenuScreen::About) {
        ScrollAbout(delta);
        return;
    }
    // The inner remainder can be negative, so n is added and the remainder taken again: on the
    // main page's 6 rows, row 0 with delta -1 gives (-1 + 6) % 6 = 5, the last row.
    const auto n = static_cast<std::int64_t>(Items().size());
    // 64-bit so that no delta can overflow on the way.
    Selected = n == 0 ? 0 : static_cast<std::int32_t>(((Selected + static_cast<std::int64_t>(delta)) % n + n) % n);
    EditingHost = false;
}

void MenuModel::ScrollAbout(std::int32_t delta)
{
    // Added in 64 bits so that a large delta cannot overflow before the clamp.
    const std::int64_t moved = static_cast<std::int64_t>(AboutScroll) + delta;
    // The inner max keeps the upper bound at 0 or more; std::clamp is undefined when its bounds
    // are crossed.
    AboutScroll = static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, 0, std::max(0, AboutScrollMax)));
}

bool MenuModel::SelectId(std::string_view id)
{
    const std::vector<std::string> items = Items();
    const auto found = std::find(items.begin(), items.end(), id);
    if (found == items.end())
        return false;
    // Unlike MoveSelection this leaves EditingHost as it was.
    Selected = static_cast<std::int32_t>(found - items.begin());
    return true;
}

bool MenuModel::IsHostChar(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U':' || c == U'-' ||
           c == U'.';
}

bool MenuModel::TypeHostChar(char32_t c)
{
    if (!EditingHost || HostText.size() >= HostTextLimit || !IsHostChar(c))
        return false;
    // Host characters are ASCII, one byte each.
    char ascii = static_cast<char>(c);
    if (ascii >= 'A' && ascii <= 'Z')
        ascii = static_cast<char>(ascii - 'A' + 'a');
    HostText.push_back(ascii);
    return true;
}

void MenuModel::BackspaceHost()
{
    if (EditingHost && !HostText.empty())
        HostText.pop_back();
}

MenuModel::HostPort MenuModel::TryParseHostPort(std::string_view text)
{
    HostPort result;
    const std::string_view trimmed = TrimMenuBlanks(text);
    if (trimmed.empty())
        return result;
    // Splitting at the last colon leaves earlier ones in the host: "a:b:80" gives host "a:b" and
    // port 80.
    const std::size_t colon = trimmed.rfind(':');
    // Without a colon the whole text is the host, and Port keeps DefaultPort from its initialiser.
    if (colon == std::string_view::npos) {
        result.Ok = true;
        result.Host = std::string(trimmed);
        return result;
    }
    // Refuses an empty host (":80") and an empty port ("host:").
    if (colon == 0 || colon + 1 == trimmed.size())
        return result;
    std::int32_t port = 0;
    if (Core::NumberText::ParseInt32(trimmed.substr(colon + 1), port) != Core::NumberStatus::Ok || port < 1 ||
        port > 65535)
        return result;
    result.Ok = true;
    result.Host = std::string(trimmed.substr(0, colon));
    result.Port = port;
    return result;
}

std::optional<double> MenuModel::StepMemoryBudget(std::optional<double> current, std::int32_t delta)
{
    constexpr auto count = static_cast<std::int64_t>(MemorySteps.size());
    std::optional<std::int64_t> stop;
    std::int64_t below = 0;
    // Looks for the step that matches, and meanwhile keeps in `below` the last step not above the
    // budget, which relies on the table ascending after AUTO. A budget of 10 matches nothing and
    // ends with `below` at index 3 (8 GiB), so +1 gives 12 and -1 gives 6.
    for (std::int64_t i = 0; i < count && !stop; ++i) {
        const std::optional<double>& step = MemorySteps[static_cast<std::size_t>(i)];
        if (step) {
            if (current && std::abs(*current - *step) <= 0.01)
                stop = i;
            else if (current && *current >= *step)
                below = i;
        } else if (!current) {
            stop = i;
        }
    }
    const std::int64_t index = stop.value_or(below);
    // The remainder lies between -7 and 7, so adding count before the second one makes it a valid
    // index: AUTO (0) with delta -1 gives 7, the 32 GiB step.
    const std::int64_t next = (count + (index + delta) % count) % count;
    return MemorySteps[static_cast<std::size_t>(next)];
}

} // namespace Kestrelmoor::Client
