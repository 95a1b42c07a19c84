#pragma once

#include <cstdint>
#include <string_view>

namespace Kestrelmoor::Core {

// Locale-free reading of numbers typed by people (command line, environment): optional white
// space around, an optional sign, decimal digits; decimals use "." and may carry an exponent.
// The outcome tells a malformed text from a number outside the target type.
enum class NumberStatus { Ok, Malformed, OutOfRange };

class NumberText {
public:
    static NumberStatus ParseInt32(std::string_view text, std::int32_t& value);
    static NumberStatus ParseInt64(std::string_view text, std::int64_t& value);
    static NumberStatus ParseUInt64(std::string_view text, std::uint64_t& value);
    // Hexadecimal digits only (no sign, no prefix), white space around allowed.
    static NumberStatus ParseHexUInt64(std::string_view text, std::uint64_t& value);
    // Finite values only: "inf" and "nan" are malformed, a magnitude beyond the type is out of range,
    // one too small for the type reads as zero.
    static NumberStatus ParseDouble(std::string_view text, double& value);
    static NumberStatus ParseFloat(std::string_view text, float& value);
};

} // namespace Kestrelmoor::Core
