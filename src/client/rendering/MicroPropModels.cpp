/*
 * Builds a small voxel model for a material id and variant. Build picks the builder; each builder
 * sizes a stamp, registers its colours, paints boxes into the grid and converts the result to a
 * mesh. Boxes are given as a minimum cell plus a size, and later boxes overwrite earlier ones, so
 * the order of the paint calls is part of the shape. Colour index 0 empties cells, which is how
 * hollows and rounded corners are made. y points up, and screens, faces and labels are placed on
 * the z = 0 side.
 */
#include "client/rendering/MicroPropModels.hpp"

#include <cstdint>

#include "client/rendering/VehicleStamp.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace MicroPropModelsDetail {

// Fills the box of w x h x d cells whose minimum cell is (x, y, z).
void PropBox(VehicleStamp& s, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w, std::int32_t h,
             std::int32_t d, std::uint8_t index)
{
    // Fill takes inclusive corners, hence the -1: x = 2 with w = 4 covers cells 2..5.
    s.Fill(x, y, z, x + w - 1, y + h - 1, z + d - 1, index);
}

// Passes the same cell as both inclusive corners; index 0 clears it.
void PropCell(VehicleStamp& s, std::int32_t x, std::int32_t y, std::int32_t z, std::uint8_t index)
{
    s.Fill(x, y, z, x, y, z, index);
}

// Empties the four corner cells of layer y of the rectangle x0..x1, z0..z1.
void CutPropCorners(VehicleStamp& s, std::int32_t x0, std::int32_t z0, std::int32_t x1, std::int32_t z1, std::int32_t y)
{
    // The layer must be painted beforehand, because a later box over these cells would fill the
    // corners again.
    PropCell(s, x0, y, z0, 0);
    PropCell(s, x1, y, z0, 0);
    PropCell(s, x0, y, z1, 0);
    PropCell(s, x1, y, z1, 0);
}

} // namespace MicroPropModelsDetail

using MicroPropModelsDetail::CutPropCorners;
using MicroPropModelsDetail::PropBox;
using MicroPropModelsDetail::PropCell;

// Passes the variant just to the builders that have several looks. An id without a case still
// yields a mesh through Fallback, so callers need no check of their own.
VehicleMesh MicroPropModels::Build(std::uint16_t material, std::int32_t variant)
{
    namespace Ids = Core::Voxels::MaterialIds;
    switch (material) {
    case Ids::MicroKettle: return Kettle();
    case Ids::MicroToaster: return Toaster();
    case Ids::MicroPan: return Pan(variant);
    case Ids::MicroPlateStack: return PlateStack();
    case Ids::MicroCutleryBlock: return CutleryBlock();
    case Ids::MicroMug: return Mug(variant);
    case Ids::MicroFruitBowl: return FruitBowl();
    case Ids::MicroKitchenBin: return KitchenBin();
    case Ids::MicroMonitor: return Monitor();
    case Ids::MicroKeyboard: return Keyboard();
    case Ids::MicroDeskPhone: return DeskPhone();
    case Ids::MicroStapler: return Stapler();
    case Ids::MicroPapers: return Papers(variant);
    case Ids::MicroDeskPlant: return DeskPlant();
    case Ids::MicroWhiteboard: return Whiteboard();
    case Ids::MicroBook: return Book(variant);
    case Ids::MicroReadingLamp: return ReadingLamp();
    case Ids::MicroGlobe: return Globe();
    case Ids::MicroNewspaper: return Newspaper();
    case Ids::MicroTeacup: return Teacup();
    case Ids::MicroTeapot: return Teapot();
    case Ids::MicroMealPlate: return MealPlate(variant);
    case Ids::MicroMenuStand: return MenuStand();
    case Ids::MicroNapkins: return Napkins();
    case Ids::MicroCandle: return Candle();
    case Ids::MicroCondiments: return Condiments();
    case Ids::MicroCakeStand: return CakeStand();
    case Ids::MicroTv: return Tv();
    case Ids::MicroRemote: return Remote();
    case Ids::MicroTableLamp: return TableLamp();
    case Ids::MicroPhotoFrame: return PhotoFrame(variant);
    case Ids::MicroVase: return Vase(variant);
    case Ids::MicroClock: return Clock();
    case Ids::MicroToy: return Toy(variant);
    case Ids::MicroLaundry: return Laundry();
    case Ids::MicroTowels: return Towels();
    case Ids::MicroToothbrushes: return Toothbrushes();
    case Ids::MicroShampoo: return Shampoo();
    case Ids::MicroBasket: return Basket();
    case Ids::MicroProduceCrate: return ProduceCrate(variant);
    case Ids::MicroPriceSign: return PriceSign();
    case Ids::MicroHangerRail: return HangerRail();
    case Ids::MicroShoeBoxes: return ShoeBoxes(variant);
    case Ids::MicroGoodsJars: return GoodsJars(variant);
    case Ids::MicroBottle: return Bottle();
    case Ids::MicroCans: return Cans(variant);
    case Ids::MicroPintGlass: return PintGlass();
    case Ids::MicroBeerTaps: return BeerTaps();
    case Ids::MicroDartboard: return Dartboard();
    case Ids::MicroBarStool: return BarStool();
    default: return Fallback(material);
    }
}

// Makes a solid 4x4x4 cube in the material's table colour, so a material without a model of its
// own remains visible.
VehicleMesh MicroPropModels::Fallback(std::uint16_t material)
{
    // Ids beyond the table read as air's colour rather than outside it.
    const std::uint32_t rgba =
        material < Core::Voxels::MaterialRegistry::SlotCount ? Core::Voxels::MaterialRegistry::Get(material).Rgba : 0u;
    VehicleStamp s(4, 4, 4);
    // The colour is packed as 0xRRGGBBAA: red comes from the top byte, a byte of 255 becomes 1.0,
    // and alpha is dropped.
    const auto c =
        s.Color(static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                static_cast<float>((rgba >> 8) & 0xFF) / 255.0f);
    PropBox(s, 0, 0, 0, 4, 4, 4, c);
    return s.ToMesh();
}

