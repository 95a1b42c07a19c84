#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Client::Scene {

// The word wrap of multi-line panels. Unlike the dialogs' wrap it keeps the text's spacing: line
// breaks ("\n" or "\r\n") and empty lines stay, each word keeps the spaces after it (also at the
// end of a line), and a word longer than a line is cut into pieces of exactly the line length.
// Lengths count UTF-16 units, as the HUD measures text; a surrogate pair is never cut apart.
class TextWrap {
public:
    // The lines of the text wrapped to at most max(1, maxChars) characters; at least one line.
    static std::vector<std::string> Wrap(std::string_view text, std::int32_t maxChars);

    // Appends the wrapped lines of one line of text (no line breaks in it); an empty line gives one
    // empty line.
    static void WrapOneLine(std::string_view line, std::int32_t maxChars, std::vector<std::string>& out);

    // The line cut into runs of non-spaces, each with the spaces that follow it; leading spaces
    // form a piece of their own. Only the space character counts.
    static std::vector<std::string_view> SplitKeepingSpaces(std::string_view line);
};

} // namespace Kestrelmoor::Client::Scene
