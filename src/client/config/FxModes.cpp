/*
 * Reads a post-processing level from text, steps through the levels in a ring and captions them.
 * The functions share no state. Next and Label handle their last level in the default branch, so a
 * level added to FxMode without its own case would be captioned as Full and step to Off.
 */
#include "client/config/FxModes.hpp"

#include <string>

namespace Kestrelmoor::Client::Rendering {

std::optional<FxMode> FxModes::Parse(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    // Invariant lower-casing: the accepted words are ASCII, so only ASCII letters need folding.
    std::string lower(*text);
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    if (lower == "off")
        return FxMode::Off;
    if (lower == "low")
        return FxMode::Low;
    if (lower == "full")
        return FxMode::Full;
    return std::nullopt;
}

FxMode FxModes::Next(FxMode mode)
{
    switch (mode) {
    case FxMode::Off: return FxMode::Low;
    case FxMode::Low: return FxMode::Full;
    // Full lands here, as does a value outside the enumeration, so the cycle gets back to Off from
    // anywhere.
    default: return FxMode::Off;
    }
}

std::string_view FxModes::Label(FxMode mode)
{
    switch (mode) {
    case FxMode::Off: return "FX OFF";
    case FxMode::Low: return "FX LOW (BLOOM + FXAA)";
    default: return "FX FULL (BLOOM + RAYS + GRADE + FXAA + SHARPEN)";
    }
}

} // namespace Kestrelmoor::Client::Rendering