// The dark base fills y 0 and the steel body y 1..5, so the corner cut at y 5 rounds just the
// shoulder below the lid.
VehicleMesh MicroPropModels::Kettle()
{
    VehicleStamp s(8, 8, 8);
    const auto steel = s.Color(0.78f, 0.80f, 0.83f);
    const auto dark = s.Color(0.22f, 0.23f, 0.25f);
    PropBox(s, 2, 0, 2, 4, 1, 4, dark);
    PropBox(s, 2, 1, 2, 4, 5, 4, steel);
    CutPropCorners(s, 2, 2, 5, 5, 5);
    PropBox(s, 3, 6, 3, 2, 1, 2, steel);
    PropCell(s, 3, 7, 3, dark);
    // The body covers z 2..5; the spout at z 0..1 and the handle from z 6 on touch it from
    // opposite sides. The handle is two cells deep at y 4..5 and one cell deep at y 2..3.
    PropBox(s, 3, 3, 0, 2, 2, 2, steel);
    PropBox(s, 3, 4, 6, 2, 2, 2, dark);
    PropBox(s, 3, 2, 6, 2, 2, 1, dark);
    return s.ToMesh();
}

// The two slots recolour cells of the body's top layer, y 4, instead of hollowing it. The body
// starts at z 1, which leaves z 0 for the lever.
VehicleMesh MicroPropModels::Toaster()
{
    VehicleStamp s(7, 5, 5);
    const auto body = s.Color(0.82f, 0.83f, 0.85f);
    const auto slot = s.Color(0.15f, 0.15f, 0.17f);
    const auto lever = s.Color(0.25f, 0.26f, 0.30f);
    PropBox(s, 0, 0, 1, 7, 5, 3, body);
    PropBox(s, 1, 4, 2, 2, 1, 1, slot);
    PropBox(s, 4, 4, 2, 2, 1, 1, slot);
    PropBox(s, 6, 2, 0, 1, 2, 1, lever);
    return s.ToMesh();
}

// Variant 1 is a deeper pan with a lid; any other value gives the open, shallow one in the same
// grid.
VehicleMesh MicroPropModels::Pan(std::int32_t variant)
{
    VehicleStamp s(6, 4, 10);
    const auto metal = s.Color(0.24f, 0.25f, 0.28f);
    const std::int32_t rim = variant == 1 ? 2 : 1;
    PropBox(s, 0, 0, 0, 6, 1, 6, metal);
    PropBox(s, 0, 1, 0, 6, rim, 6, metal);
    // Hollowing starts at y 1, so the bottom layer stays and a wall one cell thick remains around
    // the 4x4 opening.
    PropBox(s, 1, 1, 1, 4, rim, 4, 0);
    PropBox(s, 2, 1, 6, 2, 1, 4, metal);
    if (variant == 1) {
        const auto lid = s.Color(0.70f, 0.72f, 0.75f);
        // y 3 is the first free layer in this variant: one for the bottom plus two for the rim.
        PropBox(s, 0, 3, 0, 6, 1, 6, lid);
    }
    return s.ToMesh();
}

// Alternates narrow, wide and narrow layers to suggest separate plates. The corner cut is applied
// to the wide middle layer at y 1, the one that reaches the grid's edge.
VehicleMesh MicroPropModels::PlateStack()
{
    VehicleStamp s(6, 3, 6);
    const auto white = s.Color(0.95f, 0.96f, 0.93f);
    const auto grey = s.Color(0.84f, 0.86f, 0.84f);
    PropBox(s, 1, 0, 1, 4, 1, 4, white);
    PropBox(s, 0, 1, 0, 6, 1, 6, grey);
    CutPropCorners(s, 0, 0, 5, 5, 1);
    PropBox(s, 1, 2, 1, 4, 1, 4, white);
    return s.ToMesh();
}

// The steel pieces stand on the block's top, from y 4 on; one is three cells tall and the others
// two, which gives an uneven outline.
VehicleMesh MicroPropModels::CutleryBlock()
{
    VehicleStamp s(4, 7, 4);
    const auto wood = s.Color(0.55f, 0.40f, 0.26f);
    const auto steel = s.Color(0.80f, 0.82f, 0.85f);
    PropBox(s, 0, 0, 0, 4, 4, 4, wood);
    PropBox(s, 1, 4, 1, 1, 3, 1, steel);
    PropBox(s, 2, 4, 1, 1, 2, 1, steel);
    PropBox(s, 2, 4, 2, 1, 2, 1, steel);
    return s.ToMesh();
}

// The variant changes just the body colour: 1 is blue, 2 is green and any other value red. The
// coffee recolours the inner 2x2 cells of the top layer, and the fifth column, x 4, holds the
// handle.
VehicleMesh MicroPropModels::Mug(std::int32_t variant)
{
    VehicleStamp s(5, 4, 4);
    const auto body = variant == 1   ? s.Color(0.30f, 0.50f, 0.78f)
                      : variant == 2 ? s.Color(0.36f, 0.62f, 0.40f)
                                     : s.Color(0.80f, 0.34f, 0.28f);
    const auto coffee = s.Color(0.30f, 0.20f, 0.12f);
    PropBox(s, 0, 0, 0, 4, 4, 4, body);
    PropBox(s, 1, 3, 1, 2, 1, 2, coffee);
    PropBox(s, 4, 1, 1, 1, 2, 2, body);
    return s.ToMesh();
}

// The bowl's inner cells at y 1 are emptied before the fruit goes in; the reverse order would
// erase the fruit's lower half.
VehicleMesh MicroPropModels::FruitBowl()
{
    VehicleStamp s(6, 4, 6);
    const auto bowl = s.Color(0.32f, 0.40f, 0.55f);
    const auto red = s.Color(0.82f, 0.26f, 0.22f);
    const auto orange = s.Color(0.92f, 0.60f, 0.18f);
    const auto green = s.Color(0.68f, 0.78f, 0.32f);
    PropBox(s, 0, 0, 0, 6, 2, 6, bowl);
    PropBox(s, 1, 1, 1, 4, 1, 4, 0);
    PropBox(s, 1, 1, 1, 2, 2, 2, red);
    PropBox(s, 3, 1, 1, 2, 2, 2, orange);
    // This fruit starts a layer above the other two and reaches y 3, the top of the grid.
    PropBox(s, 2, 2, 3, 2, 2, 2, green);
    return s.ToMesh();
}

