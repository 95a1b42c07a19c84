#include "platform/ThreadName.hpp"

#include <string>

#include <pthread.h>

namespace Kestrelmoor::Platform {

void SetCurrentThreadName(std::string_view name)
{
    // The kernel keeps 15 bytes plus the terminator; longer names are refused, so cut them.
    const std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

} // namespace Kestrelmoor::Platform
