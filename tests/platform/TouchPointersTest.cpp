/*
 * Feeds pointer events to TouchPointers by hand and checks which become contacts. Touch and pen
 * events enter the active list, and mouse and touchpad events are refused with false. Attaching to
 * a window is tested only for its failures here.
 */
#include "platform/TouchPointers.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Platform {
namespace {

using Type = TouchPointers::PointerType;
using Point = TouchPointers::TouchPoint;

// Copies the active contacts into a vector, so they can be compared with a list and do not depend
// on later events.
std::vector<Point> ActiveOf(TouchPointers& touch)
{
    const auto active = touch.Active();
    return {active.begin(), active.end()};
}

TEST(TouchPointersTest, TouchAndPenAreContactsMouseAndTouchpadAreNot)
{
    TouchPointers touch;
    EXPECT_FALSE(touch.ContactSeen());
    EXPECT_FALSE(touch.PointerDown(1, Type::Mouse, 5, 5));
    EXPECT_FALSE(touch.PointerDown(2, Type::Touchpad, 5, 5));
    EXPECT_FALSE(touch.ContactSeen());
    EXPECT_TRUE(ActiveOf(touch).empty());

    EXPECT_TRUE(touch.PointerDown(7, Type::Touch, 10, 20));
    EXPECT_TRUE(touch.PointerDown(3, Type::Pen, 30, 40));
    EXPECT_TRUE(touch.ContactSeen());
    // The pen went down second but is listed first, so the list is not in order of arrival.
    EXPECT_EQ(ActiveOf(touch), (std::vector<Point>{{3, 30, 40}, {7, 10, 20}}));
    EXPECT_TRUE(touch.PointerUpdate(7, Type::Touch, 11, 21));
    EXPECT_EQ(ActiveOf(touch), (std::vector<Point>{{3, 30, 40}, {7, 11, 21}}));

    EXPECT_FALSE(touch.PointerUp(7, Type::Mouse)); // not ours: the touch contact stays
    EXPECT_TRUE(touch.PointerUp(7, Type::Touch));
    EXPECT_EQ(ActiveOf(touch), (std::vector<Point>{{3, 30, 40}}));

    // Drops the pen contact although no PointerUp came for it.
    touch.CaptureChanged();
    EXPECT_TRUE(ActiveOf(touch).empty());
    EXPECT_TRUE(touch.ContactSeen()); // never reset
}

TEST(TouchPointersTest, AttachingWithoutAWindowOrPointerEventsFails)
{
    TouchPointers touch;
    EXPECT_FALSE(touch.TryAttach(nullptr));
    int window = 0;
    EXPECT_FALSE(touch.TryAttach(&window));
    EXPECT_FALSE(touch.Attached());
    // Dispose is allowed on an object that was never attached.
    touch.Dispose();
    EXPECT_FALSE(touch.Attached());
}

} // namespace
} // namespace Kestrelmoor::Platform