// The 6x6 lid overhangs the 4x4 body by one cell on each side; its corners are cut at y 7 after it
// is painted.
VehicleMesh MicroPropModels::KitchenBin()
{
    VehicleStamp s(6, 8, 6);
    const auto body = s.Color(0.42f, 0.45f, 0.50f);
    const auto lid = s.Color(0.28f, 0.30f, 0.34f);
    PropBox(s, 1, 0, 1, 4, 7, 4, body);
    PropBox(s, 0, 7, 0, 6, 1, 6, lid);
    CutPropCorners(s, 0, 0, 5, 5, 7);
    return s.ToMesh();
}

// The screen lies at z 0, one cell in front of the panel, and is inset by one cell so that a dark
// border shows around it. The neck stands at z 2 and overlaps the panel's height at y 2, which
// joins them from behind.
VehicleMesh MicroPropModels::Monitor()
{
    VehicleStamp s(9, 8, 3);
    const auto dark = s.Color(0.14f, 0.15f, 0.17f);
    const auto screen = s.Emissive(0.45f, 0.72f, 0.92f);
    PropBox(s, 3, 0, 1, 3, 1, 2, dark);
    PropBox(s, 4, 1, 2, 1, 2, 1, dark);
    PropBox(s, 0, 2, 1, 9, 6, 1, dark);
    PropBox(s, 1, 3, 0, 7, 4, 1, screen);
    return s.ToMesh();
}

// One box fills the whole 8x1x3 grid, so the colour can be registered inside the call.
VehicleMesh MicroPropModels::Keyboard()
{
    VehicleStamp s(8, 1, 3);
    PropBox(s, 0, 0, 0, 8, 1, 3, s.Color(0.24f, 0.26f, 0.30f));
    return s.ToMesh();
}

VehicleMesh MicroPropModels::DeskPhone()
{
    VehicleStamp s(5, 3, 4);
    const auto dark = s.Color(0.16f, 0.17f, 0.20f);
    const auto keys = s.Color(0.55f, 0.57f, 0.60f);
    PropBox(s, 0, 0, 0, 5, 1, 4, dark);
    PropBox(s, 2, 1, 1, 3, 1, 2, keys);
    PropBox(s, 0, 1, 0, 2, 2, 4, dark);
    return s.ToMesh();
}

// The upper part starts at z 1, so the base sticks out by one cell at the front.
VehicleMesh MicroPropModels::Stapler()
{
    VehicleStamp s(2, 2, 5);
    const auto base = s.Color(0.20f, 0.20f, 0.22f);
    const auto top = s.Color(0.72f, 0.22f, 0.20f);
    PropBox(s, 0, 0, 0, 2, 1, 5, base);
    PropBox(s, 0, 1, 1, 2, 1, 4, top);
    return s.ToMesh();
}

// Variant 1 lays a tan sheet over x 2..6, two cells past the lower sheet's edge at x 4; this
// overhang is why the grid is 7 wide. Otherwise a smaller sheet of the same colour lies within the
// lower one.
VehicleMesh MicroPropModels::Papers(std::int32_t variant)
{
    VehicleStamp s(7, 2, 6);
    const auto sheet = s.Color(0.94f, 0.93f, 0.88f);
    PropBox(s, 0, 0, 0, 5, 1, 6, sheet);
    if (variant == 1)
        PropBox(s, 2, 1, 1, 5, 1, 4, s.Color(0.85f, 0.74f, 0.52f));
    else
        PropBox(s, 1, 1, 1, 3, 1, 4, sheet);
    return s.ToMesh();
}

// Two diagonally opposite columns of the leaf block are emptied, which breaks up its square
// outline; the small crown at y 5 closes the top.
VehicleMesh MicroPropModels::DeskPlant()
{
    VehicleStamp s(4, 6, 4);
    const auto pot = s.Color(0.72f, 0.44f, 0.28f);
    const auto leaves = s.Color(0.32f, 0.62f, 0.34f);
    PropBox(s, 1, 0, 1, 2, 2, 2, pot);
    PropBox(s, 0, 2, 0, 4, 3, 4, leaves);
    PropBox(s, 0, 2, 0, 1, 3, 1, 0);
    PropBox(s, 3, 2, 3, 1, 3, 1, 0);
    PropBox(s, 1, 5, 1, 2, 1, 2, leaves);
    return s.ToMesh();
}

// The frame is a full plate at z 1, and the board in front of it is one cell smaller on each side.
VehicleMesh MicroPropModels::Whiteboard()
{
    VehicleStamp s(14, 10, 2);
    const auto frame = s.Color(0.62f, 0.65f, 0.68f);
    const auto board = s.Color(0.94f, 0.95f, 0.94f);
    const auto blue = s.Color(0.25f, 0.42f, 0.78f);
    const auto red = s.Color(0.80f, 0.25f, 0.22f);
    PropBox(s, 0, 0, 1, 14, 10, 1, frame);
    PropBox(s, 1, 1, 0, 12, 8, 1, board);
    // The strokes are painted into the board's own layer, so they must follow it and lie flush
    // with its surface.
    PropBox(s, 2, 7, 0, 8, 1, 1, blue);
    PropBox(s, 2, 5, 0, 6, 1, 1, blue);
    PropBox(s, 3, 3, 0, 8, 1, 1, red);
    return s.ToMesh();
}

// The variant selects the cover colour: 1 blue, 2 green, otherwise red. The cover is painted as a
// solid block, and the pages then replace part of its z = 0 face.
VehicleMesh MicroPropModels::Book(std::int32_t variant)
{
    VehicleStamp s(4, 2, 5);
    const auto cover = variant == 1   ? s.Color(0.24f, 0.42f, 0.66f)
                       : variant == 2 ? s.Color(0.30f, 0.56f, 0.34f)
                                      : s.Color(0.64f, 0.24f, 0.20f);
    const auto pages = s.Color(0.92f, 0.90f, 0.82f);
    PropBox(s, 0, 0, 0, 4, 2, 5, cover);
    // The page block shows at the front; the spine (x = 0) stays cover.
    PropBox(s, 1, 0, 0, 3, 2, 1, pages);
    return s.ToMesh();
}

