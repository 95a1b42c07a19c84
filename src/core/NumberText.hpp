#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Kestrelmoor::Core {

// Locale-free reading of numbers typed by people (command line, environment): optional white
// space around, an optional sign, decimal digits; decimals use "." and may carry an exponent.
// The outcome tells a malformed text from a number outside the target type. This is the one
// integer and seed reader of the code base: the client's options and environment, the tool's
// arguments and the region file names all read their numbers here.
enum class NumberStatus { Ok, Malformed, OutOfRange };

template <typename T>
concept IntegerValue = std::integral<T> && !std::same_as<T, bool>;

class NumberText {
public:
    // Any integer type by the rules above; the type's own range decides what is out of range.
    template <IntegerValue T>
    static NumberStatus ParseInteger(std::string_view text, T& value);
    // The same for callers that only ask whether the text is a number of the type.
    template <IntegerValue T>
    static std::optional<T> ParseInteger(std::string_view text);

    // A world seed: an unsigned 64-bit decimal by the integer rules; a negative seed is out of
    // range rather than wrapped, so a typo never silently names another world.
    static NumberStatus ParseSeed(std::string_view text, std::uint64_t& value);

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

template <IntegerValue T>
NumberStatus NumberText::ParseInteger(std::string_view text, T& value)
{
    using Wide = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
    Wide wide = 0;
    NumberStatus status = NumberStatus::Ok;
    if constexpr (std::is_signed_v<T>)
        status = ParseInt64(text, wide);
    else
        status = ParseUInt64(text, wide);
    if (status != NumberStatus::Ok)
        return status;
    if (!std::in_range<T>(wide))
        return NumberStatus::OutOfRange;
    value = static_cast<T>(wide);
    return NumberStatus::Ok;
}

template <IntegerValue T>
std::optional<T> NumberText::ParseInteger(std::string_view text)
{
    T value{};
    if (ParseInteger(text, value) != NumberStatus::Ok)
        return std::nullopt;
    return value;
}

} // namespace Kestrelmoor::Core
