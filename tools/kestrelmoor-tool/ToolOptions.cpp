/*
 * Turns command-line text into checked values, with an empty optional as the one sign of failure,
 * so callers can answer each bad argument with their usage line. ParseOptions first sorts the
 * arguments into a name-to-text map and OUT without looking at the values. ParseSquare then
 * converts the texts, and ParseSquareArgs runs both steps for a fixed set of names. At
 * dereferences the lookup unchecked, so a name must be in the required list or tested with Has
 * before it is read.
 */
#include "ToolOptions.hpp"

#include <algorithm>
#include <array>

#include "core/NumberText.hpp"

namespace Kestrelmoor::Tool {

std::optional<std::uint64_t> ParseSeed(const std::string& text)
{
    using Core::NumberStatus;
    using Core::NumberText;
    std::uint64_t seed = 0;
    const NumberStatus status = NumberText::ParseSeed(text, seed);
    if (status == NumberStatus::Ok)
        return seed;
    // Once the prefix is seen the hex parser has the last word. It gets the digits without the
    // prefix, and its failure does not fall through to the negative case.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        if (NumberText::ParseHexUInt64(std::string_view(text).substr(2), seed) == NumberStatus::Ok)
            return seed;
        return std::nullopt;
    }
    // Only a negative number reaches here as out of range; it wraps to its two's complement.
    std::int64_t negative = 0;
    // For example, -1 becomes 18446744073709551615.
    if (status == NumberStatus::OutOfRange && NumberText::ParseInt64(text, negative) == NumberStatus::Ok)
        return static_cast<std::uint64_t>(negative);
    return std::nullopt;
}

std::optional<ParsedOptions> ParseOptions(std::span<const std::string> args, std::span<const std::string_view> names,
                                          std::span<const std::string_view> required, bool takesOut)
{
    ParsedOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.starts_with("--")) {
            const std::string_view name = std::string_view(a).substr(2);
            // The next argument is taken as the value whatever it looks like, so "--x -5" works
            // and "--x --z" stores "--z" under x. Passing i + 1 >= size here is what makes
            // args[++i] below valid.
            if (i + 1 >= args.size() || std::find(names.begin(), names.end(), name) == names.end() || o.Has(name))
                return std::nullopt;
            o.Values.emplace(std::string(name), args[++i]);
        } else if (takesOut && o.Out.empty() && !a.empty()) {
            o.Out = a;
        } else {
            return std::nullopt;
        }
    }
    for (std::string_view name : required)
        if (!o.Has(name))
            return std::nullopt;
    if (takesOut && o.Out.empty())
        return std::nullopt;
    return o;
}

std::optional<std::int64_t> ParseBounded(const std::string& text, std::int64_t lo, std::int64_t hi)
{
    const auto v = Core::NumberText::ParseInteger<std::int64_t>(text);
    if (!v || *v < lo || *v > hi)
        return std::nullopt;
    return v;
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        // Empty pieces are kept: "a,,b" gives "a", "" and "b", and a separator at the end adds a
        // last empty piece.
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> ParsePointList(std::string_view text,
                                                                                 std::int64_t bound)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> points;
    for (const std::string_view entry : Split(text, ';')) {
        const auto xz = Split(entry, ',');
        // Empty text still yields one empty entry, which has one piece and is refused here. So an
        // empty list fails, and so does a trailing semicolon as in "1,2;".
        if (xz.size() != 2)
            return std::nullopt;
        const auto x = ParseBounded(std::string(xz[0]), -bound, bound);
        const auto z = ParseBounded(std::string(xz[1]), -bound, bound);
        if (!x || !z)
            return std::nullopt;
        points.emplace_back(*x, *z);
    }
    return points;
}

std::optional<std::pair<std::int64_t, std::int64_t>> ParseIntegerPair(std::string_view text)
{
    // Cuts at the first comma only; a later comma stays in the second text and is left to the
    // number parser.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto a = Core::NumberText::ParseInteger<std::int64_t>(text.substr(0, comma));
    const auto b = Core::NumberText::ParseInteger<std::int64_t>(text.substr(comma + 1));
    if (!a || !b)
        return std::nullopt;
    return std::pair{*a, *b};
}

std::optional<SquareOptions> ParseSquare(const ParsedOptions& options, std::int64_t maxSize, std::int64_t maxThreads)
{
    const auto seed = ParseSeed(options.At("seed"));
    const auto x = Core::NumberText::ParseInteger<std::int64_t>(options.At("x"));
    const auto z = Core::NumberText::ParseInteger<std::int64_t>(options.At("z"));
    const auto size = ParseBounded(options.At("size"), 1, maxSize);
    // An absent option skips the bounds check and stands for one thread. X and Z have no bounds
    // here beyond those of a 64-bit integer.
    const auto threads =
        options.Has("threads") ? ParseBounded(options.At("threads"), 1, maxThreads) : std::optional<std::int64_t>(1);
    if (!seed || !x || !z || !size || !threads)
        return std::nullopt;
    return SquareOptions{*seed, *x, *z, *size, *threads, options.Out};
}

std::optional<SquareOptions> ParseSquareArgs(std::span<const std::string> args, std::int64_t maxSize,
                                             std::int64_t maxThreads, bool takesOut)
{
    constexpr std::array<std::string_view, 5> names{"seed", "x", "z", "size", "threads"};
    constexpr std::array<std::string_view, 4> required{"seed", "x", "z", "size"};
    const auto parsed = ParseOptions(args, names, required, takesOut);
    return parsed ? ParseSquare(*parsed, maxSize, maxThreads) : std::nullopt;
}

} // namespace Kestrelmoor::Tool
