// Runs the client's smoke mode at noon and at midnight of the world clock and reads the final-frame
// screenshots back: the sky pass must show a bright blue day and a dark night.
#include <cstdint>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TempDirectory.hpp"

namespace {

namespace fs = std::filesystem;

struct Bmp {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bgra; // bottom row first
};

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) | (std::uint32_t{bytes[at + 2]} << 16)
        | (std::uint32_t{bytes[at + 3]} << 24);
}

// Reads an uncompressed 32-bit bottom-up BMP; fails the test on anything else.
Bmp ReadBmp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bmp bmp;
    EXPECT_GE(bytes.size(), 54u);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        ADD_FAILURE() << path << " is not a BMP";
        return bmp;
    }
    const std::uint32_t offset = Le32(bytes, 10);
    bmp.Width = static_cast<int>(Le32(bytes, 18));
    bmp.Height = static_cast<int>(Le32(bytes, 22));
    EXPECT_EQ(bytes[28], 32) << "bits per pixel";
    EXPECT_EQ(Le32(bytes, 30), 0u) << "compression";
    const std::size_t size = static_cast<std::size_t>(bmp.Width) * static_cast<std::size_t>(bmp.Height) * 4;
    if (bmp.Width <= 0 || bmp.Height <= 0 || bytes.size() < offset + size) {
        ADD_FAILURE() << path << " is truncated";
        return bmp;
    }
    bmp.Bgra.assign(bytes.begin() + offset, bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    return bmp;
}

struct Mean {
    double R = 0, G = 0, B = 0;
    double Luminance() const { return 0.2126 * R + 0.7152 * G + 0.0722 * B; }
};

// Mean colour of the rows from fromTop to toTop (fractions of the height, measured from the top).
Mean RegionMean(const Bmp& bmp, double fromTop, double toTop)
{
    Mean mean;
    std::size_t count = 0;
    for (int row = static_cast<int>(fromTop * bmp.Height); row < static_cast<int>(toTop * bmp.Height); ++row) {
        const int y = bmp.Height - 1 - row;
        for (int x = 0; x < bmp.Width; x += 4) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(bmp.Width) + static_cast<std::size_t>(x)) * 4;
            mean.B += bmp.Bgra[at];
            mean.G += bmp.Bgra[at + 1];
            mean.R += bmp.Bgra[at + 2];
            ++count;
        }
    }
    if (count > 0) {
        mean.R /= static_cast<double>(count);
        mean.G /= static_cast<double>(count);
        mean.B /= static_cast<double>(count);
    }
    return mean;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SmokeRun {
    int ExitCode = -1;
    std::string Output;
    Bmp Shot;
};

SmokeRun SmokeAt(const fs::path& dir, const std::string& name, const std::string& timeTicks)
{
    const fs::path shot = dir / (name + ".bmp");
    const fs::path log = dir / (name + ".log");
    const std::string command = "KESTRELMOOR_DATA_DIR='" + (dir / "data").string() + "' '" KESTRELMOOR_CLIENT_EXE
        "' --smoke 10 --screenshot '" + shot.string() + "' --time-ticks " + timeTicks + " >'" + log.string() + "' 2>&1";
    SmokeRun run;
    const int status = std::system(command.c_str());
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Output = ReadText(log);
    if (fs::exists(shot))
        run.Shot = ReadBmp(shot);
    return run;
}

TEST(SkySmokeE2eTest, NoonAndMidnightScreenshotsShowDifferentSkies)
{
    Kestrelmoor::TestFixtures::TempDirectory dir;
    const SmokeRun noon = SmokeAt(dir.Path(), "noon", "432000");
    // One day and a bit before midnight wraps to the same midnight sky.
    const SmokeRun midnight = SmokeAt(dir.Path(), "midnight", "-864000");
    for (const SmokeRun* run : {&noon, &midnight}) {
        EXPECT_EQ(run->ExitCode, 0) << run->Output;
        EXPECT_NE(run->Output.find("[client] screenshot saved: "), std::string::npos) << run->Output;
        ASSERT_EQ(run->Shot.Width, 1600) << run->Output;
        ASSERT_EQ(run->Shot.Height, 900);
    }

    // The view looks a little above the horizon: the top third is sky, the bottom fifth below it.
    const Mean noonSky = RegionMean(noon.Shot, 0.0, 0.33);
    const Mean noonGround = RegionMean(noon.Shot, 0.8, 1.0);
    const Mean nightSky = RegionMean(midnight.Shot, 0.0, 0.33);
    const Mean nightGround = RegionMean(midnight.Shot, 0.8, 1.0);

    // Noon: a bright sky, blue over red.
    EXPECT_GT(noonSky.Luminance(), 120.0);
    EXPECT_GT(noonSky.B, noonSky.R + 20.0);
    // Midnight: dark everywhere, still blue-tinted.
    EXPECT_LT(nightSky.Luminance(), 30.0);
    EXPECT_GT(nightSky.B, nightSky.R);
    EXPECT_GT(noonSky.Luminance(), 4.0 * nightSky.Luminance());
    // Below the horizon the sky darkens toward the bottom of the frame, day and night.
    EXPECT_LT(noonGround.Luminance(), noonSky.Luminance());
    EXPECT_LE(nightGround.Luminance(), nightSky.Luminance() + 1.0);
}

} // namespace
