#pragma once

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace Kestrelmoor::Tool {

// A whole decimal (or other base) integer, nothing else in the text.
template <typename T>
std::optional<T> ParseInteger(std::string_view text, int base = 10)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// A seed in decimal, unsigned or negative (taken as its two's complement), or hex after "0x".
std::optional<std::uint64_t> ParseSeed(const std::string& text);

// "--name value" options, each at most once and from the given names, and one positional OUT.
struct ParsedOptions {
    std::map<std::string, std::string, std::less<>> Values;
    std::string Out;

    bool Has(std::string_view name) const { return Values.find(name) != Values.end(); }
    const std::string& At(std::string_view name) const { return Values.find(name)->second; }
};

// Nothing when an option is unknown, repeated or lacks its value, when a required option or OUT
// is missing, or when there is more than one OUT.
std::optional<ParsedOptions> ParseOptions(std::span<const std::string> args, std::span<const std::string_view> names,
                                          std::span<const std::string_view> required);

// An integer option within [lo, hi].
std::optional<std::int64_t> ParseBounded(const std::string& text, std::int64_t lo, std::int64_t hi);

// The options every square map shares: --seed, --x and --z of the first cell, --size of the
// square (1 ... maxSize), --threads (1 ... maxThreads, default 1) and OUT.
struct SquareOptions {
    std::uint64_t Seed = 0;
    std::int64_t X = 0;
    std::int64_t Z = 0;
    std::int64_t Size = 0;
    std::int64_t Threads = 1;
    std::string Out;
};

std::optional<SquareOptions> ParseSquare(const ParsedOptions& options, std::int64_t maxSize, std::int64_t maxThreads);

} // namespace Kestrelmoor::Tool
