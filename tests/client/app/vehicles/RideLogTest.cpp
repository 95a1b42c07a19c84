/*
 * Checks the comma separated log of ride frames, both as text from FormatRow and as a file from
 * Write. A log carries state from row to row, namely the row number, the last predicted position
 * with its eye, and the last pause total, so the order of calls within a test matters and each
 * test starts with a log of its own. A log built without a path still formats rows but opens no
 * file.
 */
#include "client/app/vehicles/RideLog.hpp"

#include <algorithm>
#include <clocale>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    // Binary mode keeps line endings as they were written, so a stray carriage return would make a
    // comparison fail.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(RideLogTest, RowsFollowTheHeaderWithTheirColumnsInOrder)
{
    RideLog log(std::nullopt);
    RideLog::Frame idle;
    idle.T = 1.23456;
    idle.DtMs = 16.6666;
    idle.OffsetTicks = 12.3456;
    idle.TargetOffsetTicks = 13.0;
    idle.Beacons = 3;
    idle.Eye = {1.5, 2.25, -3.125};
    idle.Fps = 59.96f;
    // The seventh column is derived: target offset less current offset, 13.0 - 12.3456 = 0.654.
    // The update age is -1 as long as no seating step is known.
    EXPECT_EQ(log.FormatRow(idle),
              "0,1.2346,16.67,-1.00,12.346,13.000,0.654,3,-1,0,0.000,0.000,0.000,0.0000,0.0000,1.500,2.250,-3.125,0.00,"
              "0,0,0,60.0");
    // The row number counts every row.
    EXPECT_EQ(log.FormatRow(idle).substr(0, 2), "1,");
    const std::string row = log.FormatRow(idle);
    // Ties the header to the rows: a column added to one has to be added to the other.
    EXPECT_EQ(std::count(RideLog::Header.begin(), RideLog::Header.end(), ','), std::count(row.begin(), row.end(), ','));
}

TEST(RideLogTest, JitterNeedsTwoPredictedRowsAndTheGapASeatingStep)
{
    struct Step {
        std::optional<glm::vec3> Predicted;
        glm::dvec3 Eye;
        std::optional<double> Seated;
        std::string Riding;   // "riding" column
        std::string Jitter;   // relJitterVox
        std::string Gap;      // attachGapVox
        std::string UpdAgeMs; // updAgeMs
    };
    // Jitter is the change of prediction minus eye since the last row: 12 - 2 equals 10 - 0, so 0,
    // then 12.5 - 2 gives 0.5. The gap is the distance from the seated position at x = 9, so 12
    // gives 3 and 40 gives 31. The age is 1.0 - 0.75 s = 250 ms.
    const Step steps[] = {
        // The first row rides but has no previous prediction: jitter 0; no seating step yet.
        {glm::vec3(10.0f, 0.0f, 0.0f), {0.0, 0.0, 0.0}, std::nullopt, "1", "0.0000", "0.0000", "-1.00"},
        // Vehicle and eye moved alike: no jitter. Seated 0.25 s ago at 3 voxels' distance.
        {glm::vec3(12.0f, 0.0f, 0.0f), {2.0, 0.0, 0.0}, 0.75, "1", "0.0000", "3.0000", "250.00"},
        // The vehicle slipped 0.5 voxel against the eye.
        {glm::vec3(12.5f, 0.0f, 0.0f), {2.0, 0.0, 0.0}, 0.75, "1", "0.5000", "3.5000", "250.00"},
        // No prediction: zeros, and the next predicted row starts over.
        {std::nullopt, {2.0, 0.0, 0.0}, 0.75, "0", "0.0000", "0.0000", "250.00"},
        {glm::vec3(40.0f, 0.0f, 0.0f), {2.0, 0.0, 0.0}, 0.75, "1", "0.0000", "31.0000", "250.00"},
    };
    // One log for all steps, since each row is judged against the one before.
    RideLog log(std::nullopt);
    for (const Step& s : steps) {
        RideLog::Frame frame;
        frame.T = 1.0;
        frame.Predicted = s.Predicted;
        frame.Eye = s.Eye;
        frame.SeatedStepTime = s.Seated;
        frame.SeatedVehiclePosition = {9.0f, 0.0f, 0.0f};
        std::vector<std::string> columns;
        std::stringstream row(log.FormatRow(frame));
        for (std::string column; std::getline(row, column, ',');)
            columns.push_back(column);
        // Stops the test here, because the indexes below would run past the end of a shorter row.
        ASSERT_EQ(columns.size(), 23u);
        EXPECT_EQ(columns[9], s.Riding) << columns[0];
        EXPECT_EQ(columns[13], s.Jitter) << columns[0];
        EXPECT_EQ(columns[14], s.Gap) << columns[0];
        EXPECT_EQ(columns[3], s.UpdAgeMs) << columns[0];
    }
}

TEST(RideLogTest, PauseColumnIsTheDeltaSinceThePreviousRow)
{
    RideLog log(std::nullopt);
    RideLog::Frame frame;
    frame.PauseTotalMs = 4.5;
    frame.Collections = {7, 2, 1};
    // The first row counts from 0, so the whole 4.5 appears; the next one shows 5.0 - 4.5.
    EXPECT_NE(log.FormatRow(frame).find(",4.50,7,2,1,"), std::string::npos);
    frame.PauseTotalMs = 5.0;
    EXPECT_NE(log.FormatRow(frame).find(",0.50,7,2,1,"), std::string::npos);
}

TEST(RideLogTest, TheFileIsCreatedAnewOnTheFirstRowWithAPointWhateverTheLocale)
{
    TestFixtures::TempDirectory dir;
    const std::filesystem::path path = dir.Path() / "rl.csv";
    std::ofstream(path) << "old contents\nmore\n";
    // A locale with a decimal comma, when the machine has one, must not reach the file.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    {
        // The scope ends the log before the file is read back.
        RideLog log(path.string());
        EXPECT_FALSE(log.IsOpen());
        RideLog::Frame frame;
        frame.T = 0.5;
        log.Write(frame);
        EXPECT_TRUE(log.IsOpen());
        frame.T = 0.75;
        log.Write(frame);
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
    const std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], RideLog::Header);
    EXPECT_EQ(lines[1].substr(0, 9), "0,0.5000,");
    EXPECT_EQ(lines[2].substr(0, 9), "1,0.7500,");
}

TEST(RideLogTest, AFileThatCannotBeCreatedRaisesAFilesystemError)
{
    TestFixtures::TempDirectory dir;
    // The parent directory does not exist, yet construction succeeds; the error comes with the
    // first Write.
    RideLog log((dir.Path() / "missing" / "rl.csv").string());
    EXPECT_THROW(log.Write(RideLog::Frame{}), std::filesystem::filesystem_error);
    RideLog off(std::nullopt);
    off.Write(RideLog::Frame{});
    EXPECT_FALSE(off.IsOpen());
}

} // namespace
} // namespace Kestrelmoor::Client
