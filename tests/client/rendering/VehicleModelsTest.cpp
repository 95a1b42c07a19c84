/*
 * Checks the vehicle meshes, the door layout that goes with them and the choice of car body. A
 * kind and variant select a set of body, optional glass, optional door leaf and door slots, and
 * the bay rows decide where doors are cut and windows left out. The mesh tests read raw vertices
 * of 11 floats: position, normal, colour, accent at 9 and glow at 10, with four consecutive
 * vertices to a quad. Bay rows count from one end of the vehicle, while mesh and door coordinates
 * count from its centre.
 */
#include "client/rendering/VehicleModels.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"

namespace {

using Kestrelmoor::Client::Rendering::VehicleDoorSlot;
using Kestrelmoor::Client::Rendering::VehicleMesh;
using Kestrelmoor::Client::Rendering::VehicleModels;
using Kestrelmoor::Client::Rendering::VehicleModelSet;
using Kestrelmoor::Core::ArgumentOutOfRangeError;
using Kestrelmoor::Core::Determinism::SeedDerivation;
using StampRange = VehicleModels::StampRange;
using Vec3 = std::array<float, 3>;

Vec3 SizeOf(const VehicleMesh& mesh)
{
    return {mesh.Max[0] - mesh.Min[0], mesh.Max[1] - mesh.Min[1], mesh.Max[2] - mesh.Min[2]};
}

TEST(VehicleModelsTest, BuildSetGivesEachKindItsModelAndPieces)
{
    struct Case {
        int Kind;
        int Variant;
        Vec3 Size; // of the body, voxels
        bool Glass;
        bool Leaf;
        std::size_t Slots;
    };
    // Variants 7 and 9 stand for unknown ones, which fall back to the model of variant 0. In this
    // table a row has door slots exactly when it has a leaf.
    const std::array<Case, 13> cases{{
        {2, 0, {12, 15, 64}, true, true, 4},
        {2, 1, {12, 15, 64}, true, true, 4},
        {2, 2, {12, 15, 24}, true, false, 0},
        {2, 7, {12, 15, 64}, true, true, 4},
        {3, 0, {12, 14, 44}, true, true, 4},
        {4, 0, {11, 13, 44}, true, true, 4},
        {5, 0, {12, 14, 36}, false, false, 0},
        {6, 3, {12, 15, 64}, false, false, 0},
        {7, 0, {9, 9, 20}, true, false, 0},
        {7, 1, {9, 9, 17}, true, false, 0},
        {7, 2, {10, 12, 24}, true, false, 0},
        {7, 9, {9, 9, 20}, true, false, 0},
        {8, 0, {9, 11, 22}, true, true, 2},
    }};
    for (const Case& c : cases) {
        const VehicleModelSet set = VehicleModels::BuildSet(c.Kind, c.Variant);
        const std::string name = "kind " + std::to_string(c.Kind) + " variant " + std::to_string(c.Variant);
        EXPECT_EQ(SizeOf(set.Body), c.Size) << name;
        // Centred on x and z, standing on y = 0.
        EXPECT_EQ(set.Body.Min[0], -c.Size[0] / 2) << name;
        EXPECT_EQ(set.Body.Min[1], 0.0f) << name;
        EXPECT_EQ(set.Body.Min[2], -c.Size[2] / 2) << name;
        EXPECT_EQ(set.Glass.has_value(), c.Glass) << name;
        EXPECT_EQ(set.DoorLeaf.has_value(), c.Leaf) << name;
        EXPECT_EQ(set.Doors.size(), c.Slots) << name;
        if (set.Glass) {
            EXPECT_GT(set.Glass->VertexCount(), 0u) << name;
        }
        if (set.DoorLeaf) {
            // The leaf fills its opening: 0.6 thick, as high as the opening, no accent.
            EXPECT_EQ(set.DoorLeaf->VertexCount(), 24u) << name;
            EXPECT_FLOAT_EQ(set.DoorLeaf->Max[0], 0.6f) << name;
            EXPECT_EQ(set.DoorLeaf->Max[1], set.Doors[0].Height) << name;
            // Float 9 is the accent, so a leaf keeps its own colour whatever paint the vehicle
            // gets.
            for (std::size_t v = 0; v < 24; ++v)
                EXPECT_EQ(set.DoorLeaf->Vertices[v * 11 + 9], 0.0f) << name;
        }
        // Building is pure.
        EXPECT_EQ(VehicleModels::BuildSet(c.Kind, c.Variant), set) << name;
    }
    // The train car variants: the two cross-country models, any other the regular car.
    EXPECT_EQ(VehicleModels::BuildSet(2, 1), VehicleModels::BuildCrossCountryPassenger());
    EXPECT_EQ(VehicleModels::BuildSet(2, 2), VehicleModels::BuildCrossCountryEngine());
    EXPECT_EQ(VehicleModels::BuildSet(2, 0), VehicleModels::BuildTrain());
    EXPECT_EQ(VehicleModels::BuildSet(2, 255), VehicleModels::BuildTrain());
    EXPECT_NE(VehicleModels::BuildTrain().Body, VehicleModels::BuildCrossCountryPassenger().Body);
    // The glass roof rises to the top of the cross-country car only.
    EXPECT_EQ(VehicleModels::BuildSet(2, 1).Glass->Max[1], 15.0f);
    EXPECT_EQ(VehicleModels::BuildSet(2, 0).Glass->Max[1], 13.0f);
    // Kinds 5 and 6 have neither glass nor doors, and their builders return a bare mesh, so the
    // comparison is with the set's body.
    EXPECT_EQ(VehicleModels::BuildSet(5, 0).Body, VehicleModels::BuildFreightTruck());
    EXPECT_EQ(VehicleModels::BuildSet(6, 0).Body, VehicleModels::BuildFreightTrain());
    EXPECT_EQ(VehicleModels::BuildCar(1), VehicleModels::BuildSedanLike(9, 9, 17, true));
}

TEST(VehicleModelsTest, OtherKindsAreNotVehicles)
{
    for (const int kind : {-1, 0, 1, 9, 255}) {
        EXPECT_FALSE(VehicleModels::IsVehicle(kind)) << kind;
        Kestrelmoor::TestFixtures::ExpectError<ArgumentOutOfRangeError>([kind] { VehicleModels::BuildSet(kind, 0); },
                                                                        "not a vehicle kind", "kind");
    }
    try {
        VehicleModels::BuildSet(9, 0);
        // Reached only if nothing was thrown. FAIL leaves the test at once, and the handler then
        // checks that the error carries the rejected kind.
        FAIL() << "no error";
    } catch (const ArgumentOutOfRangeError& e) {
        EXPECT_EQ(e.ActualValue(), std::optional<std::int64_t>{9});
    }
    for (int kind = 2; kind <= 8; ++kind)
        EXPECT_TRUE(VehicleModels::IsVehicle(kind)) << kind;
}

TEST(VehicleModelsTest, DoorSlotsAndBayRowsFollowTheInteriorBays)
{
    // A slot holds x, floor y, start z, length along z and height. The car is 12 wide, so a door
    // lies at 6 - 0.5 = 5.5 on either side. Its first bay covers rows 14 to 17 of 64, which puts
    // the start at 14 - 32 = -18 with a length of 4; the second starts at 46 - 32 = 14.
    const std::vector<VehicleDoorSlot> train{
        {-5.5f, 2, -18, 4, 12}, {5.5f, 2, -18, 4, 12}, {-5.5f, 2, 14, 4, 12}, {5.5f, 2, 14, 4, 12}};
    EXPECT_EQ(VehicleModels::BuildSet(2, 0).Doors, train);
    EXPECT_EQ(VehicleModels::DoorSlots(2, 12, 64, 2, 12), train);
    EXPECT_EQ(VehicleModels::DoorSlots(2, 12, 999, 2, 12), train); // the length takes no part
    EXPECT_EQ(VehicleModels::BuildSet(8, 0).Doors,
              (std::vector<VehicleDoorSlot>{{-4.0f, 2, 0, 5, 8}, {4.0f, 2, 0, 5, 8}}));
    // The same rule for an odd width: 11 / 2 - 0.5 = 5.0, and rows 32 to 34 of 44 start at 32 - 22
    // = 10 and are 3 long.
    EXPECT_EQ(VehicleModels::BuildSet(4, 0).Doors[3], (VehicleDoorSlot{5.0f, 2, 10, 3, 10}));
    EXPECT_EQ(VehicleModels::BuildSet(3, 0).Doors[0], (VehicleDoorSlot{-5.5f, 3, -16, 4, 10}));
    // Kinds without doors, and numbers that are no vehicle at all, give an empty list here,
    // whereas BuildSet throws for the latter.
    for (const int kind : {5, 6, 7, 0, 300})
        EXPECT_TRUE(VehicleModels::DoorSlots(kind, 12, 64, 2, 12).empty()) << kind;

    // Both ends of a range are inclusive, so 14 to 17 is four rows.
    EXPECT_EQ(VehicleModels::BayStampRanges(2, 64), (std::vector<StampRange>{{14, 17}, {46, 49}}));
    EXPECT_EQ(VehicleModels::BayStampRanges(3, 44), (std::vector<StampRange>{{6, 9}, {28, 31}}));
    EXPECT_EQ(VehicleModels::BayStampRanges(4, 44), (std::vector<StampRange>{{9, 11}, {32, 34}}));
    EXPECT_EQ(VehicleModels::BayStampRanges(8, 22), (std::vector<StampRange>{{11, 15}}));
    EXPECT_EQ(VehicleModels::BayStampRanges(8, 23), (std::vector<StampRange>{{11, 15}})); // half rounds down
    EXPECT_TRUE(VehicleModels::BayStampRanges(5, 36).empty());

    // The margin widens a bay at both ends. With margin 3 the second bay begins at 46 - 3 = 43,
    // while row 30 lies between 17 + 3 and 43 and stays outside.
    const std::vector<StampRange> bays{{14, 17}, {46, 49}};
    struct InBay {
        int Z;
        int Margin;
        bool Inside;
    };
    for (const InBay& c : std::array<InBay, 9>{{{14, 0, true},
                                                {17, 0, true},
                                                {13, 0, false},
                                                {18, 0, false},
                                                {13, 1, true},
                                                {18, 1, true},
                                                {12, 1, false},
                                                {43, 3, true},
                                                {30, 3, false}}})
        EXPECT_EQ(VehicleModels::InAnyBay(c.Z, bays, c.Margin), c.Inside) << c.Z << " margin " << c.Margin;
    // Without bays even a large margin finds nothing.
    EXPECT_FALSE(VehicleModels::InAnyBay(0, {}, 100));
}

// The stamp rows (0..63) covered by panes of the train car's +x wall: its glass quads facing +x
// at the wall's outer face.
std::set<int> TrainSideWindowRows(const VehicleMesh& glass)
{
    std::set<int> rows;
    for (std::size_t q = 0; q + 4 <= glass.VertexCount(); q += 4) {
        // The wall's outer face is at x = 6, half the car's width of 12. Testing one vertex is
        // enough, as a flat quad facing +x has the same normal and x at all four corners.
        const float* v = &glass.Vertices[q * 11];
        if (v[3] != 1.0f || v[0] != 6.0f)
            continue;
        float z0 = v[2];
        float z1 = v[2];
        for (std::size_t k = 1; k < 4; ++k) {
            z0 = std::min(z0, v[k * 11 + 2]);
            z1 = std::max(z1, v[k * 11 + 2]);
        }
        // A quad may span several rows, so its whole z range is walked. Adding 32 turns a centred
        // z into a row, and the upper edge is exclusive: a pane from -29 to -25 covers rows 3 to
        // 6.
        for (int z = static_cast<int>(z0) + 32; z < static_cast<int>(z1) + 32; ++z)
            rows.insert(z);
    }
    return rows;
}

TEST(VehicleModelsTest, TheTrainCarWindowBandSkipsPillarsAndTheRowsBesideTheBays)
{
    // Rows 7, 15, 23 and so on are pillars. The bays 14 to 17 and 46 to 49 lose one more row on
    // either side, which leaves out 13 to 18 and 45 to 50.
    std::set<int> expected;
    for (int z = 3; z <= 60; ++z)
        if (z % 8 != 7 && !(z >= 13 && z <= 18) && !(z >= 45 && z <= 50))
            expected.insert(z);
    const VehicleModelSet set = VehicleModels::BuildTrain();
    EXPECT_EQ(TrainSideWindowRows(*set.Glass), expected);
    EXPECT_EQ(set.Glass->Min[1], 6.0f);
    EXPECT_EQ(set.Glass->Max[1], 13.0f);
    // The door openings are cut over the full wall height: nothing of the body faces +x at the
    // wall's outer face inside a bay above the underframe.
    for (std::size_t q = 0; q + 4 <= set.Body.VertexCount(); q += 4) {
        const float* v = &set.Body.Vertices[q * 11];
        if (v[3] != 1.0f || v[0] != 6.0f)
            continue;
        float y0 = v[1], z0 = v[2], z1 = v[2];
        for (std::size_t k = 1; k < 4; ++k) {
            y0 = std::min(y0, v[k * 11 + 1]);
            z0 = std::min(z0, v[k * 11 + 2]);
            z1 = std::max(z1, v[k * 11 + 2]);
        }
        // Rows 14 to 17 are z from -18 to -14. A quad passes if it ends at or before the opening
        // or starts at or after it, so the frame may touch the edge. Faces starting below 2 or at
        // 14 and above belong to the underframe and roof and are left out.
        if (y0 >= 2.0f && y0 < 14.0f) {
            EXPECT_TRUE(z1 <= -18.0f || z0 >= -14.0f) << "body face over the first bay " << z0 << ".." << z1;
        }
    }
}

TEST(VehicleModelsTest, CarsTakeTheirPaintFromTheAccentAndTheTaxiDoesNot)
{
    // The share counts vertices whose accent is exactly 1, so the part that takes the vehicle's
    // paint is measured by vertices and not by area.
    const auto accentShare = [](const VehicleMesh& mesh) {
        std::size_t accented = 0;
        for (std::size_t v = 0; v < mesh.VertexCount(); ++v)
            accented += mesh.Vertices[v * 11 + 9] == 1.0f ? 1u : 0u;
        return static_cast<double>(accented) / static_cast<double>(mesh.VertexCount());
    };
    // Cars need a large painted share, while for the bus any accent is enough. A body with share 0
    // looks the same whatever accent colour is used.
    EXPECT_GT(accentShare(VehicleModels::BuildCar(0).Body), 0.3);
    EXPECT_GT(accentShare(VehicleModels::BuildCar(2).Body), 0.3);
    EXPECT_GT(accentShare(VehicleModels::BuildBus().Body), 0.0);
    EXPECT_EQ(accentShare(VehicleModels::BuildTaxi().Body), 0.0);
    EXPECT_EQ(accentShare(VehicleModels::BuildFreightTrain()), 0.0);
    EXPECT_EQ(accentShare(VehicleModels::BuildCrossCountryPassenger().Body), 0.0);
    // Light strips glow in the cars people ride in.
    const auto glows = [](const VehicleMesh& mesh) {
        for (std::size_t v = 0; v < mesh.VertexCount(); ++v)
            if (mesh.Vertices[v * 11 + 10] == 1.0f)
                return true;
        return false;
    };
    EXPECT_TRUE(glows(VehicleModels::BuildTrain().Body));
    EXPECT_TRUE(glows(VehicleModels::BuildSubway().Body));
    EXPECT_FALSE(glows(VehicleModels::BuildTaxi().Body));
}

// A seed whose derived car-body value has this remainder and its top bit set, so that a signed
// remainder would differ.
std::uint64_t SeedWithRemainder(std::uint64_t remainder)
{
    // Tries seeds until one fits, with no upper limit. A value with its top bit set is negative
    // when read as signed: a remainder of 45 would then come out as -71, because 2^64 leaves 16
    // when divided by 100.
    for (std::uint64_t seed = 1;; ++seed) {
        const std::uint64_t value = SeedDerivation::Derive(seed, "carbody", 0);
        if (value % 100 == remainder && (value >> 63) != 0)
            return seed;
    }
}

TEST(VehicleModelsTest, CarVariantOfSplitsTheUnsignedRemainder)
{
    struct Case {
        std::uint64_t Remainder;
        int Variant;
    };
    // The remainders sit on both sides of each boundary: 0 to 44 give variant 0, 45 to 74 give 1
    // and 75 to 99 give 2, a split of 45, 30 and 25 percent.
    for (const Case& c : std::array<Case, 6>{{{0, 0}, {44, 0}, {45, 1}, {74, 1}, {75, 2}, {99, 2}}}) {
        const std::uint64_t seed = SeedWithRemainder(c.Remainder);
        EXPECT_EQ(VehicleModels::CarVariantOf(seed), c.Variant) << "remainder " << c.Remainder;
    }
    std::set<int> seen;
    // Ordinary seeds must reach all three variants, and no other value may turn up in the set.
    for (std::uint64_t seed = 0; seed < 200; ++seed)
        seen.insert(VehicleModels::CarVariantOf(seed));
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));
}

