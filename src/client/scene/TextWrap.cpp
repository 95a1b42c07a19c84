#include "client/scene/TextWrap.hpp"

#include <algorithm>

#include "core/Utf16.hpp"

namespace Kestrelmoor::Client::Scene {

namespace {

std::size_t PanelTextUnits(std::string_view text)
{
    return Core::Utf16Length(text);
}

// The byte length of the first `units` UTF-16 units of the text, backing off rather than cutting a
// surrogate pair, but always at least one whole code point so a cut makes progress.
std::size_t PanelCutBytes(std::string_view text, std::size_t units)
{
    const std::size_t bytes = Core::Utf8PrefixOfUtf16Units(text, units);
    if (bytes > 0)
        return bytes;
    std::size_t next = 0;
    Core::Detail::DecodeUtf8(text, next);
    return next;
}

} // namespace

std::vector<std::string> TextWrap::Wrap(std::string_view text, std::int32_t maxChars)
{
    const std::int32_t max = std::max(1, maxChars);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t feed = text.find('\n', start);
        std::string_view line =
            text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
        // "\r\n" counts as one break; a carriage return elsewhere stays in the text.
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        WrapOneLine(line, max, lines);
        if (feed == std::string_view::npos)
            break;
        start = feed + 1;
    }
    return lines;
}

void TextWrap::WrapOneLine(std::string_view line, std::int32_t maxChars, std::vector<std::string>& out)
{
    const auto max = static_cast<std::size_t>(std::max(1, maxChars));
    if (line.empty()) {
        out.emplace_back();
        return;
    }
    std::string current;
    std::size_t currentUnits = 0;
    for (std::string_view piece : SplitKeepingSpaces(line)) {
        std::size_t units = PanelTextUnits(piece);
        if (units > max) {
            if (!current.empty())
                out.push_back(std::move(current));
            while (units > max) {
                const std::size_t cut = PanelCutBytes(piece, max);
                out.emplace_back(piece.substr(0, cut));
                units -= PanelTextUnits(piece.substr(0, cut));
                piece.remove_prefix(cut);
            }
            current.assign(piece);
            currentUnits = units;
        } else if (current.empty()) {
            current.assign(piece);
            currentUnits = units;
        } else if (currentUnits + units > max) {
            out.push_back(std::move(current));
            const std::size_t lead = std::min(piece.find_first_not_of(' '), piece.size());
            current.assign(piece.substr(lead));
            currentUnits = units - lead;
        } else {
            current.append(piece);
            currentUnits += units;
        }
    }
    out.push_back(std::move(current));
}

std::vector<std::string_view> TextWrap::SplitKeepingSpaces(std::string_view line)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < line.size()) {
        // A piece: the non-spaces from here (none at a line's leading spaces), then their spaces.
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        end = std::min(line.find_first_not_of(' ', end), line.size());
        pieces.push_back(line.substr(start, end - start));
        start = end;
    }
    return pieces;
}

} // namespace Kestrelmoor::Client::Scene
