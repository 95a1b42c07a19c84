#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "simulation/DepartureBoard.hpp"

namespace Kestrelmoor::Client::Rendering {

// The fixed-width texts of the departure boards. Widths count UTF-16 code units, one dot-matrix
// cell each; "fitted to n" pads on the right with spaces to n or cuts to the first n. Pure.
class DepartureBoardText {
public:
    // Rail rows and the no-service line are 32 cells wide, metro rows 24.
    static constexpr std::int32_t RailWidth = 32;
    static constexpr std::int32_t SubwayWidth = 24;

    // The world-clock time "HH:MM" of a simulation tick at the world's time scale: the minute
    // ticks × scale / 14,400 (toward zero) wrapped into one day. Formed in 128 bits, so any
    // server tick and scale give a time.
    static std::string SimClockOf(std::int64_t ticks, std::int32_t scale);
    // "DUE" within 20 s (and for an arrival in the past), else whole minutes rounded up: "N MIN"
    // below 10, "NNMIN" below 100, ">99 M" beyond. Formed in 128 bits.
    static std::string Eta(std::int64_t now, std::int64_t arrive);
    // Departure time, destination (18 cells) and status ("DELAYED" while held, else the ETA).
    static std::string RailRow(std::int64_t now, const Simulation::DepartureBoard::Call& call,
                               std::string_view destination, std::int32_t scale);
    // Departure time at the scale 24, destination (12 cells) and "LAST SERVICE".
    static std::string RailLastServiceRow(const Simulation::DepartureBoard::Call& call, std::string_view destination);
    // Row index, line name (15 cells) and status ("DELAY" while held, else the ETA).
    static std::string SubwayRow(std::int64_t now, std::int32_t index, const Simulation::DepartureBoard::Call& call,
                                 std::string_view lineName);
    // "CALLING AT: A, B AND C." or, without names, "NON-STOP SERVICE TO D.".
    static std::string CallingAt(std::span<const std::string> names, std::string_view destination);
    // The text centred in the width (the extra space goes to the right); cut when too long.
    static std::string Centered(std::string_view text, std::int32_t width);
    static std::string Fit(std::string_view text, std::int32_t width);
};

} // namespace Kestrelmoor::Client::Rendering
