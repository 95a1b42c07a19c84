#pragma once

struct GLFWwindow;

namespace Kestrelmoor::Bench {

// A hidden window whose OpenGL 3.3 core context is current on this thread, kept for the run;
// null without a display (benchmarks of GL passes run under scripts/with-display.sh).
GLFWwindow* GlContext();

} // namespace Kestrelmoor::Bench
