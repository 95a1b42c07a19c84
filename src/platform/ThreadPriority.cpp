#include "platform/ThreadPriority.hpp"

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Kestrelmoor::Platform {

namespace {

id_t CurrentThreadId()
{
    return static_cast<id_t>(::syscall(SYS_gettid));
}

} // namespace

bool ThreadPriority::SetCurrentBelowNormal()
{
    // A thread id names one thread to setpriority; the step is taken from the process's value so
    // that a client started under nice stays below its own normal threads.
    errno = 0;
    const int processNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (errno != 0)
        return false;
    return ::setpriority(PRIO_PROCESS, CurrentThreadId(), processNice + BelowNormalNiceStep) == 0;
}

int ThreadPriority::CurrentNice()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, CurrentThreadId());
}

} // namespace Kestrelmoor::Platform
