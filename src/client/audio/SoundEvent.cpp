/*
 * Maps a sound event's free-form category text to an enum value and the enum back to a display
 * name, and writes events out as readable records. ToString uses both directions, so a record
 * shows the category as given beside the kind it resolved to.
 */
#include "client/audio/SoundEvent.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

// Whole numbers in full (1000000, not 1e+06), others in their shortest round-trip form.
std::string EventNumberText(float value)
{
    // From 1e15 on, and for NaN or infinity, the general form below takes over, so 1e30 does not
    // print as 31 digits.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15f)
        return fmt::format("{:.0f}", value);
    return fmt::format("{}", value);
}

// Folds A-Z in text alone, whatever the locale, so lower must already be in lower case.
bool SameAsciiLower(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i])
            return false;
    }
    return true;
}

} // namespace

std::string_view CategoryName(AudioCategory category)
{
    switch (category) {
    case AudioCategory::Ambient: return "Ambient";
    case AudioCategory::Ui: return "Ui";
    // Sfx leaves the switch for the shared return, which also covers a value that matches no
    // enumerator.
    case AudioCategory::Sfx: break;
    }
    return "Sfx";
}

AudioCategory SoundEvent::CategoryKind() const
{
    // A view of the held name itself: value_or("") would make a temporary string the view outlives.
    const std::string_view text = Category ? std::string_view(*Category) : std::string_view();
    if (SameAsciiLower(text, "ambient"))
        return AudioCategory::Ambient;
    if (SameAsciiLower(text, "ui"))
        return AudioCategory::Ui;
    return AudioCategory::Sfx;
}

std::string SoundEvent::ToString() const
{
    std::string variants;
    // No list gives empty text while an empty list gives "[]", which keeps the two apart in the
    // record.
    if (Variants)
        variants = "[" + fmt::format("{}", fmt::join(*Variants, ", ")) + "]";
    return Core::RecordText(TypeName)
        .Field("Id", Id.value_or(""))
        .Field("Category", Category.value_or(""))
        .Field("File", File.value_or(""))
        .Field("Gain", EventNumberText(Gain))
        .Field("Loop", Loop)
        .Field("PitchJitter", EventNumberText(PitchJitter))
        .Field("MinDistance", EventNumberText(MinDistance))
        .Field("MaxDistance", EventNumberText(MaxDistance))
        .Field("Attribution", Attribution ? Attribution->ToString() : std::string())
        .Field("Variants", variants)
        .Field("CategoryKind", CategoryName(CategoryKind()))
        .Str();
}

} // namespace Kestrelmoor::Client::Audio
