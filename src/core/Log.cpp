/*
 * Builds each log line as one string and passes it to its stream in a single write, followed by a
 * flush.
 */
#include "core/Log.hpp"

#include <cstdio>

namespace Kestrelmoor::Core {

namespace {

std::string Flatten(std::string_view text)
{
    // A log line stays one line, whatever the text holds.
    std::string out(text);
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

void WriteWhole(std::FILE* stream, std::string line)
{
    // The newline joins the buffer first; a separate write for it could let another thread's line
    // slip in between.
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

void Write(std::FILE* stream, std::string_view tag, std::string_view text)
{
    WriteWhole(stream, FormatLogLine(tag, text));
}

} // namespace

std::string FormatLogLine(std::string_view tag, std::string_view text)
{
    std::string line;
    // The 3 covers the brackets and the space. Only the text is flattened, so the tag must hold no
    // line break.
    line.reserve(tag.size() + text.size() + 3);
    line.push_back('[');
    line.append(tag);
    line.append("] ");
    line.append(Flatten(text));
    return line;
}

void LogLine(std::string_view tag, std::string_view text)
{
    Write(stdout, tag, text);
}

void LogErrorLine(std::string_view tag, std::string_view text)
{
    Write(stderr, tag, text);
}

void LogVerbatimLine(std::string_view line)
{
    WriteWhole(stdout, Flatten(line));
}

} // namespace Kestrelmoor::Core
