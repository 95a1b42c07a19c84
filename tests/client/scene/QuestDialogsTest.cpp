#include "client/scene/QuestOfferDialog.hpp"
#include "client/scene/QuestScrollDialog.hpp"
#include "client/scene/QuestTurnInDialog.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Scene {
namespace {

using Protocol::Messages::QuestOfferMsg;
using Protocol::Messages::QuestTurnInMsg;
using Layout = QuestScrollDialog::Layout;

QuestScrollDialog::ContentHeightFn Fixed(float height)
{
    return [height](std::int32_t) { return height; };
}

QuestOfferMsg OfferWith(std::string body, std::vector<QuestOfferMsg::Objective> objectives = {})
{
    QuestOfferMsg offer;
    offer.QuestId = 4;
    offer.Title = "Flour";
    offer.Giver = "Agnes";
    offer.Body = std::move(body);
    offer.Objectives = std::move(objectives);
    offer.RewardCents = 2500;
    return offer;
}

TEST(QuestDialogsTest, PanelWrapAndButtonsOfANarrowAndAWideWindow)
{
    // 200 pixels wide: the least panel at the margin, its buttons overhanging it on both sides.
    const Layout narrow = QuestScrollDialog::Compute(200, 600, Fixed(100.0f));
    EXPECT_EQ(narrow.PanelW, 280.0f);
    EXPECT_EQ(narrow.PanelX, 32.0f);
    EXPECT_EQ(narrow.WrapChars, 18);
    EXPECT_EQ(narrow.PrimaryX, narrow.PanelX - 94.0f);
    EXPECT_EQ(narrow.SecondaryX, 186.0f);
    EXPECT_EQ(narrow.PanelH, 224.0f);
    EXPECT_EQ(narrow.PanelY, 188.0f);

    // 1920 x 1080: the widest panel, centred.
    const Layout wide = QuestScrollDialog::Compute(1920, 1080, Fixed(300.0f));
    EXPECT_EQ(wide, (Layout{600, 328, 720, 424, 628, 352, 726, 672, 974, 672, 220, 56, 55}));
    EXPECT_EQ(
        wide.ToString(),
        "Layout { PanelX = 600, PanelY = 328, PanelW = 720, PanelH = 424, TextX = 628, TextY = 352, PrimaryX = 726, "
        "PrimaryY = 672, SecondaryX = 974, SecondaryY = 672, ButtonW = 220, ButtonH = 56, WrapChars = 55 }");

    // The wrap width follows the panel and never drops below 8.
    int seen = 0;
    QuestScrollDialog::Compute(800, 600, [&seen](std::int32_t c) {
        seen = c;
        return 0.0f;
    });
    EXPECT_EQ(seen, 55);
    QuestScrollDialog::Compute(700, 600, [&seen](std::int32_t c) {
        seen = c;
        return 0.0f;
    });
    EXPECT_EQ(seen, 48); // a panel of 636: 580 / 12 = 48.3
}

TEST(QuestDialogsTest, PanelHeightFollowsTheContentWithinTheScreen)
{
    const struct {
        std::int32_t ScreenHeight;
        float Content;
        float PanelH;
        float PanelY;
    } cases[] = {
        {1080, 5000.0f, 1016.0f, 32.0f}, // tall: the screen less 64, at the margin
        {1080, 300.0f, 424.0f, 328.0f},  // fits: content + 124, centred
        {1080, 20.0f, 144.0f, 468.0f},   // shorter than 200 only because the content is
        {150, 300.0f, 200.0f, 32.0f},    // a tiny screen still gets 200
        {150, 20.0f, 144.0f, 32.0f},
    };
    for (const auto& c : cases) {
        const Layout layout = QuestScrollDialog::Compute(1920, c.ScreenHeight, Fixed(c.Content));
        EXPECT_EQ(layout.PanelH, c.PanelH) << c.ScreenHeight << " " << c.Content;
        EXPECT_EQ(layout.PanelY, c.PanelY) << c.ScreenHeight << " " << c.Content;
        EXPECT_EQ(layout.TextY, c.PanelY + 24.0f);
        // The buttons stay at the panel's bottom.
        EXPECT_EQ(layout.PrimaryY, c.PanelY + c.PanelH - 80.0f);
        EXPECT_EQ(layout.SecondaryY, layout.PrimaryY);
    }
    // A content height that is not a number passes through to the panel.
    EXPECT_TRUE(std::isnan(QuestScrollDialog::Compute(1920, 1080, Fixed(std::nanf(""))).PanelH));
}

TEST(QuestDialogsTest, HitsIncludeTheButtonsRightAndBottomEdges)
{
    const Layout layout = QuestScrollDialog::Compute(1920, 1080, Fixed(300.0f));
    const float right = layout.PrimaryX + layout.ButtonW;
    const float bottom = layout.PrimaryY + layout.ButtonH;
    const struct {
        float X;
        float Y;
        std::optional<std::int32_t> Button;
    } cases[] = {
        {layout.PrimaryX, layout.PrimaryY, 0},
        {right, bottom, 0},
        {std::nextafter(right, 2000.0f), layout.PrimaryY + 10.0f, std::nullopt}, // the gap between
        {layout.PrimaryX + 10.0f, std::nextafter(bottom, 2000.0f), std::nullopt},
        {layout.SecondaryX, layout.SecondaryY + 1.0f, 1},
        {layout.SecondaryX + layout.ButtonW, layout.SecondaryY + layout.ButtonH, 1},
        {layout.SecondaryX + layout.ButtonW + 0.5f, layout.SecondaryY, std::nullopt},
        {layout.PanelX + 40.0f, layout.TextY, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuestScrollDialog::HitTest(layout, c.X, c.Y), c.Button) << c.X << ", " << c.Y;
}

TEST(QuestDialogsTest, OfferContentCountsTheDescriptionObjectivesAndReward)
{
    const QuestOfferMsg::Objective bring{"Bring the sack", true};
    const QuestOfferMsg::Objective thank{"Say thanks", false};
    EXPECT_EQ(QuestOfferDialog::ObjectiveText(bring), "Bring the sack");
    EXPECT_EQ(QuestOfferDialog::ObjectiveText(thank), "Say thanks (optional)");
    // At 10: "Bring the" / "sack" and "Say thanks" / "(optional)".
    EXPECT_EQ(QuestOfferDialog::ObjectiveLineCount(OfferWith("", {bring, thank}), 10), 4);

    const float below = 148.5f + 16.0f + 19.0f + 16.0f + 19.0f; // header, headings, reward
    // An empty description adds no lines; an empty list still takes the placeholder's line.
    EXPECT_EQ(QuestOfferDialog::ContentHeight(OfferWith(""), 55), below + 19.0f);
    EXPECT_EQ(QuestOfferDialog::ContentHeight(OfferWith("one two three four", {bring, thank}), 10),
              19.0f * 2 + below + 19.0f * 4);

    // The offer's layout and hits are the scroll dialog's over its own content height.
    const QuestOfferMsg offer = OfferWith(std::string(400, 'x') + " and more words", {bring, thank});
    const Layout layout = QuestOfferDialog::Compute(1920, 1080, offer);
    EXPECT_EQ(layout, QuestScrollDialog::Compute(
                          1920, 1080, [&offer](std::int32_t c) { return QuestOfferDialog::ContentHeight(offer, c); }));
    // The 400-letter word alone, then "and more words"; one line per objective.
    EXPECT_EQ(layout.PanelH, 19.0f * 2 + below + 19.0f * 2 + 124.0f);
    EXPECT_EQ(QuestOfferDialog::HitTest(1920, 1080, offer, layout.PrimaryX + 1.0f, layout.PrimaryY + 1.0f), 0);
    EXPECT_EQ(QuestOfferDialog::HitTest(1920, 1080, offer, layout.SecondaryX + 1.0f, layout.SecondaryY + 1.0f), 1);
    EXPECT_EQ(QuestOfferDialog::HitTest(1920, 1080, offer, layout.TextX, layout.TextY), std::nullopt);
}

TEST(QuestDialogsTest, TurnInContentCountsAtLeastOneTextLine)
{
    QuestTurnInMsg turnIn;
    turnIn.QuestId = 4;
    const float below = 148.5f + 16.0f + 19.0f;
    EXPECT_EQ(QuestTurnInDialog::ContentHeight(turnIn, 55), 19.0f + below);
    turnIn.Body = "thank you kindly";
    EXPECT_EQ(QuestTurnInDialog::ContentHeight(turnIn, 9), 19.0f * 2 + below);

    // A very long text: the panel takes the screen less 64 and the buttons sit at its bottom.
    turnIn.Body.clear();
    for (int i = 0; i < 600; ++i)
        turnIn.Body += "word ";
    const Layout layout = QuestTurnInDialog::Compute(1280, 720, turnIn);
    EXPECT_EQ(layout.PanelH, 656.0f);
    EXPECT_EQ(layout.PrimaryY, 32.0f + 656.0f - 80.0f);
    EXPECT_EQ(QuestTurnInDialog::HitTest(1280, 720, turnIn, layout.PrimaryX + layout.ButtonW, layout.PrimaryY), 0);
    EXPECT_EQ(QuestTurnInDialog::HitTest(1280, 720, turnIn, layout.SecondaryX, layout.SecondaryY + layout.ButtonH), 1);
}

TEST(QuestDialogsTest, TheDialogWrapJoinsWordsWithSingleSpaces)
{
    using Lines = std::vector<std::string>;
    const struct {
        const char* Text;
        std::int32_t Max;
        Lines Expected;
    } cases[] = {
        {"a  b", 1, {"a", "b"}},
        {"abcdefghijkl", 5, {"abcdefghijkl"}},
        {"   ", 5, {""}},
        {"", 5, {}},
        {"the quick brown fox", 9, {"the quick", "brown fox"}},
        {"  the   quick  ", 20, {"the quick"}},
        {"ab abcdefgh c", 4, {"ab", "abcdefgh", "c"}},
        {"a\tb c", 3, {"a\tb", "c"}},                         // only the space separates words
        {"\xC3\xA9\xC3\xA9 ab", 5, {"\xC3\xA9\xC3\xA9 ab"}},  // an accented letter is one unit
        {"\xF0\x9F\x98\x80 a", 3, {"\xF0\x9F\x98\x80", "a"}}, // an emoji is two
        {"one two", 0, {"one", "two"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuestScrollDialog::Wrap(c.Text, c.Max), c.Expected) << '"' << c.Text << "\" at " << c.Max;
        EXPECT_EQ(QuestScrollDialog::WrapLineCount(c.Text, c.Max), static_cast<std::int32_t>(c.Expected.size()))
            << '"' << c.Text << "\" at " << c.Max;
    }
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
