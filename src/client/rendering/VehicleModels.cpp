/*
 * Builds vehicle shapes by painting boxes into stamps and turning the finished stamps into meshes.
 * BuildSet picks the builder from kind and variant. Builders with panes work on a ModelStamps
 * pair, so that a window takes cells out of the body and puts panes in the same place, and they
 * end in Set, which meshes both stamps. Later fills overwrite earlier ones, so the order of calls
 * in a builder is part of the shape. Door bays come from the simulation's interior and reach a
 * model twice, as stamp rows cut from its walls and as slots in the centred model frame; the two
 * have to agree.
 */
#include "client/rendering/VehicleModels.hpp"

#include <optional>
#include <string>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/RecordText.hpp"
#include "client/rendering/VehicleStamp.hpp"
#include "simulation/VehicleInterior.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace VehicleModelDetail {

// A body stamp and, for models with panes, the glass stamp of the same size beside it.
struct ModelStamps {
    VehicleStamp Body;
    VehicleStamp Glass;
    // Taken from Glass and used only in fills of Glass. It has to stay declared after Glass,
    // because members are initialised in declaration order and its initialiser calls Glass.Color.
    std::uint8_t Pane = 0;

    ModelStamps(std::int32_t x, std::int32_t y, std::int32_t z, float r, float g, float b)
        : Body(x, y, z),
          Glass(x, y, z),
          Pane(Glass.Color(r, g, b))
    {}

    std::int32_t LastX() const { return Body.SizeX() - 1; }

    // The same box in both side-wall columns.
    void BothWalls(std::int32_t y0, std::int32_t z0, std::int32_t y1, std::int32_t z1, std::uint8_t index)
    {
        // Only Body is written here, so index 0 opens the wall but leaves panes already in Glass
        // where they are.
        Body.Fill(0, y0, z0, 0, y1, z1, index);
        Body.Fill(LastX(), y0, z0, LastX(), y1, z1, index);
    }

    // Window cells: emptied in the body, filled in the glass.
    void Window(std::int32_t x0, std::int32_t y0, std::int32_t z0, std::int32_t x1, std::int32_t y1, std::int32_t z1)
    {
        // Both stamps take the same box, so the pane exactly fills the hole. Bounds are inclusive:
        // z0 equal to z1 is one row.
        Body.Fill(x0, y0, z0, x1, y1, z1, 0);
        Glass.Fill(x0, y0, z0, x1, y1, z1, Pane);
    }

    void WindowBothWalls(std::int32_t y0, std::int32_t z0, std::int32_t y1, std::int32_t z1)
    {
        Window(0, y0, z0, 0, y1, z1);
        Window(LastX(), y0, z0, LastX(), y1, z1);
    }

    // Both side walls cut open over each bay.
    void CutBays(std::span<const VehicleModels::StampRange> bays, std::int32_t y0, std::int32_t y1)
    {
        // Panes on bay rows are not removed by this, so a builder has to skip those rows itself,
        // with InAnyBay, when it places windows.
        for (const auto& [first, last] : bays)
            BothWalls(y0, first, y1, last, 0);
    }

    // Meshes both stamps as they stand, so it has to come after the last fill.
    VehicleModelSet Set(std::optional<VehicleMesh> leaf, std::vector<VehicleDoorSlot> doors) const
    {
        return VehicleModelSet{Body.ToMesh(), Glass.ToMesh(), std::move(leaf), std::move(doors)};
    }
};

// Four wheels: the two outer column pairs of each axle, from the ground up.
void FillWheels(VehicleStamp& stamp, std::span<const std::int32_t> axles, std::int32_t top, std::int32_t length,
                std::uint8_t index)
{
    const std::int32_t lastX = stamp.SizeX() - 1;
    for (const std::int32_t z0 : axles) {
        // Both top and the last row are inclusive: z0 = 5 with length 4 fills rows 5 to 8.
        stamp.Fill(0, 0, z0, 1, top, z0 + length - 1, index);
        stamp.Fill(lastX - 1, 0, z0, lastX, top, z0 + length - 1, index);
    }
}

