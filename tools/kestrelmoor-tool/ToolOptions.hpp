#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kestrelmoor::Tool {

// A seed in every form the client's --world-seed takes; besides, as the tool has always read
// them, a negative decimal (taken as its two's complement) and hex after "0x".
std::optional<std::uint64_t> ParseSeed(const std::string& text);

// "--name value" options, each at most once and from the given names, and one positional OUT.
struct ParsedOptions {
    std::map<std::string, std::string, std::less<>> Values;
    std::string Out;

    bool Has(std::string_view name) const { return Values.find(name) != Values.end(); }
    const std::string& At(std::string_view name) const { return Values.find(name)->second; }
};

// Nothing when an option is unknown, repeated or lacks its value, when a required option or OUT
// is missing, or when there is more than one OUT. A subcommand without OUT passes takesOut false,
// and then any positional argument is refused.
std::optional<ParsedOptions> ParseOptions(std::span<const std::string> args, std::span<const std::string_view> names,
                                          std::span<const std::string_view> required, bool takesOut = true);

// An integer option within [lo, hi].
std::optional<std::int64_t> ParseBounded(const std::string& text, std::int64_t lo, std::int64_t hi);

// The pieces of text between separators (one piece, the whole text, when there is none).
std::vector<std::string_view> Split(std::string_view text, char separator);

// "X,Z;X,Z;..." as integer pairs, each coordinate within [-bound, bound].
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> ParsePointList(std::string_view text,
                                                                                 std::int64_t bound);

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

// "X,Z": two signed 64-bit integers separated by one comma.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseIntegerPair(std::string_view text);

std::optional<SquareOptions> ParseSquare(const ParsedOptions& options, std::int64_t maxSize, std::int64_t maxThreads);

// The arguments of a square map that takes exactly those options ("--seed S --x X --z Z --size N
// [--threads T]"), with OUT after them unless takesOut is false.
std::optional<SquareOptions> ParseSquareArgs(std::span<const std::string> args, std::int64_t maxSize,
                                             std::int64_t maxThreads, bool takesOut = true);

} // namespace Kestrelmoor::Tool
