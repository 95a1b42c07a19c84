// GameWindow's one use of the X11 side of the windowing library, kept apart so that the X headers'
// macros reach no other code of the window.
#include "client/app/GameWindow.hpp"

#include <cstdint>

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace Kestrelmoor::Client {

void* GameWindow::NativeHandle() const
{
    if (m_window == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(glfwGetX11Window(m_window.get())));
}

} // namespace Kestrelmoor::Client
