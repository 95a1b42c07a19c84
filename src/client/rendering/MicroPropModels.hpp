#pragma once

#include <cstdint>

#include "client/rendering/VehicleMesh.hpp"

namespace Kestrelmoor::Client::Rendering {

// The models of the small props that dress interiors: one voxel of a prop material is drawn as a
// model of eight cells to the voxel edge, its front at -z, centred on x and z with its bottom at
// y = 0 (in cells). Pure functions of (material, variant).
class MicroPropModels {
public:
    // The model of a prop material; a builder that does not know the variant takes its last
    // branch, and any other material gets the fallback cube.
    static VehicleMesh Build(std::uint16_t material, std::int32_t variant);
    // A 4 x 4 x 4 cube in the material's registry colour.
    static VehicleMesh Fallback(std::uint16_t material);

    static VehicleMesh Kettle();
    static VehicleMesh Toaster();
    static VehicleMesh Pan(std::int32_t variant);
    static VehicleMesh PlateStack();
    static VehicleMesh CutleryBlock();
    static VehicleMesh Mug(std::int32_t variant);
    static VehicleMesh FruitBowl();
    static VehicleMesh KitchenBin();
    static VehicleMesh Monitor();
    static VehicleMesh Keyboard();
    static VehicleMesh DeskPhone();
    static VehicleMesh Stapler();
    static VehicleMesh Papers(std::int32_t variant);
    static VehicleMesh DeskPlant();
    static VehicleMesh Whiteboard();
    static VehicleMesh Book(std::int32_t variant);
    static VehicleMesh ReadingLamp();
    static VehicleMesh Globe();
    static VehicleMesh Newspaper();
    static VehicleMesh Teacup();
    static VehicleMesh Teapot();
    static VehicleMesh MealPlate(std::int32_t variant);
    static VehicleMesh MenuStand();
    static VehicleMesh Napkins();
    static VehicleMesh Candle();
    static VehicleMesh Condiments();
    static VehicleMesh CakeStand();
    static VehicleMesh Tv();
    static VehicleMesh Remote();
    static VehicleMesh TableLamp();
    static VehicleMesh PhotoFrame(std::int32_t variant);
    static VehicleMesh Vase(std::int32_t variant);
    static VehicleMesh Clock();
    static VehicleMesh Toy(std::int32_t variant);
    static VehicleMesh Laundry();
    static VehicleMesh Towels();
    static VehicleMesh Toothbrushes();
    static VehicleMesh Shampoo();
    static VehicleMesh Basket();
    static VehicleMesh ProduceCrate(std::int32_t variant);
    static VehicleMesh PriceSign();
    static VehicleMesh HangerRail();
    static VehicleMesh ShoeBoxes(std::int32_t variant);
    static VehicleMesh GoodsJars(std::int32_t variant);
    static VehicleMesh Bottle();
    static VehicleMesh Cans(std::int32_t variant);
    static VehicleMesh PintGlass();
    static VehicleMesh BeerTaps();
    static VehicleMesh Dartboard();
    static VehicleMesh BarStool();
};

} // namespace Kestrelmoor::Client::Rendering
