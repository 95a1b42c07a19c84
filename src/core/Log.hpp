#pragma once

#include <string>
#include <string_view>

namespace Kestrelmoor::Core {

// Diagnostics are single tagged lines: "[tag] text".
std::string FormatLogLine(std::string_view tag, std::string_view text);

// Writes one tagged line to standard output (or standard error) and flushes it, as one write so
// lines from different threads do not interleave.
void LogLine(std::string_view tag, std::string_view text);
void LogErrorLine(std::string_view tag, std::string_view text);

// Writes a line that carries its own prefix (or none) to standard output as it stands, flattened
// to one line, flushed and in one write like the tagged lines.
void LogVerbatimLine(std::string_view line);

} // namespace Kestrelmoor::Core
