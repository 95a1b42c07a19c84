/*
 * Pins the exact strings DepartureBoardText produces for a station display: clock, arrival
 * estimate, padded rows, calling list and centred notices. The tests compare whole strings from
 * its static functions, so a shifted blank fails as surely as a wrong word. The clock and estimate
 * cases fix the rules that the row cases then combine into one line. The tests share no state and
 * can run in any order.
 */
#include "client/rendering/DepartureBoardText.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kestrelmoor::Client::Rendering::DepartureBoardText;
using Call = Kestrelmoor::Simulation::DepartureBoard::Call;

constexpr std::int64_t Min64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Max64 = std::numeric_limits<std::int64_t>::max();

// Minutes are ticks x scale / 14,400, rounded down and wrapped into 1,440. At scale 24, 36,000
// ticks make 60 minutes, so 01:00, while 14,399 make 23.998 and read 00:23. The remainder has to
// end up non-negative: -600 ticks are minute -1, which reads 23:59.
TEST(DepartureBoardTextTest, SimClockWrapsIntoOneDayAndFormsTheProductIn128Bits)
{
    struct Case {
        std::int64_t Ticks;
        std::int32_t Scale;
        const char* Text;
    };
    for (const Case c : {Case{0, 24, "00:00"}, Case{36000, 24, "01:00"}, Case{864000, 24, "00:00"},
                         Case{-600, 24, "23:59"}, Case{14399, 24, "00:23"}, Case{36000, 48, "02:00"},
                         // ticks x scale leaves 64 bits: 2^62 x 24 / 14,400 is 46 past a whole day.
                         Case{std::int64_t{1} << 62, 24, "00:46"},
                         // The most negative tick at scale 1000 wraps to the previous day.
                         Case{Min64, 1000, "23:25"}})
        EXPECT_EQ(DepartureBoardText::SimClockOf(c.Ticks, c.Scale), c.Text) << c.Ticks << " x " << c.Scale;
}

// Less than 4,800 ticks ahead, or already past, reads DUE. From there minutes of 14,400 ticks
// round up, so 14,401 reads 2 MIN. Two digits take the place of the blank, which keeps the text
// five cells wide, and past 99 x 14,400 = 1,425,600 the number stops growing.
TEST(DepartureBoardTextTest, EtaThresholds)
{
    struct Case {
        std::int64_t Now, Arrive;
        const char* Text;
    };
    for (const Case c : {Case{0, 4799, "DUE"}, Case{0, 4800, "1 MIN"}, Case{0, 14400, "1 MIN"},
                         Case{0, 14401, "2 MIN"}, Case{0, 129600, "9 MIN"}, Case{0, 129601, "10MIN"},
                         Case{0, 1425600, "99MIN"}, Case{0, 1425601, ">99 M"}, Case{5000, 100, "DUE"},
                         Case{1000, 5800, "1 MIN"},
                         // The difference of server ticks leaves 64 bits and still reads as far away.
                         Case{Min64, Max64, ">99 M"}, Case{Max64, Min64, "DUE"}})
        EXPECT_EQ(DepartureBoardText::Eta(c.Now, c.Arrive), c.Text) << c.Now << " -> " << c.Arrive;
}

TEST(DepartureBoardTextTest, RowsHaveFixedWidthsAndCutLongDestinations)
{
    // The first tick is the arrival, one minute away when now is 0; the second is the departure,
    // which the clock column shows.
    const Call call{14400, 36000, 1, false};
    const Call held{14400, 36000, 1, true};
    const std::string longName = "A VERY LONG DESTINATION NAME INDEED";
    struct Case {
        std::string Row;
        std::string Text;
    };
    // A rail row is 5 cells of clock, a blank, 18 of destination, a blank and 7 of status. The
    // last-service form cuts the destination to 12 to fit 13 cells of notice. A subway row has 15
    // cells of destination and 6 of status, where DELAYED would not fit.
    for (const Case& c : {
             Case{DepartureBoardText::RailRow(0, call, "CENTRAL", 24), "01:00 CENTRAL            1 MIN  "},
             Case{DepartureBoardText::RailRow(0, held, "CENTRAL", 24), "01:00 CENTRAL            DELAYED"},
             // The world's time scale drives the departure clock of ordinary rows...
             Case{DepartureBoardText::RailRow(0, call, "CENTRAL", 48), "02:00 CENTRAL            1 MIN  "},
             Case{DepartureBoardText::RailRow(0, call, longName, 24), "01:00 A VERY LONG DESTIN 1 MIN  "},
             // ... but a last service reads at the scale 24.
             Case{DepartureBoardText::RailLastServiceRow(call, "CENTRAL"), "01:00 CENTRAL      LAST SERVICE "},
             Case{DepartureBoardText::RailLastServiceRow(call, longName), "01:00 A VERY LONG  LAST SERVICE "},
             Case{DepartureBoardText::SubwayRow(0, 1, call, "LOOP 7"), "1 LOOP 7          1 MIN "},
             Case{DepartureBoardText::SubwayRow(0, 2, held, longName), "2 A VERY LONG DES DELAY "},
         }) {
        EXPECT_EQ(c.Row, c.Text);
    }
    EXPECT_EQ(DepartureBoardText::RailRow(0, call, longName, 24).size(), 32u);
    EXPECT_EQ(DepartureBoardText::RailLastServiceRow(call, "").size(), 32u);
    EXPECT_EQ(DepartureBoardText::SubwayRow(0, 1, call, "").size(), 24u);
}

// With no names the destination argument supplies the sentence; in the other cases DELL does not
// appear.
TEST(DepartureBoardTextTest, CallingAtJoinsTheNamesWithAndBeforeTheLast)
{
    struct Case {
        std::vector<std::string> Names;
        const char* Text;
    };
    for (const Case& c : {Case{{"ASH", "BIRCH", "CEDAR"}, "CALLING AT: ASH, BIRCH AND CEDAR."},
                          Case{{"ASH", "BIRCH"}, "CALLING AT: ASH AND BIRCH."}, Case{{"ASH"}, "CALLING AT: ASH."},
                          Case{{}, "NON-STOP SERVICE TO DELL."}})
        EXPECT_EQ(DepartureBoardText::CallingAt(c.Names, "DELL"), c.Text);
}

TEST(DepartureBoardTextTest, CenteredPutsTheOddSpaceOnTheRightAndCutsLongTexts)
{
    // 27 characters in 32 cells leave 5 blanks: 5 / 2 = 2 go left and 3 go right.
    EXPECT_EQ(DepartureBoardText::Centered("NO SERVICE AT THIS PLATFORM", 32), "  NO SERVICE AT THIS PLATFORM   ");
    EXPECT_EQ(DepartureBoardText::Centered("AB", 6), "  AB  ");
    EXPECT_EQ(DepartureBoardText::Centered("ABC", 6), " ABC  ");
    EXPECT_EQ(DepartureBoardText::Centered("ABCDEFGH", 6), "ABCDEF");
    EXPECT_EQ(DepartureBoardText::Centered("", 3), "   ");
    // Widths count UTF-16 units: a two-byte letter is one cell.
    EXPECT_EQ(DepartureBoardText::Fit("\xC3\x89TAGE", 3), "\xC3\x89TA");
    // One unit in two bytes needs two blanks to fill 3 cells; counting bytes would add only one.
    EXPECT_EQ(DepartureBoardText::Fit("\xC3\x89", 3), "\xC3\x89  ");
}

} // namespace