// Base, stem and shade are stacked at y 0..1, 2..4 and 5..6.
VehicleMesh MicroPropModels::ReadingLamp()
{
    VehicleStamp s(6, 7, 4);
    const auto brass = s.Color(0.72f, 0.60f, 0.30f);
    const auto shade = s.Color(0.18f, 0.44f, 0.30f);
    const auto glow = s.Emissive(1.0f, 0.92f, 0.70f);
    PropBox(s, 1, 0, 0, 4, 2, 4, brass);
    PropBox(s, 2, 2, 1, 2, 3, 2, brass);
    PropBox(s, 0, 5, 0, 6, 2, 4, shade);
    // The glow replaces cells in the shade's lower layer, enclosed by shade at the sides and
    // above. It therefore shows just from below, at x 1 and x 4, where the stem does not cover it.
    PropBox(s, 1, 5, 1, 4, 1, 2, glow);
    return s.ToMesh();
}

// The ball is the union of three boxes: 3x4x3 for the height, and 5x2x3 and 3x2x5 for the width
// and depth. Together they leave out the outer corners and give a rounded outline.
VehicleMesh MicroPropModels::Globe()
{
    VehicleStamp s(5, 7, 5);
    const auto wood = s.Color(0.40f, 0.30f, 0.20f);
    const auto sea = s.Color(0.26f, 0.50f, 0.72f);
    const auto land = s.Color(0.44f, 0.62f, 0.34f);
    PropBox(s, 1, 0, 1, 3, 1, 3, wood);
    PropBox(s, 2, 1, 2, 1, 2, 1, wood);
    PropBox(s, 1, 3, 1, 3, 4, 3, sea);
    PropBox(s, 0, 4, 1, 5, 2, 3, sea);
    PropBox(s, 1, 4, 0, 3, 2, 5, sea);
    // Land recolours cells that are already sea on the ball's outside, so it follows the sea boxes
    // and adds no volume.
    PropBox(s, 0, 4, 2, 1, 2, 1, land);
    PropBox(s, 2, 5, 4, 2, 1, 1, land);
    PropCell(s, 2, 6, 1, land);
    return s.ToMesh();
}

// The grid is a single layer high, so the ink replaces sheet cells and remains flush with the
// paper.
VehicleMesh MicroPropModels::Newspaper()
{
    VehicleStamp s(5, 1, 7);
    const auto sheet = s.Color(0.90f, 0.89f, 0.82f);
    const auto ink = s.Color(0.45f, 0.45f, 0.48f);
    PropBox(s, 0, 0, 0, 5, 1, 7, sheet);
    PropBox(s, 1, 0, 1, 3, 1, 1, ink);
    PropBox(s, 1, 0, 3, 2, 1, 3, ink);
    return s.ToMesh();
}

// The saucer fills y 0 with its corners cut, and the 3x3 cup stands on it at y 1..2. The tea is
// the single middle cell of the cup's top layer, framed by china.
VehicleMesh MicroPropModels::Teacup()
{
    VehicleStamp s(5, 3, 5);
    const auto china = s.Color(0.95f, 0.93f, 0.88f);
    const auto tea = s.Color(0.62f, 0.42f, 0.20f);
    PropBox(s, 0, 0, 0, 5, 1, 5, china);
    CutPropCorners(s, 0, 0, 4, 4, 0);
    PropBox(s, 1, 1, 1, 3, 2, 3, china);
    PropCell(s, 2, 2, 2, tea);
    PropBox(s, 4, 1, 2, 1, 2, 1, china);
    return s.ToMesh();
}

// The body spans x 1..5, which leaves x 0 for the one-cell spout and x 6 for the handle. Corners
// are cut just at y 3, so the lower body stays square.
VehicleMesh MicroPropModels::Teapot()
{
    VehicleStamp s(7, 5, 5);
    const auto body = s.Color(0.48f, 0.62f, 0.72f);
    const auto trim = s.Color(0.35f, 0.48f, 0.58f);
    PropBox(s, 1, 0, 0, 5, 4, 5, body);
    CutPropCorners(s, 1, 0, 5, 4, 3);
    PropCell(s, 3, 4, 2, trim);
    PropBox(s, 6, 1, 2, 1, 2, 1, trim);
    PropCell(s, 0, 2, 2, body);
    return s.ToMesh();
}

// The plate at y 0 is common to the variants; food is painted from y 1 up. Variant values other
// than 1 and 2 take the last branch.
VehicleMesh MicroPropModels::MealPlate(std::int32_t variant)
{
    VehicleStamp s(6, 3, 6);
    const auto plate = s.Color(0.94f, 0.94f, 0.90f);
    PropBox(s, 0, 0, 0, 6, 1, 6, plate);
    CutPropCorners(s, 0, 0, 5, 5, 0);
    if (variant == 1) {
        const auto brown = s.Color(0.55f, 0.32f, 0.18f);
        const auto greens = s.Color(0.34f, 0.58f, 0.30f);
        const auto pale = s.Color(0.88f, 0.76f, 0.50f);
        // The three portions tile the central 4x4 area without overlap: brown on 3x3 cells, greens
        // along x 4, and pale along the rest of z 4.
        PropBox(s, 1, 1, 1, 3, 1, 3, brown);
        PropCell(s, 2, 2, 2, brown);
        PropBox(s, 4, 1, 1, 1, 1, 4, greens);
        PropBox(s, 1, 1, 4, 3, 1, 1, pale);
    } else if (variant == 2) {
        PropBox(s, 1, 1, 1, 4, 1, 4, s.Color(0.92f, 0.82f, 0.50f));
        // The red topping sits in the middle of the pale layer, one cell above it, leaving a pale
        // ring one cell wide.
        PropBox(s, 2, 2, 2, 2, 1, 2, s.Color(0.74f, 0.24f, 0.18f));
    } else {
        const auto darkBrown = s.Color(0.42f, 0.26f, 0.15f);
        const auto lightBrown = s.Color(0.85f, 0.64f, 0.36f);
        const auto yellow = s.Color(0.94f, 0.80f, 0.42f);
        // Two 2x2 layers in different browns form the stack, and two separate yellow cells lie
        // beside it on the plate.
        PropBox(s, 1, 1, 1, 2, 1, 2, darkBrown);
        PropBox(s, 1, 2, 1, 2, 1, 2, lightBrown);
        PropCell(s, 4, 1, 2, yellow);
        PropCell(s, 3, 1, 4, yellow);
    }
    return s.ToMesh();
}

