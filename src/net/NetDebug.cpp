#include "net/NetDebug.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace Kestrelmoor::Net {

void NetDebugWrite(std::string_view line)
{
    static std::mutex lock;
    std::string text(line);
    for (char& c : text) // one line, whatever an error text holds
        if (c == '\n' || c == '\r')
            c = ' ';
    text.push_back('\n');
    std::lock_guard guard(lock);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace Kestrelmoor::Net
