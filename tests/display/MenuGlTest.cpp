#include <array>
#include <optional>
#include <string>
#include <vector>

#include "client/menu/MenuDrawing.hpp"
#include "client/menu/MenuRows.hpp"
#include "client/state/ClientSettings.hpp"
#include "client/ui/HudRenderer.hpp"
#include "client/ui/SplashLogoRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::ClientSettings;
using Kestrelmoor::Client::HudRenderer;
using Kestrelmoor::Client::MenuDrawing;
using Kestrelmoor::Client::MenuModel;
using Kestrelmoor::Client::MenuPhase;
using Kestrelmoor::Client::MenuRow;
using Kestrelmoor::Client::MenuRows;
using Kestrelmoor::Client::MenuScreen;
using Kestrelmoor::Client::SplashLogoRenderer;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::RgbImage;

constexpr int MenuShotWidth = 1600;
constexpr int MenuShotHeight = 900;
// Mesa may round a glyph edge or a filtered logo pixel differently from one build to another.
constexpr int MenuAllowedDifferences = 60;
// The fixed dark fill the pictures are drawn over, in place of the backdrop world.
constexpr std::array<int, 3> MenuFill{26, 31, 41};

struct MenuPicture {
    MenuPhase Phase = MenuPhase::Title;
    MenuModel Model;
    ClientSettings Settings = ClientSettings::Default();
    std::optional<std::string> Name;
};

// Draws the picture's menu as the client does; `logoMade` tells whether the about logo was needed.
RgbImage DrawMenuPicture(MenuPicture& picture, bool* logoMade = nullptr)
{
    HudRenderer hud;
    std::optional<SplashLogoRenderer> logo;
    OffscreenTarget target(MenuShotWidth, MenuShotHeight, GL_RGBA8);
    EXPECT_TRUE(target.IsComplete());
    glClearColor(26.0f / 255.0f, 31.0f / 255.0f, 41.0f / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<MenuRow> rows = MenuRows::Build(MenuRows::Context{.Model = picture.Model,
                                                                        .Settings = picture.Settings,
                                                                        .Identity = nullptr,
                                                                        .RecentServers = {},
                                                                        .RunningViewDistance = 20});
    MenuDrawing drawing;
    drawing.Draw(hud,
                 MenuDrawing::Frame{.Width = MenuShotWidth,
                                    .Height = MenuShotHeight,
                                    .Phase = picture.Phase,
                                    .Model = picture.Model,
                                    .Rows = rows,
                                    .IdentityName = picture.Name},
                 [&logo]() -> SplashLogoRenderer& {
                     if (!logo)
                         logo.emplace();
                     return *logo;
                 });
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    RgbImage image = Kestrelmoor::Tests::ReadBack(target);
    if (logoMade != nullptr)
        *logoMade = logo.has_value();
    if (logo)
        logo->Dispose();
    hud.Dispose();
    return image;
}

void ExpectLikeGolden(const RgbImage& actual, const char* file)
{
    const std::string path = Kestrelmoor::TestFixtures::FixturePath(file);
    const int differences = Kestrelmoor::Tests::CompareWithGolden(actual, path, MenuAllowedDifferences);
    EXPECT_LE(differences, MenuAllowedDifferences) << "the menu differs from " << path;
}

using MenuGlTest = GlTest;

TEST_F(MenuGlTest, MainPageWithANameAndAStatusLine)
{
    MenuPicture picture;
    picture.Model.Show(MenuScreen::Main);
    picture.Model.HostText = "play.example.org:9000";
    picture.Model.Status = "INVALID SERVER ADDRESS (HOST[:PORT])";
    picture.Name = "quiet heron";
    bool logoMade = true;
    const RgbImage image = DrawMenuPicture(picture, &logoMade);
    ExpectLikeGolden(image, "menu-main-golden.png");
    EXPECT_FALSE(logoMade) << "only the about page draws the logo";
    // Six rows: the panel spans x 470..1130 and y 400..760.
    EXPECT_EQ(image.At(20, 20), MenuFill);
    EXPECT_EQ(image.At(800, 390), MenuFill);
    const auto panel = image.At(1120, 720);
    EXPECT_LT(panel[0], MenuFill[0]); // the dark blue panel darkens the fill
    EXPECT_GT(panel[2], panel[0]);
    // The amber bar along the panel's top edge.
    const auto bar = image.At(700, 401);
    EXPECT_GT(bar[0], 200);
    EXPECT_GT(bar[0], bar[2] + 80);
    // The selected first row is tinted amber under its text.
    const auto selected = image.At(480, 460);
    EXPECT_GT(selected[0], panel[0] + 20);
}

TEST_F(MenuGlTest, GraphicsPageWithAHintedRowSelected)
{
    MenuPicture picture;
    picture.Model.Show(MenuScreen::Graphics);
    picture.Model.Selected = 3; // bloom, with its hint
    picture.Settings.GodRays = false;
    picture.Settings.MemoryBudgetGiB = 12.0;
    const RgbImage image = DrawMenuPicture(picture);
    ExpectLikeGolden(image, "menu-graphics-golden.png");
    // Ten rows: H = 536, top = max(360, 224) = 360; the bloom row's rectangle is 478.. x 538..584,
    // the god-rays row's below it 582..628.
    const auto fill = image.At(480, 580);
    const auto unselected = image.At(480, 624);
    EXPECT_GT(fill[0], unselected[0] + 20);
}

TEST_F(MenuGlTest, AboutPageScrolledByOne)
{
    MenuPicture picture;
    picture.Model.Show(MenuScreen::About);
    picture.Model.AboutScrollMax = 7; // the drawing of an earlier frame found it so: the row carries its hint
    picture.Model.AboutScroll = 1;
    bool logoMade = false;
    const RgbImage image = DrawMenuPicture(picture, &logoMade);
    ExpectLikeGolden(image, "menu-about-golden.png");
    EXPECT_TRUE(logoMade);
    // H = 556, top = max(40, 450 - 278) = 172: the logo is centred on y 223, 340 wide (x 630..970),
    // opaque white where the artwork is; the header band beside it is the panel's colour.
    int white = 0;
    for (int y = 190; y < 258; ++y)
        for (int x = 630; x < 970; ++x)
            if (image.At(x, y)[0] > 230 && image.At(x, y)[2] > 230)
                ++white;
    EXPECT_GT(white, 500);
    for (int y = 176; y < 270; ++y)
        for (const int x : {620, 980})
            ASSERT_LT(image.At(x, y)[0], 200) << x << ", " << y << ": the logo is 340 wide";
    const auto beside = image.At(480, 223);
    EXPECT_LT(beside[0], MenuFill[0]);
}

TEST_F(MenuGlTest, ConnectingScreen)
{
    MenuPicture picture;
    picture.Phase = MenuPhase::Connecting;
    picture.Model.HostText = "play.example.org:9000";
    const RgbImage image = DrawMenuPicture(picture);
    ExpectLikeGolden(image, "menu-connecting-golden.png");
    // No panel: above the connecting strip the fill is untouched.
    EXPECT_EQ(image.At(800, 400), MenuFill);
    // The strip at y 0.62 x 900 - 16 = 542 .. 620 darkens the fill.
    const auto strip = image.At(460, 610);
    EXPECT_LT(strip[0], MenuFill[0]);
}

} // namespace