// Seat pairs of the train cars: pans against both walls with backs rising beside them, every six
// rows, kept clear of the door bays.
void FillTrainSeats(VehicleStamp& body, std::span<const VehicleModels::StampRange> bays, std::uint8_t seats)
{
    // Pairs start at rows 4, 10, 16 and so on up to 58, each two rows long. With a margin of 3, a
    // bay on rows 30 to 33 rules out rows 27 to 36, so the pairs at 28 and 34 are dropped while
    // those at 22 and 40 stay.
    for (std::int32_t z0 = 4; z0 <= 58; z0 += 6) {
        if (VehicleModels::InAnyBay(z0, bays, 3) || VehicleModels::InAnyBay(z0 + 1, bays, 3))
            continue;
        // The pans take columns 1 to 3 and 8 to 10, which leaves columns 4 to 7 as the aisle of a
        // car 12 wide.
        body.Fill(1, 4, z0, 3, 4, z0 + 1, seats);
        body.Fill(8, 4, z0, 10, 4, z0 + 1, seats);
        body.Fill(1, 5, z0, 1, 6, z0 + 1, seats);
        body.Fill(10, 5, z0, 10, 6, z0 + 1, seats);
    }
}

// The closed box of a rail car: both side walls over the whole length and the two end walls.
void FillCarWalls(VehicleStamp& body, std::int32_t y0, std::int32_t y1, std::uint8_t walls)
{
    const std::int32_t lastX = body.SizeX() - 1;
    const std::int32_t lastZ = body.SizeZ() - 1;
    body.Fill(0, y0, 0, 0, y1, lastZ, walls);
    body.Fill(lastX, y0, 0, lastX, y1, lastZ, walls);
    // The end walls start one column in, since the side walls already hold the corners. With y0
    // equal to y1 the four fills paint a single ring around the car, which is how BuildBus gets
    // its stripe.
    body.Fill(1, y0, 0, lastX - 1, y1, 0, walls);
    body.Fill(1, y0, lastZ, lastX - 1, y1, lastZ, walls);
}

// Wraps a lone mesh for the freight models, which have neither panes nor sliding doors.
VehicleModelSet BodyOnly(VehicleMesh body)
{
    return VehicleModelSet{std::move(body), std::nullopt, std::nullopt, {}};
}

} // namespace VehicleModelDetail

using VehicleModelDetail::FillCarWalls;
using VehicleModelDetail::FillTrainSeats;
using VehicleModelDetail::FillWheels;
using VehicleModelDetail::ModelStamps;

std::string VehicleDoorSlot::ToString() const
{
    return Core::RecordText("VehicleDoorSlot")
        .Field("WallX", WallX)
        .Field("SillY", SillY)
        .Field("ZMin", ZMin)
        .Field("Width", Width)
        .Field("Height", Height)
        .Str();
}

bool VehicleModels::IsVehicle(std::int32_t kind)
{
    // The range has to match the cases of BuildSet, which throws for other kinds;
    // VehicleRenderer::Draw relies on this test to turn those away first.
    return kind >= 2 && kind <= 8;
}

VehicleModelSet VehicleModels::BuildSet(std::int32_t kind, std::int32_t variant)
{
    switch (kind) {
    // Train variants other than 1 and 2 give the ordinary train car instead of failing. Outside
    // kinds 2 and 7 the variant has no effect.
    case 2:
        if (variant == 1)
            return BuildCrossCountryPassenger();
        if (variant == 2)
            return BuildCrossCountryEngine();
        return BuildTrain();
    case 3: return BuildBus();
    case 4: return BuildSubway();
    case 5: return VehicleModelDetail::BodyOnly(BuildFreightTruck());
    case 6: return VehicleModelDetail::BodyOnly(BuildFreightTrain());
    case 7: return BuildCar(variant);
    case 8: return BuildTaxi();
    default: throw Core::ArgumentOutOfRangeError("not a vehicle kind", "kind", kind);
    }
}

VehicleModelSet VehicleModels::BuildCar(std::int32_t variant)
{
    // Hatchback and sedan share one builder and a 9 by 9 section; they differ in length, 17 rows
    // against 20, and in where the cabin ends.
    if (variant == 1)
        return BuildSedanLike(9, 9, 17, true);
    if (variant == 2)
        return BuildVan();
    return BuildSedanLike(9, 9, 20, false);
}

