#include "client/ui/HudText.hpp"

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

std::string HudText::UpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace Kestrelmoor::Client
