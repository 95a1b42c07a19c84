#include "ToolOptions.hpp"

#include <algorithm>

namespace Kestrelmoor::Tool {

std::optional<std::uint64_t> ParseSeed(const std::string& text)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        return ParseInteger<std::uint64_t>(std::string_view(text).substr(2), 16);
    if (!text.empty() && text[0] == '-') {
        const auto v = ParseInteger<std::int64_t>(text);
        return v ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*v)) : std::nullopt;
    }
    return ParseInteger<std::uint64_t>(text);
}

std::optional<ParsedOptions> ParseOptions(std::span<const std::string> args, std::span<const std::string_view> names,
                                          std::span<const std::string_view> required)
{
    ParsedOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.starts_with("--")) {
            const std::string_view name = std::string_view(a).substr(2);
            if (i + 1 >= args.size() || std::find(names.begin(), names.end(), name) == names.end() || o.Has(name))
                return std::nullopt;
            o.Values.emplace(std::string(name), args[++i]);
        } else if (o.Out.empty() && !a.empty()) {
            o.Out = a;
        } else {
            return std::nullopt;
        }
    }
    for (std::string_view name : required)
        if (!o.Has(name))
            return std::nullopt;
    if (o.Out.empty())
        return std::nullopt;
    return o;
}

std::optional<std::int64_t> ParseBounded(const std::string& text, std::int64_t lo, std::int64_t hi)
{
    const auto v = ParseInteger<std::int64_t>(text);
    if (!v || *v < lo || *v > hi)
        return std::nullopt;
    return v;
}

std::optional<SquareOptions> ParseSquare(const ParsedOptions& options, std::int64_t maxSize, std::int64_t maxThreads)
{
    const auto seed = ParseSeed(options.At("seed"));
    const auto x = ParseInteger<std::int64_t>(options.At("x"));
    const auto z = ParseInteger<std::int64_t>(options.At("z"));
    const auto size = ParseBounded(options.At("size"), 1, maxSize);
    const auto threads =
        options.Has("threads") ? ParseBounded(options.At("threads"), 1, maxThreads) : std::optional<std::int64_t>(1);
    if (!seed || !x || !z || !size || !threads)
        return std::nullopt;
    return SquareOptions{*seed, *x, *z, *size, *threads, options.Out};
}

} // namespace Kestrelmoor::Tool
