#include "simulation/ChordMath.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "simulation/SimMath.hpp"
#include "simulation/TrainGeometry.hpp"

namespace Kestrelmoor::Simulation {
namespace {

constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();

// A straight line along +X through the origin, rising one unit per 4 along the arc.
class Ramp final : public IArcPath {
public:
    FixedPos PointAt(std::int64_t arc) const override { return {arc, arc / 4, 0}; }
};

// A parabola in Y over X: the midpoint of a chord rises with the chord's length.
class Parabola final : public IArcPath {
public:
    FixedPos PointAt(std::int64_t arc) const override { return {arc, Height(arc), 0}; }
    static std::int64_t Height(std::int64_t arc) { return (arc / 64) * (arc / 64); }
};

// A right angle at the origin: -X leg for negative arcs, +Z leg for positive ones.
class Corner final : public IArcPath {
public:
    FixedPos PointAt(std::int64_t arc) const override { return arc < 0 ? FixedPos{arc, 0, 0} : FixedPos{0, 0, arc}; }
};

TEST(ChordMathTest, IntLengthIsTheExactFloorRoot)
{
    const struct {
        std::int64_t a, b, c, length;
    } cases[] = {
        {0, 0, 0, 0},
        {3, 4, 0, 5},
        {-3, 0, -4, 5},
        {1, 1, 1, 1},
        {2, 2, 1, 3},
        {1, 1, 0, 1},
        {3037000499, 0, 0, 3037000499},
        {Max, 0, 0, Max},
        {Min, 0, 0, Max}, // 2^63 does not fit: saturated
        {Max, Max, Max, Max},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChordMath::IntLength(c.a, c.b, c.c), c.length) << c.a << " " << c.b << " " << c.c;
    // Agrees with the Newton root wherever the length fits (components below 2^62).
    Core::Determinism::DeterministicRng rng(109);
    for (int i = 0; i < 5000; ++i) {
        const int shift = rng.NextInt(62) + 2;
        const auto v = [&] { return static_cast<std::int64_t>(rng.NextUInt64() >> shift) * (rng.NextInt(2) ? 1 : -1); };
        const std::int64_t a = v(), b = v(), c = v();
        const auto sum = static_cast<__int128>(a) * a + static_cast<__int128>(b) * b + static_cast<__int128>(c) * c;
        ASSERT_EQ(ChordMath::IntLength(a, b, c), static_cast<std::int64_t>(SimMath::ISqrt(sum)))
            << a << " " << b << " " << c;
    }
}

TEST(ChordMathTest, AxlePointsGiveYawAndPitch)
{
    const struct {
        FixedPos front, rear;
        std::uint16_t yaw;
        std::int16_t pitch;
    } cases[] = {
        {{256, 0, 0}, {0, 0, 0}, 0, 0},
        {{0, 0, 256}, {0, 0, 0}, 1571, 0},
        {{-256, 0, 0}, {0, 0, 0}, 3142, 0},
        {{256, 256, 0}, {0, 0, 0}, 0, 785},
        {{0, -256, -256}, {0, 0, 0}, 4712, -785},
        {{0, 512, 0}, {0, 0, 0}, 0, 1571}, // straight up
        {{7, 7, 7}, {7, 7, 7}, 0, 0},      // coincident axles
    };
    for (const auto& c : cases) {
        const ChordPose pose = ChordMath::FromAxlePoints(c.front, c.rear, {1, 2, 3});
        EXPECT_EQ(pose.YawMr, c.yaw) << c.front.ToString();
        EXPECT_EQ(pose.PitchMr, c.pitch) << c.front.ToString();
        EXPECT_EQ(pose.Pos, (FixedPos{1, 2, 3}));
    }
}

TEST(ChordMathTest, PoseSitsMidwayAndBicycleHangsAheadOfTheRearAxle)
{
    const Ramp ramp;
    const ChordPose mid = ChordMath::Pose(ramp, 1000, 100);
    EXPECT_EQ(mid.Pos, (FixedPos{1000, 250, 0})); // (1100 + 900) / 2, (275 + 225) / 2
    EXPECT_EQ(mid.YawMr, 0);
    EXPECT_EQ(mid.PitchMr, 245); // atan(1/4)

    // Around a right angle the chord cuts the corner; the bicycle body hangs 100 units ahead of
    // the rear axle (-100, 0, 0) along the chord towards (0, 0, 100).
    const Corner corner;
    const ChordPose bike = ChordMath::BicyclePose(corner, 0, 100);
    EXPECT_EQ(bike.Pos, (FixedPos{-100 + 100 * 100 / 141, 0, 100 * 100 / 141}));
    EXPECT_EQ(bike.YawMr, 785);
    const ChordPose body = ChordMath::Pose(corner, 0, 100);
    EXPECT_EQ(body.Pos, (FixedPos{-50, 0, 50}));
    EXPECT_EQ(ChordMath::BicyclePose(ramp, 5, 0).Pos, ramp.PointAt(5)); // no wheelbase: the rear axle
}

TEST(ChordMathTest, ConsistCarsSitAtTheirOffsetsOnTheirChords)
{
    const struct {
        bool crossCountry;
        std::int32_t car;
        std::int64_t offset, halfChord;
    } cases[] = {
        {false, 0, 8704, 5632}, {false, 1, -8704, 5632}, {true, 0, 20992, 2048},  {true, 1, 8704, 5632},
        {true, 2, -8704, 5632}, {true, 3, -20992, 2048}, {true, 7, -20992, 2048},
    };
    const Parabola path;
    for (const auto& c : cases) {
        EXPECT_EQ(TrainGeometry::CarArcOffsetUnits(c.crossCountry, c.car), c.offset) << c.car;
        const ChordPose pose = TrainGeometry::ConsistCarPose(path, 40000, c.crossCountry, c.car);
        // The chord's midpoint is the car's centre; its height shows the chord's length.
        const std::int64_t centre = 40000 + c.offset;
        EXPECT_EQ(pose.Pos.X, centre) << c.car;
        EXPECT_EQ(pose.Pos.Y, (Parabola::Height(centre + c.halfChord) + Parabola::Height(centre - c.halfChord)) / 2)
            << c.car;
    }
}

} // namespace
} // namespace Kestrelmoor::Simulation
