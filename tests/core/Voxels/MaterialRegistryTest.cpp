/*
 * Checks the material table against a reference text file and pins its ids, flags, alpha values
 * and text forms. The static queries read one shared table, in which unused slots hold a default
 * Material with id 0. Out-of-range ids, from 512 up, make Get, IsSolid and IsMicroProp throw
 * IndexError, while IsRegistered answers false. The registration test fills a table of its own,
 * separate from the static queries.
 */
#include "core/Voxels/MaterialRegistry.hpp"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/FixturePaths.hpp"

namespace Kestrelmoor::Core::Voxels {
namespace {

struct Row {
    std::uint16_t id;
    std::string name;
    std::uint32_t rgba;
    std::string flags;
};

std::vector<Row> LoadFixture()
{
    std::ifstream in(Kestrelmoor::TestFixtures::FixturePath("materials.txt"));
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream ss(line);
        std::string id, name, rgba, flags;
        // Splitting on the bar keeps the flags field whole, since that text can hold commas, as in
        // Transparent, Liquid.
        std::getline(ss, id, '|');
        std::getline(ss, name, '|');
        std::getline(ss, rgba, '|');
        std::getline(ss, flags, '|');
        // A colour with a high first byte exceeds the range of a 32-bit int, so it goes through
        // stoul, in base 16. A field that does not start with a number makes the conversion throw.
        rows.push_back({static_cast<std::uint16_t>(std::stoi(id)), name,
                        static_cast<std::uint32_t>(std::stoul(rgba, nullptr, 16)), flags});
    }
    return rows;
}

TEST(MaterialRegistryTest, WholeTableMatchesReference)
{
    const auto rows = LoadFixture();
    // A file that cannot be opened gives no rows, and the test stops here instead of comparing
    // nothing.
    ASSERT_EQ(rows.size(), 189u);
    std::set<std::uint16_t> registered;
    for (const Row& row : rows) {
        const Material& m = MaterialRegistry::Get(row.id);
        EXPECT_EQ(m.Id, row.id);
        EXPECT_EQ(m.Name, row.name);
        EXPECT_EQ(m.Rgba, row.rgba) << row.name;
        EXPECT_EQ(ToString(m.Flags), row.flags) << row.name;
        registered.insert(row.id);
    }
    // Slots without a row in the file must still hold the default Material, so an extra
    // registration with its own id fails here.
    for (std::uint16_t id = 0; id < MaterialRegistry::SlotCount; ++id) {
        if (!registered.contains(id)) {
            EXPECT_EQ(MaterialRegistry::Get(id), Material{}) << id;
        }
    }
}

TEST(MaterialRegistryTest, SolidAndMicroPropQueries)
{
    EXPECT_FALSE(MaterialRegistry::IsSolid(0));
    EXPECT_FALSE(MaterialRegistry::IsMicroProp(0));
    EXPECT_FALSE(MaterialRegistry::IsSolid(MaterialIds::Water));
    EXPECT_TRUE(MaterialRegistry::IsSolid(MaterialIds::Glass));
    EXPECT_FALSE(MaterialRegistry::IsSolid(MaterialIds::DoorWood));
    EXPECT_TRUE(MaterialRegistry::IsMicroProp(MaterialIds::MicroKettle));
    EXPECT_FALSE(MaterialRegistry::IsMicroProp(MaterialIds::MarbleTop));
    // Both ids are in range but unregistered, so the queries answer false and do not throw.
    for (std::uint16_t id : {21, 300}) {
        EXPECT_FALSE(MaterialRegistry::IsSolid(id));
        EXPECT_FALSE(MaterialRegistry::IsMicroProp(id));
    }
    for (std::uint16_t id = 192; id <= 241; ++id)
        EXPECT_TRUE(MaterialRegistry::IsMicroProp(id)) << id;
    EXPECT_THROW(MaterialRegistry::IsSolid(512), IndexError);
    EXPECT_THROW(MaterialRegistry::IsMicroProp(0xFFFF), IndexError);
    EXPECT_THROW(MaterialRegistry::Get(512), IndexError);
}

TEST(MaterialRegistryTest, RegisteredIds)
{
    for (std::uint16_t id : {std::uint16_t{0}, MaterialIds::Stone, MaterialIds::MarbleTop, std::uint16_t{241}})
        EXPECT_TRUE(MaterialRegistry::IsRegistered(id)) << id;
    // Unlike the other queries, IsRegistered takes out-of-range ids without throwing.
    for (std::uint16_t id : {21, 300, 511, 512, 0xFFFF})
        EXPECT_FALSE(MaterialRegistry::IsRegistered(static_cast<std::uint16_t>(id))) << id;
}

TEST(MaterialRegistryTest, NamedConstantsAndAlpha)
{
    // Chunk blobs store voxels as these numbers, so a changed value would give saved voxels
    // another material.
    EXPECT_EQ(MaterialIds::Water, 5);
    EXPECT_EQ(MaterialIds::StairStone, 80);
    EXPECT_EQ(MaterialIds::TileCheckerA, 83);
    EXPECT_EQ(MaterialIds::MicroBarStool, 241);
    EXPECT_EQ(MaterialIds::PlaqueBrass, 249);
    for (std::uint16_t id = 1; id < MaterialRegistry::SlotCount; ++id) {
        const Material& m = MaterialRegistry::Get(id);
        // An unused slot reads back as id 0 and has no alpha to check.
        if (m.Id == 0)
            continue;
        // Alpha is the lowest byte, so 0x4A4A55FF has 0xFF.
        const std::uint32_t alpha = m.Rgba & 0xFF;
        if (id == MaterialIds::Water)
            EXPECT_EQ(alpha, 0xC0u);
        else if (id == MaterialIds::Glass || id == MaterialIds::VehicleGlass)
            EXPECT_EQ(alpha, 0x80u);
        else
            EXPECT_EQ(alpha, 0xFFu) << m.Name;
    }
}

TEST(MaterialRegistryTest, TextForm)
{
    // The colour prints in decimal: 1338243008 is 0x4FC3F7C0, which ends in the water alpha 0xC0.
    EXPECT_EQ(MaterialRegistry::Get(5).ToString(),
              "Material { Id = 5, Name = water, Rgba = 1338243008, Flags = Transparent, Liquid }");
    EXPECT_EQ(MaterialRegistry::Get(15).ToString(),
              "Material { Id = 15, Name = crop, Rgba = 3117441791, Flags = None }");
    EXPECT_EQ(MaterialRegistry::Get(21).ToString(), "Material { Id = 0, Name = , Rgba = 0, Flags = None }");
}

TEST(MaterialRegistryTest, RegisterRejectsDuplicatesButNotAir)
{
    MaterialRegistry table;
    EXPECT_EQ(table.Register(7, "asphalt", 0x4A4A55FF, MaterialFlags::Solid), 7);
    // The exception is caught by hand because its message is checked as well as its type.
    try {
        table.Register(7, "other", 0, MaterialFlags::None);
        FAIL() << "duplicate accepted";
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Material id 7 already registered as 'asphalt'.");
    }
    EXPECT_NO_THROW(table.Register(0, "air", 0, MaterialFlags::None));
    EXPECT_NO_THROW(table.Register(0, "air", 0, MaterialFlags::None));
    EXPECT_THROW(table.Register(512, "x", 0, MaterialFlags::None), IndexError);
}

} // namespace
} // namespace Kestrelmoor::Core::Voxels
