/*
 * Checks the library of prop stamps, small boxes of material ids, against tables written out by
 * hand. The first test fixes the list order, sizes and materials, the second samples single cells
 * through a lookup by name. The third drives the builder with a recording callback to tie the
 * order of evaluation to the order of storage, which is what lets a flat cell index be read as x,
 * y, z. The last one makes sure that a cell payload of the wrong length never becomes a stamp.
 */
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/structures/PropLibrary.hpp"
#include "worldgen/structures/PropStamp.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

namespace M = Core::Voxels::MaterialIds;

// Scans the list from the front and returns the first match as a reference to the listed stamp.
// Names are not unique: "rug" occurs three times, and this lookup can only reach the red one at
// index 28.
const PropStamp& Named(const std::string& name)
{
    for (const auto& stamp : PropLibrary::All())
        if (stamp->Name == name)
            return *stamp;
    // An unknown name ends the test with an exception, so a misspelt table row cannot pass
    // unnoticed.
    throw std::runtime_error("no stamp " + name);
}

TEST(PropLibraryTest, StampsInBuildOrderWithTheirSizes)
{
    struct Row {
        const char* Name;
        std::int32_t X, Y, Z;
    };
    // The position in this table is part of the expectation: row i is compared with stamp i, so a
    // stamp inserted in the middle of the library shifts every row after it.
    const Row rows[] = {{"lamp", 1, 4, 1},
                        {"ceiling_light", 1, 1, 1},
                        {"table", 2, 2, 2},
                        {"chair", 1, 2, 1},
                        {"bed", 2, 2, 3},
                        {"sofa", 3, 2, 1},
                        {"shelf", 3, 4, 1},
                        {"counter", 3, 2, 1},
                        {"counter_till", 3, 3, 1},
                        {"plant_pot", 1, 3, 1},
                        {"crate", 2, 2, 2},
                        {"wardrobe", 3, 5, 1},
                        {"desk", 3, 2, 2},
                        {"fridge", 1, 4, 1},
                        {"toilet", 1, 2, 1},
                        {"bathtub", 3, 1, 2},
                        {"bookshelf_row", 10, 6, 1},
                        {"blackboard", 8, 5, 1},
                        {"desk_row", 11, 2, 2},
                        {"desk_monitor", 3, 3, 2},
                        {"filing_run", 4, 4, 1},
                        {"meeting_table", 4, 2, 2},
                        {"reception_desk", 4, 3, 2},
                        {"stove", 2, 2, 1},
                        {"sink", 2, 2, 1},
                        {"dining_set", 5, 2, 5},
                        {"coffee_table", 2, 1, 2},
                        {"wall_tv", 3, 3, 1},
                        {"rug", 4, 1, 4},
                        {"rug", 4, 1, 4},
                        {"rug", 4, 1, 4},
                        {"nightstand", 1, 3, 1},
                        {"display_table", 3, 2, 2},
                        {"pallet_stack", 2, 3, 2},
                        {"rack_row", 12, 10, 2},
                        {"desk_cluster", 3, 3, 4},
                        {"boardroom_table", 8, 2, 4},
                        {"double_bed", 3, 2, 4},
                        {"kitchen_island", 3, 2, 2},
                        {"sofa_leather", 4, 2, 1},
                        {"executive_desk", 4, 3, 2},
                        {"fountain_pool", 10, 2, 10},
                        {"planter_run", 6, 3, 2},
                        {"tree_planter", 3, 8, 3}};
    const auto all = PropLibrary::All();
    // This has to stop the test on a mismatch, because the loop runs to the library's size and
    // would read past the end of the rows if the library were longer.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->Name, rows[i].Name) << i;
        EXPECT_EQ(std::tie(all[i]->SizeX, all[i]->SizeY, all[i]->SizeZ), std::tie(rows[i].X, rows[i].Y, rows[i].Z))
            << rows[i].Name;
        // Id 0 marks an empty cell and passes without a lookup; any other id needs a registry
        // entry with a name.
        for (const std::uint16_t m : all[i]->Cells)
            EXPECT_TRUE(m == 0 || !Core::Voxels::MaterialRegistry::Get(m).Name.empty()) << rows[i].Name;
    }
    // The rugs sit between the wall television and the nightstand, red, blue, green.
    EXPECT_EQ(all[28], PropLibrary::RugRed());
    // The three rugs agree in name and size, so the table above cannot notice two of them swapped.
    // Only their material tells them apart.
    EXPECT_EQ(PropLibrary::RugRed()->At(0, 0, 0), M::RugRed);
    EXPECT_EQ(PropLibrary::RugBlue()->At(3, 0, 3), M::RugBlue);
    EXPECT_EQ(PropLibrary::RugGreen()->At(2, 0, 1), M::RugGreen);
    // The named accessors and the list must hand out the same stamp, not equal copies.
    EXPECT_EQ(PropLibrary::Lamp(), all[0]);
    EXPECT_EQ(PropLibrary::TreePlanter(), all[43]);
}

