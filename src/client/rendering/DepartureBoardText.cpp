/*
 * Builds the fixed-width strings of the departure boards from simulation ticks and names. The row
 * methods turn ticks into a clock time or a status, fit the name to its own column, and fit the
 * joined row to the board width, so an overlong part is cut at the right edge and never widens the
 * row. The strings are UTF-8 but widths count UTF-16 units, so padding is computed from Length and
 * not from size().
 */
#include "client/rendering/DepartureBoardText.hpp"

#include <fmt/format.h>

#include "core/Utf16.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

constexpr __int128 TicksPerMinuteUnit = 14400;
constexpr __int128 MinutesPerDay = 1440;
// Below this an arrival is "DUE" (20 seconds).
constexpr __int128 DueTicks = 4800;

std::size_t Length(std::string_view text)
{
    return Core::Utf16Length(text);
}

} // namespace

std::string DepartureBoardText::Fit(std::string_view text, std::int32_t width)
{
    if (width <= 0)
        return {};
    const auto n = static_cast<std::size_t>(width);
    std::string fitted(text.substr(0, Core::Utf8PrefixOfUtf16Units(text, n)));
    // A surrogate pair that would straddle the cut is left out, so pad after cutting too.
    const std::size_t length = Length(fitted);
    if (length < n)
        fitted.append(n - length, ' ');
    return fitted;
}

std::string DepartureBoardText::SimClockOf(std::int64_t ticks, std::int32_t scale)
{
    // The product of two server values may leave 64 bits; its quotient wraps into a day anyway.
    __int128 m = static_cast<__int128>(ticks) * scale / TicksPerMinuteUnit % MinutesPerDay;
    // The remainder keeps the sign of the dividend: ticks -14400 at scale 1 give -1, which becomes
    // 1439 and reads 23:59.
    if (m < 0)
        m += MinutesPerDay;
    const auto minutes = static_cast<int>(m);
    return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

std::string DepartureBoardText::Eta(std::int64_t now, std::int64_t arrive)
{
    const __int128 d = static_cast<__int128>(arrive) - now;
    if (d < DueTicks)
        return "DUE";
    // Adding one less than the divisor rounds up: 14400 ticks give 1 minute, 14401 give 2.
    const __int128 m = (d + TicksPerMinuteUnit - 1) / TicksPerMinuteUnit;
    if (m >= 100)
        return ">99 M";
    if (m < 10)
        return fmt::format("{} MIN", static_cast<int>(m));
    // Without the space, "10MIN" takes the same five cells as "9 MIN".
    return fmt::format("{}MIN", static_cast<int>(m));
}

std::string DepartureBoardText::RailRow(std::int64_t now, const Simulation::DepartureBoard::Call& call,
                                        std::string_view destination, std::int32_t scale)
{
    const std::string status = call.Held ? std::string("DELAYED") : Eta(now, call.ArriveTick);
    // The parts fill the row exactly when held: 5 + 1 + 18 + 1 + 7 = 32 cells.
    return Fit(SimClockOf(call.DepartTick, scale) + " " + Fit(destination, 18) + " " + status, RailWidth);
}

std::string DepartureBoardText::RailLastServiceRow(const Simulation::DepartureBoard::Call& call,
                                                   std::string_view destination)
{
    // The scale 24 whatever the world's time scale is: the last-service clock reads as a day.
    return Fit(SimClockOf(call.DepartTick, 24) + " " + Fit(destination, 12) + " LAST SERVICE", RailWidth);
}

std::string DepartureBoardText::SubwayRow(std::int64_t now, std::int32_t index,
                                          const Simulation::DepartureBoard::Call& call, std::string_view lineName)
{
    const std::string status = call.Held ? std::string("DELAY") : Eta(now, call.ArriveTick);
    return Fit(fmt::format("{} {} {}", index, Fit(lineName, 15), status), SubwayWidth);
}

std::string DepartureBoardText::CallingAt(std::span<const std::string> names, std::string_view destination)
{
    if (names.empty())
        return "NON-STOP SERVICE TO " + std::string(destination) + ".";
    std::string text = "CALLING AT: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only the last of several names gets " AND "; a single name gets no separator.
        if (i > 0)
            text += i + 1 == names.size() ? " AND " : ", ";
        text += names[i];
    }
    return text + ".";
}

std::string DepartureBoardText::Centered(std::string_view text, std::int32_t width)
{
    const auto length = static_cast<std::int64_t>(Length(text));
    // Signed comparison, so a negative width also lands here and Fit returns an empty string.
    if (length >= width)
        return Fit(text, width);
    // Width 10 and length 3 give 13 / 2 - 3 = 3 spaces on the left; Fit adds the other 4 on the
    // right.
    const auto left = static_cast<std::size_t>((width + length) / 2 - length);
    return Fit(std::string(left, ' ') + std::string(text), width);
}

} // namespace Kestrelmoor::Client::Rendering