std::int32_t VehicleModels::CarVariantOf(std::uint64_t seed)
{
    // Remainders 0 to 44 give a sedan, 45 to 74 a hatchback and 75 to 99 a van, so roughly 45, 30
    // and 25 in a hundred. The result depends on the seed alone, so a vehicle keeps its body; a
    // new label or new bounds would reshuffle them.
    const std::uint64_t r = Core::Determinism::SeedDerivation::Derive(seed, "carbody", 0) % 100;
    if (r < 45)
        return 0;
    return r < 75 ? 1 : 2;
}

std::vector<VehicleDoorSlot> VehicleModels::DoorSlots(std::int32_t kind, std::int32_t widthX, std::int32_t /*lengthZ*/,
                                                      float sillY, float height)
{
    std::vector<VehicleDoorSlot> slots;
    // Checked before the narrowing cast, which would otherwise turn kind 258 into 2 and give it
    // the doors of a train.
    if (kind < 0 || kind > 255)
        return slots;
    const auto interior = Simulation::VehicleInterior::ForKind(static_cast<std::uint8_t>(kind));
    if (!interior)
        return slots;
    // The model frame has x = 0 in the middle of the car, and the walls are one voxel thick, so
    // their centre lines lie half a voxel in from the sides: -5.5 and 5.5 for a width of 12, -5
    // and 5 for a width of 11.
    const float half = static_cast<float>(widthX) / 2.0f;
    for (const auto& bay : interior->Bays) {
        // Bays are already measured from the middle of the car, so the start goes in unchanged,
        // unlike in BayStampRanges.
        const auto zMin = static_cast<float>(bay.ZMinVoxels);
        const auto width = static_cast<float>(bay.WidthVoxels);
        slots.push_back({0.5f - half, sillY, zMin, width, height});
        slots.push_back({half - 0.5f, sillY, zMin, width, height});
    }
    return slots;
}

std::vector<VehicleModels::StampRange> VehicleModels::BayStampRanges(std::int32_t kind, std::int32_t lengthZ)
{
    std::vector<StampRange> ranges;
    if (kind < 0 || kind > 255)
        return ranges;
    const auto interior = Simulation::VehicleInterior::ForKind(static_cast<std::uint8_t>(kind));
    if (!interior)
        return ranges;
    // Stamp rows count from the end of the car while bays count from its middle, hence the shift.
    // In a car 64 long, a bay that starts at -2 and is 4 wide covers rows 30 to 33; the last row
    // is included, hence the - 1.
    const std::int32_t half = lengthZ / 2;
    for (const auto& bay : interior->Bays) {
        const std::int32_t first = half + bay.ZMinVoxels;
        ranges.emplace_back(first, first + bay.WidthVoxels - 1);
    }
    return ranges;
}

bool VehicleModels::InAnyBay(std::int32_t z, std::span<const StampRange> ranges, std::int32_t margin)
{
    // Both ends of a range count as inside, and the margin widens it on each side: rows 30 to 33
    // with margin 1 match 29 to 34. Without ranges the answer is false, so a model with no bays
    // keeps all its windows.
    for (const auto& [first, last] : ranges)
        if (first - margin <= z && z <= last + margin)
            return true;
    return false;
}

