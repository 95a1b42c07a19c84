/*
 * Keeps the recent chat lines and the message being typed, and draws both into a HUD batch.
 * TypeChar and Backspace edit Input only while IsTyping is set, and Commit ends that state and
 * hands the text back. Draw changes nothing: it derives fading, cutting and the caret from the
 * time and framebuffer size passed in, so line times and that time must come from the same clock.
 */
#include "client/ui/ChatOverlay.hpp"

#include <climits>
#include <cmath>

#include <fmt/format.h>

#include "client/text/HudText.hpp"
#include "core/RecordText.hpp"
#include "core/Utf16.hpp"

namespace Kestrelmoor::Client {

namespace {

// A character advances 6 * 2 = 12 pixels at this scale; the 12.0f factors in Draw depend on it.
constexpr float LineScale = 2.0f;
// A character advances 15 pixels, so the five of "say: " drawn from x 14 end at 89, where Draw
// starts the input.
constexpr float InputScale = 2.5f;
// The backing strip starts 8 pixels in and reaches 12 pixels past the text's advance.
constexpr float LineLeft = 20.0f;
constexpr glm::vec4 SystemColor{1.0f, 0.82f, 0.4f, 1.0f};
constexpr glm::vec4 PrefixColor{0.55f, 1.0f, 0.7f, 1.0f};
constexpr glm::vec4 MessageColor{0.95f, 0.97f, 1.0f, 1.0f};
constexpr glm::vec4 InputBoxColor{0.05f, 0.08f, 0.06f, 0.82f};
constexpr glm::vec4 InputRuleColor{0.45f, 1.0f, 0.6f, 0.7f};
constexpr glm::vec4 InputTextColor{0.95f, 1.0f, 0.96f, 1.0f};

glm::vec4 WithAlpha(glm::vec4 color, float alpha)
{
    color.a = alpha;
    return color;
}

// White space as the players' text may carry it: the ASCII and the Unicode space characters.
bool IsWhiteSpace(char32_t c)
{
    return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string TrimWhiteSpace(std::string_view text)
{
    // These start values describe an empty range, so text of white space alone gives an empty
    // string. Otherwise begin stays at the first visible character and end moves past the latest
    // one.
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        if (!IsWhiteSpace(Core::Detail::DecodeUtf8(text, i))) {
            begin = std::min(begin, start);
            end = i;
        }
    }
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

// At least two digits, the sign in front of them.
std::string TwoDigits(int value)
{
    return value < 0 ? fmt::format("-{:02}", -value) : fmt::format("{:02}", value);
}

} // namespace

std::string ChatOverlay::Line::ToString() const
{
    return Core::RecordText("Line")
        .Field("Time", Time)
        .Field("Name", Name)
        .Field("Text", Text)
        .Field("System", System)
        .Str();
}

void ChatOverlay::AddLine(double time, std::string name, std::string text, bool system)
{
    m_lines.push_back(Line{time, std::move(name), std::move(text), system});
    if (m_lines.size() > MaxLines)
        m_lines.erase(m_lines.begin(), m_lines.end() - static_cast<std::ptrdiff_t>(MaxLines));
}

void ChatOverlay::TypeChar(char32_t character)
{
    if (!IsTyping || HudText::IsControl(character))
        return;
    // Surrogate halves and values past U+10FFFF are no characters and cannot be stored as UTF-8.
    if ((character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF)
        return;
    const std::size_t units = character >= 0x10000 ? 2 : 1;
    // Tested before appending, so a character that needs two units is refused at 199 rather than
    // split.
    if (HudText::Length(Input) + units > MaxInputLength)
        return;
    Core::AppendUtf8(Input, character);
}

void ChatOverlay::Backspace()
{
    if (!IsTyping || Input.empty())
        return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a whole code point
    // goes: for C3 A9 both bytes are erased.
    std::size_t end = Input.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(Input[end]) & 0xC0) == 0x80)
        --end;
    Input.erase(end);
}

std::optional<std::string> ChatOverlay::Commit()
{
    std::string text = TrimWhiteSpace(Input);
    // Input is closed and emptied even when nothing is returned, so the trimmed copy has to be
    // taken first.
    IsTyping = false;
    Input.clear();
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<float> ChatOverlay::LineAlpha(double age)
{
    if (age > ExpirySeconds)
        return std::nullopt;
    // Age 9 gives 0.5. Age 10 exactly still gives a line, with alpha 0, as the expiry test above
    // is strict.
    if (age > FadeStartSeconds)
        return static_cast<float>(1.0 - (age - FadeStartSeconds) * 0.5);
    return 1.0f;
}

std::string ChatOverlay::Timestamp(double seconds)
{
    // Saturating conversion to a 32-bit count of whole seconds.
    int whole = 0;
    // Casting an out-of-range double to int is undefined, hence the limits; NaN stays 0. The lower
    // limit is one further out because -2147483648.5 still truncates to INT_MIN.
    if (seconds >= 2147483648.0)
        whole = INT_MAX;
    else if (seconds <= -2147483649.0)
        whole = INT_MIN;
    else if (!std::isnan(seconds))
        whole = static_cast<int>(seconds);
    return TwoDigits(whole / 60 % 60) + ":" + TwoDigits(whole % 60);
}

void ChatOverlay::Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight, double now) const
{
    const auto width = static_cast<float>(framebufferWidth);
    const auto height = static_cast<float>(framebufferHeight);
    const bool showEverything = ShowAll || IsTyping;

    std::size_t row = 0;
    for (auto line = m_lines.rbegin(); line != m_lines.rend() && row < MaxLines; ++line) {
        float alpha = 1.0f;
        if (!showEverything) {
            const std::optional<float> faded = LineAlpha(now - line->Time);
            // Skipping leaves row unchanged, so the lines that are drawn stay stacked without
            // gaps.
            if (!faded)
                continue;
            alpha = *faded;
        }
        const float y = height - 96.0f - 20.0f * static_cast<float>(row);
        // Names and messages come from other players: their control characters are not drawn, and
        // what would run past the right edge (its backing strip included) is cut with "...".
        const std::size_t room = HudText::UnitsIn(width - LineLeft, LineScale);
        std::string prefix = "[" + Timestamp(line->Time) + "] ";
        // Half the room at most goes to the name, which leaves space for the message. At width 640
        // the room is 51 units, so the name gets up to 25.
        if (!line->System)
            prefix += HudText::Fit(line->Name, room / 2) + ": ";
        const std::size_t prefixLength = HudText::Length(prefix);
        // The comparison keeps the unsigned subtraction from wrapping when the prefix alone fills
        // the room.
        const std::string text = HudText::Fit(line->Text, room > prefixLength ? room - prefixLength : 0);
        const auto characters = static_cast<float>(prefixLength + HudText::Length(text));

        hud.Quad(8.0f, y - 3.0f, 12.0f * characters + 12.0f, 18.0f, glm::vec4(0.0f, 0.0f, 0.0f, 0.45f * alpha));
        if (line->System) {
            hud.Text(14.0f, y, prefix + text, LineScale, WithAlpha(SystemColor, alpha));
        } else {
            hud.Text(14.0f, y, prefix, LineScale, WithAlpha(PrefixColor, alpha));
            hud.Text(14.0f + 12.0f * static_cast<float>(prefixLength), y, text, LineScale,
                     WithAlpha(MessageColor, alpha));
        }
        ++row;
    }

    if (!IsTyping)
        return;
    const float y0 = height - 68.0f;
    hud.Quad(6.0f, y0 - 3.0f, width - 12.0f, 26.0f, InputBoxColor);
    hud.Quad(6.0f, y0 - 3.0f, width - 12.0f, 2.0f, InputRuleColor);
    hud.Text(14.0f, y0, "say: ", InputScale, PrefixColor);
    // Blinks once a second: on for the first half.
    const bool caretOn = std::fmod(std::trunc(2.0 * now), 2.0) == 0.0;
    // The space stands in for the hidden caret, so the length, and with it the cut below, does not
    // change as it blinks.
    std::string line = Input + (caretOn ? "_" : " ");
    // A line longer than the box shows its end, where the caret is, after "...".
    const std::size_t room = HudText::UnitsIn(width - 89.0f - 12.0f, InputScale);
    // With room 35 and length 50, the first 50 - 32 = 18 units go and the dots plus 32 units fill
    // the room. The test on room also keeps room - 3 from wrapping.
    if (const std::size_t length = HudText::Length(line); length > room && room > 3) {
        const std::size_t bytes = Core::Utf8PrefixOfUtf16Units(line, length - (room - 3));
        line = "..." + line.substr(bytes);
    }
    hud.Text(89.0f, y0, line, InputScale, InputTextColor);
}

} // namespace Kestrelmoor::Client
