/*
 * Cuts thread names down to the kernel's limit before setting them, and reads the current name
 * back.
 */
#include "platform/ThreadName.hpp"

#include <pthread.h>

namespace Kestrelmoor::Platform {

namespace {

// Longest prefix of text of at most n bytes that ends on a UTF-8 character boundary.
std::string_view Utf8Prefix(std::string_view text, std::size_t n)
{
    if (text.size() <= n)
        return text;
    // text[n] is the first byte cut off; while it is a continuation byte (10xxxxxx) the cut would
    // split a character, so it moves back.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

} // namespace

std::string ShortThreadName(std::string_view name)
{
    if (name.size() <= MaxThreadNameBytes)
        return std::string(name);
    const auto open = name.rfind('(');
    if (name.back() == ')' && open != std::string_view::npos && open > 0) {
        const std::string_view suffix = name.substr(open);
        // "NetworkReceiver (7777)" has a 6-byte suffix, leaving 9 bytes for the front:
        // "NetworkRe(7777)". A suffix of 15 bytes or more leaves no room and falls through to the
        // plain cut.
        if (suffix.size() < MaxThreadNameBytes)
            return std::string(Utf8Prefix(name.substr(0, open), MaxThreadNameBytes - suffix.size())) +
                   std::string(suffix);
    }
    return std::string(Utf8Prefix(name, MaxThreadNameBytes));
}

void SetCurrentThreadName(std::string_view name)
{
    ::pthread_setname_np(::pthread_self(), ShortThreadName(name).c_str());
}

std::string CurrentThreadName()
{
    char buffer[MaxThreadNameBytes + 1] = {};
    if (::pthread_getname_np(::pthread_self(), buffer, sizeof buffer) != 0)
        return {};
    return buffer;
}

} // namespace Kestrelmoor::Platform
