/*
 * Checks how a proposed player name is accepted or refused, and the normalising that the profanity
 * search relies on. Names are trimmed before they are measured, and the length is judged before
 * the characters, so a name with both faults gets the length message. The messages are compared
 * whole, so a change of wording must be made here too.
 */
#include "core/Text/PlayerNameRules.hpp"

#include <gtest/gtest.h>

#include "core/Text/ProfanityFilter.hpp"

namespace Kestrelmoor::Core::Text {
namespace {

TEST(PlayerNameRulesTest, RefusesInOrderWithTheMessageToShow)
{
    const std::string tooShort = "Name is too short (at least 3 characters).";
    const std::string tooLong = "Name is too long (at most 24 characters).";
    const std::string badChars = "Name has unsupported characters \u2014 use plain letters, digits and spaces.";
    const std::string blocked = "That name isn't allowed \u2014 please choose another.";
    const struct {
        std::optional<std::string> Name;
        bool Valid;
        std::string Message;
    } cases[] = {
        {std::nullopt, false, "A player name is required."},
        {"   ", false, "A player name is required."},
        {"  ab  ", false, tooShort},
        {"abc", true, ""},
        {std::string(24, 'x'), true, ""},
        {std::string(25, 'x'), false, tooLong},
        {std::string(30, '\t') + "x", false, tooShort}, // trimmed first
        {"tab\there", false, badChars},
        {"Jos\xC3\xA9 Kara", false, badChars},
        {"Kara-Ash.by", true, ""},
        {std::string(25, 'x') + "\xC3\xA9", false, tooLong}, // length is checked before characters
        {"\xC3\xA9\xC3\xA9", false, tooShort},               // counted in UTF-16 units
        {"Big Sh1t", false, blocked},
        {"s.h.i.t happens", false, blocked},
        {"Islutowin Oakby", false, blocked}, // hidden inside a longer name
        {"Kamora Stonefield", true, ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that the valid rows prove IsValid clears the message.
        std::string message = "stale";
        EXPECT_EQ(PlayerNameRules::IsValid(c.Name, message), c.Valid) << c.Name.value_or("<none>");
        EXPECT_EQ(message, c.Message) << c.Name.value_or("<none>");
    }
}

TEST(PlayerNameRulesTest, ProfanityFilterUndoesSubstitutions)
{
    // The signs !, 1 and | become i, $ and 5 become s, + and 7 become t, 0 becomes o, 3 becomes e,
    // and 4 and @ become a. Spaces, the hyphen and 9 are dropped.
    EXPECT_EQ(ProfanityFilter::Normalize("A!1|$5+7 0 3 4@ Zz-9"), "aiiissttoeaazz");
    EXPECT_EQ(ProfanityFilter::Normalize("\xC4\xB0\xE2\x84\xAA\xC3\xA9"),
              "ik"); // dotted I and Kelvin sign lower to ASCII
    EXPECT_TRUE(ProfanityFilter::ContainsProfanity(std::string("B U L L $ H 1 T")));
    EXPECT_TRUE(ProfanityFilter::ContainsProfanity(std::string("sh!t")));
    EXPECT_FALSE(ProfanityFilter::ContainsProfanity(std::string("Ashley Brookfield")));
    EXPECT_FALSE(ProfanityFilter::ContainsProfanity(std::string()));
    // A missing name counts as free of profanity here, whereas IsValid refuses it.
    EXPECT_FALSE(ProfanityFilter::ContainsProfanity(std::nullopt));
}

} // namespace
} // namespace Kestrelmoor::Core::Text