// The card hangs at z 0, directly in front of the post at z 1, and rises to y 4, one cell above
// the post's top.
VehicleMesh MicroPropModels::MenuStand()
{
    VehicleStamp s(3, 5, 3);
    const auto wood = s.Color(0.40f, 0.29f, 0.18f);
    const auto card = s.Color(0.92f, 0.90f, 0.82f);
    PropBox(s, 0, 0, 0, 3, 1, 3, wood);
    PropBox(s, 1, 1, 1, 1, 3, 1, wood);
    PropBox(s, 0, 2, 0, 3, 3, 1, card);
    return s.ToMesh();
}

// The napkins start at y 1 on the holder and are two cells narrower than it, leaving one cell free
// at each end.
VehicleMesh MicroPropModels::Napkins()
{
    VehicleStamp s(4, 3, 2);
    const auto holder = s.Color(0.72f, 0.74f, 0.78f);
    const auto napkin = s.Color(0.96f, 0.96f, 0.94f);
    PropBox(s, 0, 0, 0, 4, 1, 2, holder);
    PropBox(s, 1, 1, 0, 2, 2, 2, napkin);
    return s.ToMesh();
}

// Wax and flame share the middle column, x 1 and z 1. The flame is a single emissive cell at y 4,
// directly on the wax that ends at y 3.
VehicleMesh MicroPropModels::Candle()
{
    VehicleStamp s(3, 5, 3);
    const auto holder = s.Color(0.55f, 0.50f, 0.40f);
    const auto wax = s.Color(0.93f, 0.90f, 0.82f);
    const auto flame = s.Emissive(1.0f, 0.80f, 0.35f);
    PropBox(s, 0, 0, 0, 3, 1, 3, holder);
    PropBox(s, 1, 1, 1, 1, 3, 1, wax);
    PropCell(s, 1, 4, 1, flame);
    return s.ToMesh();
}

// Bottles stand at x 0, 2 and 4 with an empty column between neighbours, so they stay distinct;
// the white one is a cell shorter.
VehicleMesh MicroPropModels::Condiments()
{
    VehicleStamp s(5, 4, 2);
    const auto tray = s.Color(0.60f, 0.58f, 0.54f);
    const auto red = s.Color(0.80f, 0.22f, 0.18f);
    const auto yellow = s.Color(0.92f, 0.78f, 0.24f);
    const auto white = s.Color(0.94f, 0.94f, 0.92f);
    PropBox(s, 0, 0, 0, 5, 1, 2, tray);
    PropBox(s, 0, 1, 0, 1, 3, 1, red);
    PropBox(s, 2, 1, 0, 1, 3, 1, yellow);
    PropBox(s, 4, 1, 0, 1, 2, 1, white);
    return s.ToMesh();
}

// Foot, stem and plate end at y 3, so the cake starts at y 4.
VehicleMesh MicroPropModels::CakeStand()
{
    VehicleStamp s(6, 6, 6);
    const auto stand = s.Color(0.85f, 0.88f, 0.90f);
    const auto cake = s.Color(0.90f, 0.76f, 0.50f);
    const auto icing = s.Color(0.92f, 0.62f, 0.72f);
    PropBox(s, 1, 0, 1, 4, 1, 4, stand);
    PropBox(s, 2, 1, 2, 2, 2, 2, stand);
    PropBox(s, 0, 3, 0, 6, 1, 6, stand);
    PropBox(s, 1, 4, 1, 4, 2, 4, cake);
    // Recolours the upper of the cake's two layers; painted before the cake, it would be
    // overwritten.
    PropBox(s, 1, 5, 1, 4, 1, 4, icing);
    return s.ToMesh();
}

// Foot and neck raise the panel to y 2. The emissive screen lies one cell in front of the panel
// and is inset by one cell on each side, which leaves a dark frame.
VehicleMesh MicroPropModels::Tv()
{
    VehicleStamp s(12, 8, 3);
    const auto dark = s.Color(0.10f, 0.10f, 0.12f);
    const auto screen = s.Emissive(0.55f, 0.60f, 0.72f);
    PropBox(s, 3, 0, 0, 6, 1, 3, dark);
    PropBox(s, 5, 1, 1, 2, 1, 1, dark);
    PropBox(s, 0, 2, 1, 12, 6, 1, dark);
    PropBox(s, 1, 3, 0, 10, 4, 1, screen);
    return s.ToMesh();
}

// A single flat box that fills the 2x1x4 grid.
VehicleMesh MicroPropModels::Remote()
{
    VehicleStamp s(2, 1, 4);
    PropBox(s, 0, 0, 0, 2, 1, 4, s.Color(0.18f, 0.19f, 0.22f));
    return s.ToMesh();
}

// The entire shade is emissive, unlike the reading lamp, where the glow sits inside a plain shade.
// Its corners are cut in the top layer, y 7, while the two layers below stay square.
VehicleMesh MicroPropModels::TableLamp()
{
    VehicleStamp s(5, 8, 5);
    const auto wood = s.Color(0.35f, 0.28f, 0.20f);
    const auto shade = s.Emissive(0.95f, 0.86f, 0.62f);
    PropBox(s, 1, 0, 1, 3, 1, 3, wood);
    PropBox(s, 2, 1, 2, 1, 4, 1, wood);
    PropBox(s, 0, 5, 0, 5, 3, 5, shade);
    CutPropCorners(s, 0, 0, 4, 4, 7);
    return s.ToMesh();
}

