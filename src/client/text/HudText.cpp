#include "client/text/HudText.hpp"

#include "core/Utf16.hpp"

namespace Kestrelmoor::Client {

std::size_t HudText::Length(std::string_view text)
{
    return Core::Utf16Length(text);
}

float HudText::Width(std::string_view text, float scale)
{
    return static_cast<float>(Length(text)) * Advance * scale;
}

std::string HudText::WithoutControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t code = Core::Detail::DecodeUtf8(text, i);
        // Bytes that do not decode are kept as they are: they draw as blanks either way.
        if (!IsControl(code))
            out.append(text.substr(start, i - start));
    }
    return out;
}

std::string HudText::Fit(std::string_view text, std::size_t maxUnits)
{
    constexpr std::string_view Dots = "...";
    std::string out;
    // The output's length in bytes while it still leaves room for the dots.
    std::size_t cutBytes = 0;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t code = Core::Detail::DecodeUtf8(text, i);
        if (IsControl(code))
            continue;
        units += code >= 0x10000 ? 2 : 1;
        if (units > maxUnits) {
            if (maxUnits < Dots.size())
                return std::string(maxUnits, '.');
            out.resize(cutBytes);
            out.append(Dots);
            return out;
        }
        out.append(text.substr(start, i - start));
        if (units + Dots.size() <= maxUnits)
            cutBytes = out.size();
    }
    return out;
}

std::string HudText::FitWithEllipsis(std::string_view text, std::size_t maxUnits)
{
    // The dots always come at the end: the text's own end is cut away for them when needed.
    std::string dotted(Head(text, maxUnits));
    dotted.append("...");
    return Fit(dotted, maxUnits);
}

std::string_view HudText::Head(std::string_view text, std::size_t maxUnits)
{
    return text.substr(0, Core::Utf8PrefixOfUtf16Units(text, maxUnits));
}

std::size_t HudText::UnitsIn(float room, float scale)
{
    const float units = std::floor(room / (Advance * scale));
    if (!(units > 0.0f))
        return 0;
    return units < 1.0e9f ? static_cast<std::size_t>(units) : std::size_t{1000000000};
}

std::string HudText::UpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace Kestrelmoor::Client
