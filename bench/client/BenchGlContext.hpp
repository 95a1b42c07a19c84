#pragma once

struct GLFWwindow;

namespace Kestrelmoor::Bench {

// A hidden window whose OpenGL 3.3 core context is current on the calling thread, kept for the
// run; null without a display (run under scripts/with-display.sh).
GLFWwindow* HiddenGlContext();

} // namespace Kestrelmoor::Bench