// The photo replaces cells of the frame's front layer, so it is flush with a border one cell wide.
// Variant 1 has a dark frame, any other value a brown one.
VehicleMesh MicroPropModels::PhotoFrame(std::int32_t variant)
{
    VehicleStamp s(4, 5, 2);
    const auto frame = variant == 1 ? s.Color(0.20f, 0.20f, 0.22f) : s.Color(0.56f, 0.42f, 0.26f);
    const auto photo = s.Color(0.62f, 0.74f, 0.84f);
    PropBox(s, 0, 0, 0, 4, 5, 2, frame);
    PropBox(s, 1, 1, 0, 2, 3, 1, photo);
    return s.ToMesh();
}

// The variant changes just the body colour: 1 is terracotta, any other value blue.
VehicleMesh MicroPropModels::Vase(std::int32_t variant)
{
    VehicleStamp s(4, 7, 4);
    const auto body = variant == 1 ? s.Color(0.74f, 0.44f, 0.30f) : s.Color(0.32f, 0.46f, 0.66f);
    const auto stem = s.Color(0.36f, 0.58f, 0.32f);
    const auto bloom = s.Color(0.88f, 0.42f, 0.50f);
    PropBox(s, 0, 0, 0, 4, 4, 4, body);
    // Empties just the top layer of the body, y 3, to form a mouth one cell deep.
    PropBox(s, 1, 3, 1, 2, 1, 2, 0);
    // Starts at y 2, inside the solid body, and passes through the emptied mouth, so it must be
    // painted after the hollow.
    PropBox(s, 1, 2, 1, 1, 4, 1, stem);
    PropBox(s, 1, 6, 1, 2, 1, 2, bloom);
    return s.ToMesh();
}

// The cap at y 5 is one cell narrower on each side than the case. The face and then the two hand
// cells recolour the front layer, leaving the face's middle cell, x 2 and y 2, in the face colour.
VehicleMesh MicroPropModels::Clock()
{
    VehicleStamp s(5, 6, 2);
    const auto wood = s.Color(0.50f, 0.36f, 0.22f);
    const auto face = s.Color(0.94f, 0.93f, 0.88f);
    const auto hands = s.Color(0.15f, 0.15f, 0.17f);
    PropBox(s, 0, 0, 0, 5, 5, 2, wood);
    PropBox(s, 1, 5, 0, 3, 1, 2, wood);
    PropBox(s, 1, 1, 0, 3, 3, 1, face);
    PropCell(s, 2, 3, 0, hands);
    PropCell(s, 3, 2, 0, hands);
    return s.ToMesh();
}

// Three different shapes share one 5x5x6 grid; values other than 1 and 2 take the last branch.
VehicleMesh MicroPropModels::Toy(std::int32_t variant)
{
    VehicleStamp s(5, 5, 6);
    if (variant == 1) {
        const auto fur = s.Color(0.62f, 0.44f, 0.26f);
        const auto muzzle = s.Color(0.86f, 0.72f, 0.52f);
        PropBox(s, 1, 0, 1, 3, 3, 3, fur);
        PropBox(s, 0, 1, 2, 1, 2, 1, fur);
        PropBox(s, 4, 1, 2, 1, 2, 1, fur);
        PropBox(s, 1, 3, 1, 3, 2, 3, fur);
        // Recolours the middle cell of the head's lower layer at z 1, the head's front.
        PropCell(s, 2, 3, 1, muzzle);
    } else if (variant == 2) {
        const auto white = s.Color(0.92f, 0.92f, 0.90f);
        const auto red = s.Color(0.80f, 0.24f, 0.20f);
        PropBox(s, 1, 0, 1, 3, 1, 3, red);
        PropBox(s, 1, 1, 1, 3, 3, 3, white);
        PropBox(s, 0, 2, 2, 1, 1, 1, white);
        PropBox(s, 4, 2, 2, 1, 1, 1, white);
        // Recolours the body's middle layer at y 2; the side cells at x 0 and x 4 lie outside this
        // box and stay white.
        PropBox(s, 1, 2, 1, 3, 1, 3, red);
    } else {
        const auto red = s.Color(0.76f, 0.24f, 0.20f);
        const auto base = s.Color(0.16f, 0.16f, 0.18f);
        const auto blue = s.Color(0.24f, 0.32f, 0.60f);
        PropBox(s, 1, 0, 0, 3, 1, 6, base);
        PropBox(s, 1, 1, 0, 3, 2, 6, red);
        PropBox(s, 2, 3, 5, 1, 2, 1, blue);
    }
    return s.ToMesh();
}

// The basket is emptied from y 1 to its rim at y 4, and blue then fills it up to y 3, one cell
// below the rim.
VehicleMesh MicroPropModels::Laundry()
{
    VehicleStamp s(6, 6, 6);
    const auto wicker = s.Color(0.72f, 0.58f, 0.36f);
    const auto blue = s.Color(0.55f, 0.66f, 0.80f);
    const auto white = s.Color(0.88f, 0.88f, 0.86f);
    PropBox(s, 0, 0, 0, 6, 5, 6, wicker);
    PropBox(s, 1, 1, 1, 4, 4, 4, 0);
    PropBox(s, 1, 1, 1, 4, 3, 4, blue);
    // Replaces part of the top blue layer at y 3 and rises to y 5, one cell above the rim.
    PropBox(s, 2, 3, 2, 3, 3, 2, white);
    return s.ToMesh();
}

// Three full layers alternate white, blue and white so that their edges show as stripes; the mint
// one on top is inset by one cell on each side.
VehicleMesh MicroPropModels::Towels()
{
    VehicleStamp s(5, 4, 5);
    const auto white = s.Color(0.93f, 0.94f, 0.92f);
    const auto blue = s.Color(0.42f, 0.60f, 0.78f);
    const auto mint = s.Color(0.62f, 0.80f, 0.70f);
    PropBox(s, 0, 0, 0, 5, 1, 5, white);
    PropBox(s, 0, 1, 0, 5, 1, 5, blue);
    PropBox(s, 0, 2, 0, 5, 1, 5, white);
    PropBox(s, 1, 3, 1, 3, 1, 3, mint);
    return s.ToMesh();
}

