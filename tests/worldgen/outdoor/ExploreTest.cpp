/*
 * Prints counts and timings of a generated world for reading by eye; it has no expectations, so
 * its numbers cannot make it fail. The first three scans cover the same square of 131072 units per
 * side at different cell sizes.
 */
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include "worldgen/outdoor/OutdoorStack.hpp"
namespace Kestrelmoor::WorldGen::Outdoor {
TEST(Explore, Dump)
{
    auto t0 = std::chrono::steady_clock::now();
    // The clock is already running, so the first figure includes building the stack if no earlier
    // test asked for this seed.
    const auto& s = OutdoorStack::Shared(77);
    int cities = 0, towns = 0, rivers = 0, stations=0;
    for (int bz = -8; bz < 8; ++bz) for (int bx = -8; bx < 8; ++bx) { cities += s.Cities->GetCity(bx,bz).Exists; stations += !s.Cities->GetStations(bx,bz).empty(); }
    for (int tz = -16; tz < 16; ++tz) for (int tx = -16; tx < 16; ++tx) { towns += s.Cities->GetTown(tx,tz).Exists; rivers += s.Terrain->GetCell(tx,tz).Rivers != 0; }
    auto t1 = std::chrono::steady_clock::now();
    std::printf("cities %d stations %d towns %d rivercells %d  %lld ms\n", cities, stations, towns, rivers, (long long)std::chrono::duration_cast<std::chrono::milliseconds>(t1-t0).count());
    int kinds[8] = {};
    // The kind is used directly as an index, so its values have to stay below 8.
    for (int rz = -64; rz < 64; ++rz) for (int rx = -64; rx < 64; ++rx) kinds[(int)s.Regions->GetCell(rx,rz).Kind]++;
    for (int k = 0; k < 8; ++k) std::printf("kind %d: %d\n", k, kinds[k]);
    auto t2 = std::chrono::steady_clock::now();
    std::printf("regions %lld ms\n", (long long)std::chrono::duration_cast<std::chrono::milliseconds>(t2-t1).count());
    for (int tz = -4; tz < 4; ++tz) { for (int tx = -4; tx < 4; ++tx) { auto c = s.Terrain->GetCell(tx,tz); std::printf("%d/%d/%d ", (int)c.Kind, c.Rivers, c.Height);} std::printf("\n"); }
    long sum = 0; int found = 0;
    // Steps of 97 and 89 share no factor with 256, so the columns fall on varying positions inside
    // the zone cells.
    for (int z = -20000; z < 20000; z += 97) for (int x = -20000; x < 20000; x += 89) { RiverSample r; found += s.Rivers->TrySample(x,z,512,r); sum += s.Relief->Natural(x,z,found? r.Distance:512); sum += s.Terraces->RingTargetAt(x,z); sum += s.Terraces->TerraceAt(x>>8,z>>8); }
    auto t3 = std::chrono::steady_clock::now();
    std::printf("columns found %d sum %ld %lld ms\n", found, sum, (long long)std::chrono::duration_cast<std::chrono::milliseconds>(t3-t2).count());
}
}