VehicleMesh VehicleModels::BoxMesh(float width, float height, float depth, const std::array<float, 3>& colour,
                                   float accent)
{
    const float w = width;
    const float h = height;
    const float d = depth;
    struct BoxFace {
        std::array<float, 3> Normal;
        std::array<std::array<float, 3>, 4> Corners;
    };
    // Corners run counter-clockwise seen from outside, so with positive sizes the triangles of
    // each face wind outwards. Faces share no corners, because each needs its own normal for flat
    // shading.
    const std::array<BoxFace, 6> faces{{
        {{1, 0, 0}, {{{w, h, 0}, {w, h, d}, {w, 0, d}, {w, 0, 0}}}},
        {{-1, 0, 0}, {{{0, h, d}, {0, h, 0}, {0, 0, 0}, {0, 0, d}}}},
        {{0, 1, 0}, {{{0, h, d}, {w, h, d}, {w, h, 0}, {0, h, 0}}}},
        {{0, -1, 0}, {{{0, 0, 0}, {w, 0, 0}, {w, 0, d}, {0, 0, d}}}},
        {{0, 0, 1}, {{{w, h, d}, {0, h, d}, {0, 0, d}, {w, 0, d}}}},
        {{0, 0, -1}, {{{0, h, 0}, {w, h, 0}, {w, 0, 0}, {0, 0, 0}}}},
    }};
    VehicleMesh mesh;
    for (const auto& face : faces) {
        // Taken before the four corners go in, so it is the index of the first of them: 0 for the
        // first face, 4 for the second, 20 for the last.
        const auto base = static_cast<std::uint32_t>(mesh.VertexCount());
        for (const auto& corner : face.Corners) {
            mesh.Vertices.insert(mesh.Vertices.end(), corner.begin(), corner.end());
            mesh.Vertices.insert(mesh.Vertices.end(), face.Normal.begin(), face.Normal.end());
            // Completes the 11 floats that the renderer's attributes read: position, normal,
            // colour, accent weight, emissive. The 0 at the end keeps boxes from glowing like the
            // light strips.
            mesh.Vertices.insert(mesh.Vertices.end(), {colour[0], colour[1], colour[2], accent, 0.0f});
        }
        mesh.Indices.insert(mesh.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    mesh.Min = {0.0f, 0.0f, 0.0f};
    mesh.Max = {w, h, d};
    return mesh;
}

VehicleModelSet VehicleModels::BuildTrain()
{
    ModelStamps m(12, 15, 64, 0.71f, 0.87f, 0.94f);
    VehicleStamp& body = m.Body;
    const std::uint8_t underframe = body.Color(0.24f, 0.24f, 0.26f);
    const std::uint8_t roof = body.Color(0.78f, 0.78f, 0.80f);
    const std::uint8_t walls = body.Color(0.72f, 0.16f, 0.18f);
    const std::uint8_t accent = body.Accent();
    const std::uint8_t seats = body.Color(0.20f, 0.35f, 0.85f);
    const std::uint8_t light = body.Emissive(1.0f, 0.93f, 0.72f);
    // The kind and length have to match those given to DoorSlots at the end, so that the cut walls
    // and the sliding leaves use the same bays.
    const auto bays = BayStampRanges(2, 64);

    body.Fill(0, 0, 0, 11, 1, 63, underframe);
    body.Fill(0, 14, 0, 11, 14, 63, roof);
    FillCarWalls(body, 2, 13, walls);
    m.BothWalls(5, 0, 5, 63, accent);
    // The window band; every eighth row is a pillar.
    for (std::int32_t z = 3; z <= 60; ++z)
        if (z % 8 != 7 && !InAnyBay(z, bays, 1))
            m.WindowBothWalls(6, z, 12, z);
    // Runs after the accent stripe, which would otherwise cross the doorways at y 5. The windows
    // kept a margin of 1, which leaves a wall row as a frame on both sides of each door.
    m.CutBays(bays, 2, 13);
    m.Window(3, 6, 0, 8, 12, 0);
    m.Window(3, 6, 63, 8, 12, 63);
    FillTrainSeats(body, bays, seats);
    body.Fill(5, 13, 1, 5, 13, 62, light);
    // Sill 2 and height 12 match the cut layers 2 to 13, and the leaf is as tall. At 0.6 it is
    // thinner than the one-voxel wall it slides along.
    return m.Set(BoxMesh(0.6f, 12.0f, 4.0f, {0.14f, 0.14f, 0.16f}, 0.0f), DoorSlots(2, 12, 64, 2.0f, 12.0f));
}

VehicleModelSet VehicleModels::BuildCrossCountryPassenger()
{
    ModelStamps m(12, 15, 64, 0.71f, 0.87f, 0.94f);
    VehicleStamp& body = m.Body;
    const std::uint8_t underframe = body.Color(0.22f, 0.22f, 0.24f);
    const std::uint8_t roof = body.Color(0.55f, 0.56f, 0.60f);
    const std::uint8_t walls = body.Color(0.92f, 0.93f, 0.95f);
    const std::uint8_t stripe = body.Color(0.68f, 0.09f, 0.13f);
    const std::uint8_t floor = body.Color(0.16f, 0.16f, 0.18f);
    const std::uint8_t seats = body.Color(0.30f, 0.30f, 0.55f);
    const std::uint8_t light = body.Emissive(1.0f, 0.95f, 0.80f);
    const auto bays = BayStampRanges(2, 64);

    body.Fill(0, 0, 0, 11, 1, 63, underframe);
    // The floor takes layer 2, so the walls start at 3. CutBays still begins at 2 and so removes
    // the floor in the wall columns of a bay, level with the sill of 2.
    body.Fill(0, 2, 0, 11, 2, 63, floor);
    body.Fill(0, 14, 0, 11, 14, 63, roof);
    // Glazes the roof except for two columns on each side and one row at each end. The roof fill
    // has to come first, or it would close the hole again.
    m.Window(2, 14, 1, 9, 14, 62);
    FillCarWalls(body, 3, 13, walls);
    m.BothWalls(5, 0, 5, 63, stripe);
    // Rows ending in 9 stay as pillars, a wider spacing than the eight rows of BuildTrain.
    for (std::int32_t z = 3; z <= 60; ++z)
        if (z % 10 != 9 && !InAnyBay(z, bays, 1))
            m.WindowBothWalls(6, z, 12, z);
    m.CutBays(bays, 2, 13);
    m.Window(3, 6, 0, 8, 12, 0);
    m.Window(3, 6, 63, 8, 12, 63);
    FillTrainSeats(body, bays, seats);
    body.Fill(1, 13, 1, 1, 13, 62, light);
    body.Fill(10, 13, 1, 10, 13, 62, light);
    return m.Set(BoxMesh(0.6f, 12.0f, 4.0f, {0.90f, 0.91f, 0.93f}, 0.0f), DoorSlots(2, 12, 64, 2.0f, 12.0f));
}

VehicleModelSet VehicleModels::BuildCrossCountryEngine()
{
    ModelStamps m(12, 15, 24, 0.60f, 0.80f, 0.92f);
    VehicleStamp& body = m.Body;
    const std::uint8_t underframe = body.Color(0.22f, 0.22f, 0.24f);
    const std::uint8_t shell = body.Color(0.92f, 0.93f, 0.95f);
    const std::uint8_t nose = body.Color(0.68f, 0.09f, 0.13f);
    const std::uint8_t floor = body.Color(0.16f, 0.16f, 0.18f);
    const std::uint8_t roofEdges = body.Color(0.55f, 0.56f, 0.60f);

    body.Fill(0, 0, 0, 11, 1, 23, underframe);
    body.Fill(0, 2, 0, 11, 2, 23, floor);
    // The shell is a solid block, unlike the walled passenger cars; the slopes and windows below
    // are carved out of it.
    body.Fill(0, 3, 0, 11, 14, 23, shell);
    // The sloped nose at both ends.
    for (std::int32_t i = 0; i <= 4; ++i) {
        // Each step clears one layer less: row 0 keeps body up to y 9 and row 4 up to y 13, with
        // rows 23 down to 19 mirroring them.
        body.Fill(0, 10 + i, i, 11, 14, i, 0);
        body.Fill(0, 10 + i, 23 - i, 11, 14, 23 - i, 0);
    }
    body.Fill(0, 4, 0, 11, 5, 1, nose);
    body.Fill(0, 4, 22, 11, 5, 23, nose);
    m.BothWalls(5, 2, 5, 21, nose);
    // Windscreens following the slope.
    for (std::int32_t j = 2; j <= 5; ++j) {
        // The pane takes the top two layers that the slope left in its row: at j = 2 the body
        // reaches y 11 and the pane takes 10 and 11, at j = 5 it reaches y 14 and the pane takes
        // 13 and 14.
        m.Window(2, j + 8, j, 9, j + 9, j);
        m.Window(2, j + 8, 23 - j, 9, j + 9, 23 - j);
    }
    body.Fill(0, 14, 6, 1, 14, 17, roofEdges);
    body.Fill(10, 14, 6, 11, 14, 17, roofEdges);
    // Takes up where the windscreens end, at rows 5 and 18, so the glass runs on over the roof
    // between the two edge strips.
    m.Window(2, 14, 6, 9, 14, 17);
    return m.Set(std::nullopt, {});
}

VehicleModelSet VehicleModels::BuildBus()
{
    ModelStamps m(12, 14, 44, 0.62f, 0.78f, 0.88f);
    VehicleStamp& body = m.Body;
    const std::uint8_t wheels = body.Color(0.08f, 0.08f, 0.08f);
    const std::uint8_t shell = body.Color(0.88f, 0.87f, 0.82f);
    const std::uint8_t accent = body.Accent();
    const std::uint8_t roof = body.Color(0.70f, 0.70f, 0.72f);
    const std::uint8_t light = body.Emissive(1.0f, 0.95f, 0.78f);
    const auto bays = BayStampRanges(3, 44);

    body.Fill(0, 2, 0, 11, 2, 43, shell);
    body.Fill(0, 13, 0, 11, 13, 43, roof);
    FillCarWalls(body, 3, 12, shell);
    // One layer high, painted over the shell walls. It has to come before CutBays so that the
    // doorways interrupt it.
    FillCarWalls(body, 5, 5, accent);
    // Rows divisible by 5 stay as pillars; with margin 0 a window may border directly on a
    // doorway.
    for (std::int32_t z = 2; z <= 41; ++z)
        if (z % 5 != 0 && !InAnyBay(z, bays, 0))
            m.WindowBothWalls(6, z, 11, z);
    // Starts at 3 so that the floor in layer 2 stays whole and forms the sill, which is why
    // DoorSlots gets a sill of 3.
    m.CutBays(bays, 3, 12);
    m.Window(1, 6, 0, 10, 11, 0);
    m.Window(2, 6, 43, 9, 11, 43);
    constexpr std::array<std::int32_t, 2> axles{5, 35};
    FillWheels(body, axles, 1, 4, wheels);
    body.Fill(5, 12, 1, 5, 12, 42, light);
    return m.Set(BoxMesh(0.6f, 10.0f, 3.0f, {0.35f, 0.38f, 0.42f}, 0.0f), DoorSlots(3, 12, 44, 3.0f, 10.0f));
}

VehicleModelSet VehicleModels::BuildSubway()
{
    ModelStamps m(11, 13, 44, 0.66f, 0.82f, 0.90f);
    VehicleStamp& body = m.Body;
    const std::uint8_t underframe = body.Color(0.22f, 0.22f, 0.24f);
    const std::uint8_t walls = body.Color(0.62f, 0.65f, 0.70f);
    const std::uint8_t accent = body.Accent();
    const std::uint8_t benches = body.Color(0.92f, 0.55f, 0.15f);
    const std::uint8_t roof = body.Color(0.52f, 0.55f, 0.60f);
    const std::uint8_t light = body.Emissive(0.96f, 0.97f, 1.0f);
    const auto bays = BayStampRanges(4, 44);

    body.Fill(0, 0, 0, 10, 1, 43, underframe);
    body.Fill(0, 12, 0, 10, 12, 43, roof);
    FillCarWalls(body, 2, 11, walls);
    m.BothWalls(5, 0, 5, 43, accent);
    for (std::int32_t z = 2; z <= 41; ++z)
        if (z % 8 != 7 && !InAnyBay(z, bays, 1))
            m.WindowBothWalls(6, z, 10, z);
    m.CutBays(bays, 2, 11);
    m.Window(3, 6, 0, 7, 10, 0);
    m.Window(3, 6, 43, 7, 10, 43);
    // Benches along both walls, clear of the door bays.
    for (std::int32_t z0 = 3; z0 <= 38; z0 += 5) {
        // Testing the two ends of a three-row bench is enough: with a margin of 2 even a bay one
        // row wide spans five rows, so it can't fit between them.
        if (InAnyBay(z0, bays, 2) || InAnyBay(z0 + 2, bays, 2))
            continue;
        body.Fill(1, 2, z0, 2, 2, z0 + 2, benches);
        body.Fill(8, 2, z0, 9, 2, z0 + 2, benches);
    }
    // Column 5 is the exact middle of a car 11 wide.
    body.Fill(5, 11, 1, 5, 11, 42, light);
    return m.Set(BoxMesh(0.6f, 10.0f, 3.0f, {0.18f, 0.18f, 0.20f}, 0.0f), DoorSlots(4, 11, 44, 2.0f, 10.0f));
}

VehicleModelSet VehicleModels::BuildSedanLike(std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ,
                                              bool hatchback)
{
    ModelStamps m(sizeX, sizeY, sizeZ, 0.62f, 0.78f, 0.88f);
    VehicleStamp& body = m.Body;
    const std::uint8_t wheels = body.Color(0.08f, 0.08f, 0.08f);
    const std::uint8_t paint = body.Accent();
    const std::uint8_t bumpers = body.Color(0.16f, 0.17f, 0.19f);
    const std::uint8_t headlights = body.Color(0.96f, 0.93f, 0.75f);
    const std::uint8_t tailLights = body.Color(0.82f, 0.22f, 0.18f);
    const std::int32_t lastX = sizeX - 1;
    const std::int32_t lastY = sizeY - 1;
    const std::int32_t lastZ = sizeZ - 1;

    body.Fill(0, 3, 0, lastX, 5, lastZ, paint);
    body.Fill(0, 3, 0, lastX, 3, 0, bumpers);
    body.Fill(0, 3, lastZ, lastX, 3, lastZ, bumpers);
    body.Fill(1, 4, 0, 2, 4, 0, headlights);
    body.Fill(sizeX - 3, 4, 0, sizeX - 2, 4, 0, headlights);
    body.Fill(1, 4, lastZ, 2, 4, lastZ, tailLights);
    body.Fill(sizeX - 3, 4, lastZ, sizeX - 2, 4, lastZ, tailLights);
    // Leaves 2 rows behind the cabin of a hatchback and 5 behind that of a sedan. With the sizes
    // from BuildCar both cabins end at row 14, from 17 - 3 and 20 - 6.
    const std::int32_t cabinEnd = hatchback ? sizeZ - 3 : sizeZ - 6;
    // The cabin is solid and one column narrower than the body on each side. The windows below
    // replace only its outermost cells, so paint remains behind the glass.
    body.Fill(1, 6, 5, sizeX - 2, lastY, cabinEnd, paint);
    // Side windows need at least one row between the end panes at row 5 and at cabinEnd.
    if (cabinEnd > 6) {
        // The middle row stays painted between the side windows: with cabinEnd 14 it is (14 + 5) /
        // 2 = 9, so panes take rows 6 to 8 and 10 to 13.
        const std::int32_t pillar = (cabinEnd + 5) / 2;
        for (std::int32_t z = 6; z <= cabinEnd - 1; ++z) {
            if (z == pillar)
                continue;
            m.Window(1, 6, z, 1, sizeY - 2, z);
            m.Window(sizeX - 2, 6, z, sizeX - 2, sizeY - 2, z);
        }
    }
    m.Window(2, 6, 5, sizeX - 3, sizeY - 2, 5);
    m.Window(2, 6, cabinEnd, sizeX - 3, sizeY - 2, cabinEnd);
    // The rear wheels are 4 rows long and start 7 from the end, which leaves 3 rows of overhang,
    // as in front: rows 13 to 16 of the sedan's 20.
    const std::array<std::int32_t, 2> axles{3, sizeZ - 7};
    FillWheels(body, axles, 2, 4, wheels);
    return m.Set(std::nullopt, {});
}

VehicleModelSet VehicleModels::BuildVan()
{
    ModelStamps m(10, 12, 24, 0.62f, 0.78f, 0.88f);
    VehicleStamp& body = m.Body;
    const std::uint8_t wheels = body.Color(0.08f, 0.08f, 0.08f);
    const std::uint8_t paint = body.Accent();
    const std::uint8_t bumpers = body.Color(0.16f, 0.17f, 0.19f);
    const std::uint8_t roof = body.Color(0.72f, 0.72f, 0.74f);

    body.Fill(0, 3, 0, 9, 10, 23, paint);
    body.Fill(0, 11, 0, 9, 11, 23, roof);
    body.Fill(0, 3, 0, 9, 3, 0, bumpers);
    body.Fill(0, 3, 23, 9, 3, 23, bumpers);
    m.Window(1, 6, 0, 8, 9, 0);
    // Only these front rows get side windows; the rest of the sides and the back stay closed.
    for (std::int32_t z = 2; z <= 6; ++z)
        m.WindowBothWalls(6, z, 9, z);
    constexpr std::array<std::int32_t, 2> axles{3, 16};
    FillWheels(body, axles, 2, 4, wheels);
    return m.Set(std::nullopt, {});
}

VehicleModelSet VehicleModels::BuildTaxi()
{
    ModelStamps m(9, 11, 22, 0.64f, 0.80f, 0.90f);
    VehicleStamp& body = m.Body;
    const std::uint8_t wheels = body.Color(0.08f, 0.08f, 0.08f);
    const std::uint8_t shell = body.Color(0.95f, 0.78f, 0.12f);
    const std::uint8_t trim = body.Color(0.12f, 0.12f, 0.14f);
    const std::uint8_t roof = body.Color(0.90f, 0.72f, 0.10f);
    const std::uint8_t sign = body.Color(0.98f, 0.96f, 0.88f);
    const auto bays = BayStampRanges(8, 22);

    body.Fill(0, 1, 0, 8, 1, 21, trim);
    body.Fill(0, 2, 0, 8, 9, 21, shell);
    body.Fill(0, 10, 0, 8, 10, 21, roof);
    m.BothWalls(4, 0, 4, 21, trim);
    // Replaces three cells of the roof layer, so the sign lies flush with the roof and the roof
    // has to be filled first.
    body.Fill(4, 10, 9, 4, 10, 11, sign);
    for (std::int32_t z = 1; z <= 20; ++z)
        if (z % 4 != 0 && !InAnyBay(z, bays, 0))
            m.WindowBothWalls(6, z, 9, z);
    m.Window(1, 6, 0, 7, 9, 0);
    m.Window(1, 6, 21, 7, 9, 21);
    m.CutBays(bays, 2, 9);
    constexpr std::array<std::int32_t, 2> axles{3, 15};
    // The wheels reach up to y 2, the lowest layer that CutBays clears, so they come after it to
    // stay whole whichever rows the bays take.
    FillWheels(body, axles, 2, 4, wheels);
    return m.Set(BoxMesh(0.6f, 8.0f, 5.0f, {0.85f, 0.68f, 0.10f}, 0.0f), DoorSlots(8, 9, 22, 2.0f, 8.0f));
}

VehicleMesh VehicleModels::BuildFreightTruck()
{
    VehicleStamp body(12, 14, 36);
    const std::uint8_t wheels = body.Color(0.08f, 0.08f, 0.08f);
    const std::uint8_t cab = body.Color(0.15f, 0.16f, 0.19f);
    const std::uint8_t windscreen = body.Color(0.14f, 0.20f, 0.28f);
    const std::uint8_t box = body.Color(0.55f, 0.55f, 0.58f);
    const std::uint8_t accent = body.Accent();
    const std::uint8_t boxRoof = body.Color(0.42f, 0.42f, 0.45f);

    body.Fill(0, 2, 0, 11, 10, 12, cab);
    // Painted into the body as an opaque colour, because BuildSet wraps this model with BodyOnly,
    // which carries no glass.
    body.Fill(2, 5, 0, 9, 9, 0, windscreen);
    body.Fill(0, 2, 13, 11, 13, 35, box);
    // Repaints the top layer of the box filled just before, so the two can't be swapped.
    body.Fill(0, 13, 13, 11, 13, 35, boxRoof);
    body.Fill(0, 8, 13, 0, 9, 35, accent);
    body.Fill(11, 8, 13, 11, 9, 35, accent);
    constexpr std::array<std::int32_t, 2> axles{2, 30};
    FillWheels(body, axles, 1, 4, wheels);
    return body.ToMesh();
}

VehicleMesh VehicleModels::BuildFreightTrain()
{
    VehicleStamp body(12, 15, 64);
    const std::uint8_t deck = body.Color(0.20f, 0.20f, 0.22f);
    const std::array<std::uint8_t, 3> containers{body.Color(0.65f, 0.22f, 0.16f), body.Color(0.20f, 0.42f, 0.55f),
                                                 body.Color(0.55f, 0.55f, 0.20f)};
    const std::uint8_t wheels = body.Color(0.08f, 0.08f, 0.08f);

    body.Fill(0, 2, 0, 11, 2, 63, deck);
    // Each container is 20 rows long, so they cover rows 1 to 20, 22 to 41 and 43 to 62, with one
    // free row between neighbours and at both ends. The loop indexes this list by container
    // colour, so it needs one start per colour.
    constexpr std::array<std::int32_t, 3> containerStarts{1, 22, 43};
    for (std::size_t i = 0; i < containers.size(); ++i)
        body.Fill(1, 3, containerStarts[i], 10, 14, containerStarts[i] + 19, containers[i]);
    constexpr std::array<std::int32_t, 4> axles{6, 22, 42, 58};
    FillWheels(body, axles, 1, 3, wheels);
    return body.ToMesh();
}

} // namespace Kestrelmoor::Client::Rendering