// Just the middle cell of the cup's top layer is emptied. The brushes stand on the rim from y 3
// on, at two diagonally opposite corners, and not in the opening.
VehicleMesh MicroPropModels::Toothbrushes()
{
    VehicleStamp s(3, 5, 3);
    const auto cup = s.Color(0.72f, 0.84f, 0.88f);
    const auto red = s.Color(0.85f, 0.30f, 0.30f);
    const auto blue = s.Color(0.30f, 0.55f, 0.85f);
    PropBox(s, 0, 0, 0, 3, 3, 3, cup);
    PropCell(s, 1, 2, 1, 0);
    PropBox(s, 0, 3, 0, 1, 2, 1, red);
    PropBox(s, 2, 3, 2, 1, 2, 1, blue);
    return s.ToMesh();
}

// Two bottles separated by the empty column x 2: a green one with a white cap at y 4, and a
// narrower white one three cells high.
VehicleMesh MicroPropModels::Shampoo()
{
    VehicleStamp s(4, 5, 2);
    const auto green = s.Color(0.44f, 0.70f, 0.40f);
    const auto white = s.Color(0.92f, 0.93f, 0.90f);
    PropBox(s, 0, 0, 0, 2, 4, 2, green);
    PropBox(s, 0, 4, 0, 2, 1, 2, white);
    PropBox(s, 3, 0, 0, 1, 3, 2, white);
    return s.ToMesh();
}

// Hollowing starts at y 2, which leaves a floor two cells thick. The handles are two separate
// pieces on the rim at y 4, at opposite ends of the x axis.
VehicleMesh MicroPropModels::Basket()
{
    VehicleStamp s(6, 5, 6);
    const auto red = s.Color(0.76f, 0.28f, 0.20f);
    const auto handle = s.Color(0.30f, 0.30f, 0.33f);
    PropBox(s, 0, 0, 0, 6, 4, 6, red);
    PropBox(s, 1, 2, 1, 4, 2, 4, 0);
    PropBox(s, 0, 4, 2, 1, 1, 2, handle);
    PropBox(s, 5, 4, 2, 1, 1, 2, handle);
    return s.ToMesh();
}

// The variant selects the produce colour, with red for values other than 1, 2 and 3.
VehicleMesh MicroPropModels::ProduceCrate(std::int32_t variant)
{
    VehicleStamp s(7, 5, 7);
    const auto wood = s.Color(0.66f, 0.50f, 0.30f);
    const auto produce = variant == 1   ? s.Color(0.94f, 0.62f, 0.18f)
                         : variant == 2 ? s.Color(0.42f, 0.66f, 0.30f)
                         : variant == 3 ? s.Color(0.86f, 0.72f, 0.44f)
                                        : s.Color(0.82f, 0.26f, 0.22f);
    PropBox(s, 0, 0, 0, 7, 4, 7, wood);
    // Replaces the crate's core from y 1 up to the rim at y 3, leaving wooden walls one cell
    // thick; the next box adds a small heap above the rim.
    PropBox(s, 1, 1, 1, 5, 3, 5, produce);
    PropBox(s, 2, 4, 2, 2, 1, 2, produce);
    return s.ToMesh();
}

// The pole reaches y 3, where the card begins one cell in front of it, so the two touch over that
// layer. The bar recolours card cells at y 5.
VehicleMesh MicroPropModels::PriceSign()
{
    VehicleStamp s(5, 7, 2);
    const auto pole = s.Color(0.35f, 0.35f, 0.38f);
    const auto card = s.Color(0.94f, 0.82f, 0.30f);
    const auto bar = s.Color(0.20f, 0.20f, 0.22f);
    PropBox(s, 2, 0, 1, 1, 4, 1, pole);
    PropBox(s, 0, 3, 0, 5, 4, 1, card);
    PropBox(s, 1, 5, 0, 3, 1, 1, bar);
    return s.ToMesh();
}

// Two posts at x 0..1 and x 12..13 stand in the middle of feet four cells deep and carry a rail
// across the full width at y 12.
VehicleMesh MicroPropModels::HangerRail()
{
    VehicleStamp s(14, 13, 4);
    const auto frame = s.Color(0.55f, 0.58f, 0.62f);
    PropBox(s, 0, 0, 0, 2, 1, 4, frame);
    PropBox(s, 12, 0, 0, 2, 1, 4, frame);
    PropBox(s, 0, 0, 1, 2, 12, 2, frame);
    PropBox(s, 12, 0, 1, 2, 12, 2, frame);
    PropBox(s, 0, 12, 1, 14, 1, 2, frame);
    const std::uint8_t garments[5] = {s.Color(0.74f, 0.30f, 0.28f), s.Color(0.30f, 0.48f, 0.72f),
                                      s.Color(0.90f, 0.88f, 0.82f), s.Color(0.36f, 0.60f, 0.42f),
                                      s.Color(0.74f, 0.30f, 0.28f)};
    // Garments are two cells wide and start at x 2, 4, 6, 8 and 10, so together they fill x 2..11,
    // exactly the space between the posts. Another garment or a greater width would run into the
    // right post.
    for (std::int32_t i = 0; i < 5; ++i)
        PropBox(s, 2 + 2 * i, 4, 1, 2, 7, 2, garments[i]);
    return s.ToMesh();
}

// The upper box is inset by one cell at both x ends, and its dark lid takes the top layer, y 4.
// The variant changes just the colour of the lower box.
VehicleMesh MicroPropModels::ShoeBoxes(std::int32_t variant)
{
    VehicleStamp s(6, 5, 4);
    const auto bottom = variant == 1 ? s.Color(0.86f, 0.54f, 0.22f) : s.Color(0.30f, 0.48f, 0.74f);
    PropBox(s, 0, 0, 0, 6, 2, 4, bottom);
    PropBox(s, 1, 2, 0, 4, 2, 4, s.Color(0.90f, 0.89f, 0.84f));
    PropBox(s, 1, 4, 0, 4, 1, 4, s.Color(0.22f, 0.24f, 0.28f));
    return s.ToMesh();
}