TEST(PropLibraryTest, CellsOfTheDrawnStamps)
{
    // A Material of 0 states that the cell must stay empty.
    struct Cell {
        const char* Stamp;
        std::int32_t X, Y, Z;
        std::uint16_t Material;
    };
    // Filled cells are often paired with an empty neighbour to pin down the shape: desk_cluster
    // has fabric at (0, 1, 0) and nothing at (1, 1, 0).
    const Cell cells[] = {
        {"bookshelf_row", 1, 1, 0, M::BookSpinesB},
        {"bookshelf_row", 6, 1, 0, M::BookSpinesB},
        {"bookshelf_row", 4, 1, 0, 0},
        {"bookshelf_row", 4, 3, 0, M::BookSpinesC},
        {"bookshelf_row", 0, 3, 0, M::FurnitureWood},
        {"bookshelf_row", 5, 2, 0, M::FurnitureWood},
        {"desk_row", 3, 0, 1, 0},
        {"desk_row", 7, 1, 0, 0},
        {"desk_row", 2, 1, 0, M::DeskTop},
        {"desk_row", 10, 0, 1, M::FurnitureWood},
        {"bed", 1, 1, 2, M::BedSheet},
        {"bed", 0, 0, 2, M::BedFrame},
        {"counter_till", 0, 2, 0, M::Till},
        {"counter_till", 1, 2, 0, 0},
        {"lamp", 0, 2, 0, M::LampPost},
        {"lamp", 0, 3, 0, M::LampLight},
        {"ceiling_light", 0, 0, 0, M::RoomLight},
        {"shelf", 2, 1, 0, M::ShelfStock},
        {"shelf", 2, 2, 0, M::FurnitureWood},
        {"blackboard", 3, 1, 0, 0},
        {"blackboard", 7, 1, 0, M::FurnitureWood},
        {"blackboard", 3, 2, 0, M::BoardSlate},
        {"desk_monitor", 1, 2, 0, M::MonitorScreen},
        {"desk_monitor", 0, 0, 1, 0},
        {"reception_desk", 3, 2, 0, M::ScreenDark},
        {"reception_desk", 0, 0, 1, 0},
        {"dining_set", 2, 0, 4, M::FurnitureFabric},
        {"dining_set", 2, 1, 4, 0},
        {"dining_set", 0, 0, 0, 0},
        {"dining_set", 3, 1, 3, M::FurnitureWood},
        {"rack_row", 5, 0, 0, M::RackSteel},
        {"rack_row", 1, 0, 0, M::ShelfStock},
        {"rack_row", 2, 0, 0, M::WoodDark},
        {"rack_row", 2, 2, 0, 0},
        {"desk_cluster", 0, 1, 0, M::FurnitureFabric},
        {"desk_cluster", 1, 1, 0, 0},
        {"desk_cluster", 1, 2, 2, M::MonitorScreen},
        {"boardroom_table", 1, 0, 0, M::SofaLeather},
        {"boardroom_table", 0, 0, 1, M::SofaLeather},
        {"boardroom_table", 0, 0, 2, 0},
        {"boardroom_table", 3, 1, 2, M::MarbleTop},
        {"double_bed", 1, 1, 0, M::CushionAccent},
        {"executive_desk", 2, 1, 1, M::SofaLeather},
        {"executive_desk", 2, 2, 1, 0},
        {"fountain_pool", 5, 0, 5, M::Water},
        {"fountain_pool", 5, 1, 5, 0},
        {"fountain_pool", 9, 1, 4, M::Stone},
        {"planter_run", 4, 2, 0, M::FlowerRed},
        {"planter_run", 4, 2, 1, 0},
        {"tree_planter", 1, 2, 1, M::WoodDark},
        {"tree_planter", 0, 2, 1, 0},
        {"tree_planter", 0, 5, 0, M::TreeLeaves},
        {"tree_planter", 0, 7, 0, 0},
        {"nightstand", 0, 2, 0, M::LampLight},
        {"display_table", 2, 1, 1, 0},
        {"display_table", 2, 1, 0, M::ProduceGoods},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(Named(c.Stamp).At(c.X, c.Y, c.Z), c.Material)
            << c.Stamp << " (" << c.X << ", " << c.Y << ", " << c.Z << ")";
    // x fastest, then z, then y: the bed's top layer starts at index 2 * 3.
    const PropStamp& bed = Named("bed");
    // With SizeX 2 and SizeZ 3 the index is x + 2 * (z + 3 * y). Index 5 is therefore (1, 0, 2),
    // the last cell of the bottom layer, and index 6 is (0, 1, 0).
    EXPECT_EQ(bed.Cells[5], M::BedFrame);
    EXPECT_EQ(bed.Cells[6], M::BedSheet);
}

TEST(PropLibraryTest, BuildEvaluatesLayerByLayerWithXInnermost)
{
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> order;
    const PropStamp stamp = PropLibrary::Build("probe", 2, 2, 3, [&](std::int32_t x, std::int32_t y, std::int32_t z) {
        order.emplace_back(x, y, z);
        // Within this 2 x 2 x 3 box the formula gives every cell a different value, so two swapped
        // cells would show up.
        return static_cast<std::uint16_t>(100 + x + 10 * y + 3 * z);
    });
    // One call per cell, 2 * 2 * 3 = 12, no repeats; the fixed indices below rely on it.
    ASSERT_EQ(order.size(), 12u);
    EXPECT_EQ(order[0], std::make_tuple(0, 0, 0));
    EXPECT_EQ(order[1], std::make_tuple(1, 0, 0));
    EXPECT_EQ(order[2], std::make_tuple(0, 0, 1));
    EXPECT_EQ(order[6], std::make_tuple(0, 1, 0));
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto [x, y, z] = order[i];
        // For example, call 5 is (1, 0, 2) and must have stored 100 + 1 + 0 + 6 = 107 in cell 5.
        EXPECT_EQ(stamp.Cells[i], 100 + x + 10 * y + 3 * z) << "evaluation order is storage order";
    }
    const PropStamp rug = PropLibrary::Rug(M::CarpetPlum);
    EXPECT_EQ(rug.Name, "rug");
    // Comparing whole vectors checks the count, 4 * 1 * 4 = 16, along with every value.
    EXPECT_EQ(rug.Cells, std::vector<std::uint16_t>(16, M::CarpetPlum));
}

TEST(PropLibraryTest, AStampWithTheWrongCellCountIsRejected)
{
    // The exception is caught by hand because its parameter name and message are checked too, not
    // just its type.
    try {
        PropStamp("box", 2, 2, 2, std::vector<std::uint16_t>(7, M::FurnitureWood));
        FAIL() << "seven cells for a 2 x 2 x 2 box were accepted";
    } catch (const Core::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "cells");
        // The sizes are joined by the multiplication sign U+00D7, not the letter x. Searching for
        // the sentence leaves room for other text around it.
        EXPECT_NE(std::string(e.what()).find("Prop 'box': cell payload must be 2\u00D72\u00D72."), std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
