// The touch connection on a real X server (the virtual display): attaching to a window of our own
// selects the XInput 2.2 touch events; a window that does not exist, or no window, fails.
#include "platform/TouchPointers.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "platform/X11TouchSource.hpp"

// Last: the X headers' macros (None, Bool, ...) would break the test framework's own names.
#include <X11/Xlib.h>

namespace Kestrelmoor::Platform {
namespace {

void* HandleOf(unsigned long window)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

class X11TouchSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no X display (run under scripts/with-display.sh)";
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 64, 48, 0, 0, 0);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    void TearDown() override
    {
        if (m_display == nullptr)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    Display* m_display = nullptr;
    ::Window m_window = 0;
};

TEST_F(X11TouchSourceTest, AttachesToAnExistingWindowOnce)
{
    TouchPointers touch;
    ASSERT_TRUE(touch.TryAttach(HandleOf(m_window)));
    EXPECT_TRUE(touch.Attached());
    // A second hook on the same object is refused; the first stays.
    EXPECT_FALSE(touch.TryAttach(HandleOf(m_window)));
    EXPECT_TRUE(touch.Attached());
    // Nothing has touched the window: pumping finds no contacts and leaves the entry points' own.
    EXPECT_TRUE(touch.PointerDown(4, TouchPointers::PointerType::Touch, 10.0f, 20.0f));
    touch.Pump();
    ASSERT_EQ(touch.Active().size(), 1u);
    EXPECT_TRUE(touch.ContactSeen());
    touch.Dispose();
    EXPECT_FALSE(touch.Attached());
    EXPECT_TRUE(touch.Active().empty());
    touch.Pump();
    // Attaching again after the hook went is allowed.
    EXPECT_TRUE(touch.TryAttach(HandleOf(m_window)));
}

TEST_F(X11TouchSourceTest, AWindowThatIsGoneOrNoneFails)
{
    const ::Window gone = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(m_display, gone);
    XSync(m_display, False);
    EXPECT_EQ(X11TouchSource::Open(gone), nullptr);
    EXPECT_EQ(X11TouchSource::Open(0), nullptr);
    TouchPointers touch;
    EXPECT_FALSE(touch.TryAttach(HandleOf(gone)));
    EXPECT_FALSE(touch.Attached());
}

} // namespace
} // namespace Kestrelmoor::Platform