TEST(VehicleModelsTest, BoxMeshIsTheDirectBoxWoundOutwards)
{
    const VehicleMesh box = VehicleModels::BoxMesh(2, 3, 4, {0.1f, 0.2f, 0.3f}, 1.0f);
    // Corners are not shared between faces because each face needs its own normal: 6 faces of 4
    // vertices, and 2 triangles of 3 indices per face.
    EXPECT_EQ(box.VertexCount(), 24u);
    EXPECT_EQ(box.Indices.size(), 36u);
    // The box starts at the origin, unlike the bodies above, which are centred on x and z.
    EXPECT_EQ(box.Min, (Vec3{0, 0, 0}));
    EXPECT_EQ(box.Max, (Vec3{2, 3, 4}));
    // The +x face first, with its corners in order.
    const std::array<Vec3, 4> plusX{{{2, 3, 0}, {2, 3, 4}, {2, 0, 4}, {2, 0, 0}}};
    for (std::size_t k = 0; k < 4; ++k) {
        const float* v = &box.Vertices[k * 11];
        EXPECT_EQ((Vec3{v[0], v[1], v[2]}), plusX[k]) << k;
        EXPECT_EQ((Vec3{v[3], v[4], v[5]}), (Vec3{1, 0, 0}));
    }
    for (std::size_t v = 0; v < 24; ++v) {
        const float* p = &box.Vertices[v * 11];
        EXPECT_EQ((Vec3{p[6], p[7], p[8]}), (Vec3{0.1f, 0.2f, 0.3f}));
        EXPECT_EQ(p[9], 1.0f);
        EXPECT_EQ(p[10], 0.0f);
    }
    // Counter-clockwise from outside: each triangle's winding agrees with its face normal, which
    // points away from the box centre.
    for (std::size_t t = 0; t < 36; t += 3) {
        const float* a = &box.Vertices[box.Indices[t] * 11];
        const float* b = &box.Vertices[box.Indices[t + 1] * 11];
        const float* c = &box.Vertices[box.Indices[t + 2] * 11];
        const Vec3 e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Vec3 e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of two edges points out of the side from which the triangle runs
        // counter-clockwise. For the first three +x corners the edges are (0, 0, 4) and (0, -3,
        // 4), which gives (12, 0, 0), in line with the normal.
        const Vec3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        EXPECT_GT(n[0] * a[3] + n[1] * a[4] + n[2] * a[5], 0.0f) << t / 3;
        // (1, 1.5, 2) is the centre of the 2 x 3 x 4 box. Without this check, a face whose normal
        // and winding were both turned inwards would still pass the one above.
        EXPECT_GT((a[0] - 1) * a[3] + (a[1] - 1.5f) * a[4] + (a[2] - 2) * a[5], 0.0f) << t / 3;
    }
}

} // namespace