// Empty columns at x 2 and x 5 keep the three jars apart. Each lid begins at the layer where its
// jar ends: y 3 for the first two and y 2 for the small one. The variant recolours the first and
// the third jar.
VehicleMesh MicroPropModels::GoodsJars(std::int32_t variant)
{
    VehicleStamp s(7, 4, 3);
    const auto main = variant == 1 ? s.Color(0.80f, 0.36f, 0.24f) : s.Color(0.82f, 0.62f, 0.28f);
    const auto green = s.Color(0.56f, 0.68f, 0.40f);
    const auto lid = s.Color(0.70f, 0.70f, 0.66f);
    PropBox(s, 0, 0, 0, 2, 3, 2, main);
    PropBox(s, 0, 3, 0, 2, 1, 2, lid);
    PropBox(s, 3, 0, 1, 2, 3, 2, green);
    PropBox(s, 3, 3, 1, 2, 1, 2, lid);
    PropBox(s, 6, 0, 0, 1, 2, 2, main);
    PropBox(s, 6, 2, 0, 1, 1, 2, lid);
    return s.ToMesh();
}

// The neck is one cell wide and stands over a corner of the body, since a body two cells wide has
// no middle cell.
VehicleMesh MicroPropModels::Bottle()
{
    VehicleStamp s(2, 4, 2);
    const auto glass = s.Color(0.30f, 0.56f, 0.36f);
    PropBox(s, 0, 0, 0, 2, 2, 2, glass);
    PropBox(s, 0, 2, 0, 1, 2, 1, glass);
    return s.ToMesh();
}

// Silver cans and a low pack stand side by side with x 2 left empty; the variant changes just the
// pack's colour.
VehicleMesh MicroPropModels::Cans(std::int32_t variant)
{
    VehicleStamp s(5, 2, 3);
    const auto silver = s.Color(0.74f, 0.76f, 0.80f);
    const auto pack = variant == 1 ? s.Color(0.78f, 0.30f, 0.24f) : s.Color(0.30f, 0.52f, 0.76f);
    PropBox(s, 0, 0, 0, 2, 2, 2, silver);
    PropBox(s, 3, 0, 0, 2, 1, 3, pack);
    return s.ToMesh();
}

// Foam fills the top layer, then two diagonally opposite corner cells are emptied to make its
// outline irregular.
VehicleMesh MicroPropModels::PintGlass()
{
    VehicleStamp s(3, 4, 3);
    const auto beer = s.Color(0.88f, 0.62f, 0.16f);
    const auto foam = s.Color(0.96f, 0.94f, 0.86f);
    PropBox(s, 0, 0, 0, 3, 3, 3, beer);
    PropBox(s, 0, 3, 0, 3, 1, 3, foam);
    PropCell(s, 0, 3, 0, 0);
    PropCell(s, 2, 3, 2, 0);
    return s.ToMesh();
}

VehicleMesh MicroPropModels::BeerTaps()
{
    VehicleStamp s(8, 7, 3);
    const auto wood = s.Color(0.38f, 0.26f, 0.16f);
    const auto brass = s.Color(0.78f, 0.64f, 0.30f);
    const std::uint8_t handles[3] = {s.Color(0.70f, 0.22f, 0.18f), s.Color(0.20f, 0.40f, 0.62f),
                                     s.Color(0.24f, 0.50f, 0.30f)};
    // The x positions of the taps; paired by index with the handle colours, so the two arrays must
    // keep the same length as the loop.
    const std::int32_t columns[3] = {1, 4, 6};
    PropBox(s, 0, 0, 0, 8, 2, 3, wood);
    // Each tap is a brass column at y 2..4 on the counter, a spout cell one step forward at its
    // top, and a coloured handle at y 5..6.
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int32_t x = columns[i];
        PropBox(s, x, 2, 1, 1, 3, 1, brass);
        PropCell(s, x, 4, 0, brass);
        PropBox(s, x, 5, 1, 1, 2, 1, handles[i]);
    }
    return s.ToMesh();
}

// Face, ring and red cells share the layer z 0 and are painted from large to small. The ring is a
// solid 3x3 square until the red centre at x 3, y 4 replaces its middle; the other red cells mark
// the middle of each side of the 5x5 face.
VehicleMesh MicroPropModels::Dartboard()
{
    VehicleStamp s(7, 8, 2);
    const auto back = s.Color(0.16f, 0.16f, 0.18f);
    const auto face = s.Color(0.20f, 0.44f, 0.28f);
    const auto ring = s.Color(0.88f, 0.84f, 0.72f);
    const auto red = s.Color(0.72f, 0.20f, 0.18f);
    PropBox(s, 0, 0, 1, 7, 8, 1, back);
    PropBox(s, 1, 2, 0, 5, 5, 1, face);
    PropBox(s, 2, 3, 0, 3, 3, 1, ring);
    PropCell(s, 3, 4, 0, red);
    PropCell(s, 1, 4, 0, red);
    PropCell(s, 5, 4, 0, red);
    PropCell(s, 3, 2, 0, red);
    PropCell(s, 3, 6, 0, red);
    return s.ToMesh();
}

// Four legs at the combinations of x and z from 1 and 4 reach y 5, and the seat rests on them at y
// 6..7.
VehicleMesh MicroPropModels::BarStool()
{
    VehicleStamp s(6, 8, 6);
    const auto legs = s.Color(0.40f, 0.27f, 0.16f);
    const auto seat = s.Color(0.55f, 0.36f, 0.22f);
    for (const std::int32_t x : {1, 4})
        for (const std::int32_t z : {1, 4})
            PropBox(s, x, 0, z, 1, 6, 1, legs);
    PropBox(s, 1, 2, 1, 4, 1, 4, legs);
    // Empties the middle of the brace layer, leaving a ring one cell wide that joins the legs
    // without cutting into them.
    PropBox(s, 2, 2, 2, 2, 1, 2, 0);
    PropBox(s, 0, 6, 0, 6, 2, 6, seat);
    // CutPropCorners clears one layer per call; these boxes are two cells high and clear the
    // seat's corners through both of its layers.
    for (const std::int32_t x : {0, 5})
        for (const std::int32_t z : {0, 5})
            PropBox(s, x, 6, z, 1, 2, 1, 0);
    return s.ToMesh();
}

} // namespace Kestrelmoor::Client::Rendering
