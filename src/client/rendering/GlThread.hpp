#pragma once

#include <cassert>

namespace Kestrelmoor::Client::Rendering {

// The one thread on which the GL context is current. GL objects are created and deleted only
// there: background threads (the chunk meshers among them) hand data to it instead. Debug builds
// check every creation and deletion of a GL object (KESTRELMOOR_ASSERT_GL_THREAD).
class GlThread {
public:
    // Marks the calling thread as the GL thread; called where the context is made current.
    static void Claim();
    // Whether the calling thread has claimed the context; false before any claim.
    static bool IsCurrent();
};

} // namespace Kestrelmoor::Client::Rendering

#define KESTRELMOOR_ASSERT_GL_THREAD() \
    assert(::Kestrelmoor::Client::Rendering::GlThread::IsCurrent() && "GL object touched off the GL thread")
