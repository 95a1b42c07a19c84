/*
 * Checks that a rail route's profile is the same whichever thread or call builds it, and that the
 * profile trace reports one chosen route. The first two tests compose two worlds from one seed,
 * take the first as the reference and make the second build its profiles from several threads or
 * from one call for the deepest route. A newly composed world matters because a network stores the
 * profiles it has built. Profiles are compared as text, and the trace test compares blocks
 * collected by a sink with golden values.
 */
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/Determinism/Checksum.hpp"
#include "fixtures/ConcurrentAsk.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

// Worlds composed from this one seed must list the same routes in the same order, because the
// tests pair them by index.
constexpr std::uint64_t ProfileRaceSeed = 77;
// The spawn city and its neighbours: 6 x 6 blocks.
constexpr std::int64_t ProfileRaceMin = -24576;
// Counted with both ends the square is 49152 wide, so each of its six blocks per side is 8192.
constexpr std::int64_t ProfileRaceMax = 24575;

// Flattens a profile to text so that profiles of different worlds compare by value and a failure
// prints the numbers. The brackets keep leg boundaries apart: [1,2] [3] is not [1] [2,3].
std::string ProfileText(const RouteProfile& p)
{
    std::string text = fmt::format("{} {} {}:", p.LevelF(), p.LevelS(), p.Max());
    for (const auto& leg : p.Levels())
        text += fmt::format(" [{}]", fmt::join(leg, ","));
    return text;
}

// Object is the address of the full profile and serves for identity only; it is not dereferenced.
// Text holds the full and the base profile.
struct ProfileAnswer {
    const void* Object = nullptr;
    std::string Text;

    friend bool operator==(const ProfileAnswer&, const ProfileAnswer&) = default;
};

// How many earlier partners deep the route's chain runs.
std::int32_t ChainDepth(const RailNetworkGen& net, const RouteGeom& g, std::map<RouteOrder, std::int32_t>& memo)
{
    // The memo measures a shared partner once. It also keeps the search for the deepest route
    // cheap, as that asks for the current best again at each step.
    if (const auto it = memo.find(g.Order); it != memo.end())
        return it->second;
    // A route without earlier partners has depth 0, and one whose deepest partner has depth 2 gets
    // 3. The recursion ends because a partner's Order is below the route's own, which the second
    // test checks.
    std::int32_t depth = 0;
    for (const RouteGeomPtr& p : *net.EarlierCrossingPartners(g))
        depth = std::max(depth, 1 + ChainDepth(net, *p, memo));
    memo[g.Order] = depth;
    return depth;
}

TEST(RailProfileThreadsTest, EightThreadsInShuffledOrdersBuildTheProfilesOneThreadBuilds)
{
    const auto reference = Generation::StandardWorld::Compose(ProfileRaceSeed);
    const RailNetworkGen& one = *reference.RailNetwork;
    const std::vector<RouteGeomPtr> routes =
        one.RoutesIntersecting(ProfileRaceMin, ProfileRaceMin, ProfileRaceMax, ProfileRaceMax);
    ASSERT_GT(routes.size(), 4u);
    std::map<RouteOrder, std::int32_t> depths;
    std::int32_t deepest = 0;
    for (const RouteGeomPtr& g : routes)
        deepest = std::max(deepest, ChainDepth(one, *g, depths));
    EXPECT_GE(deepest, 3) << "a chain of three earlier partners is among the routes";
    std::vector<std::string> alone;
    for (const RouteGeomPtr& g : routes)
        alone.push_back(ProfileText(*one.ProfileFor(*g)) + " / " + ProfileText(*one.BaseProfileFor(*g)));

    // Nothing has asked this network for a profile yet, so the threads do the building; the first
    // network would hand back what the loop above made it store.
    const auto fresh = Generation::StandardWorld::Compose(ProfileRaceSeed);
    const RailNetworkGen& net = *fresh.RailNetwork;
    const std::vector<RouteGeomPtr> same =
        net.RoutesIntersecting(ProfileRaceMin, ProfileRaceMin, ProfileRaceMax, ProfileRaceMax);
    ASSERT_EQ(same.size(), routes.size());
    // Answers are read back by route index, so the order in which the threads took the routes does
    // not matter to the comparison.
    const auto answers = TestFixtures::AskSplitAcrossThreads<ProfileAnswer>(routes.size(), 8, 49, [&](std::size_t k) {
        const RouteGeom& g = *same[k];
        const auto full = net.ProfileFor(g);
        return ProfileAnswer{full.get(), ProfileText(*full) + " / " + ProfileText(*net.BaseProfileFor(g))};
    });
    for (std::size_t k = 0; k < routes.size(); ++k) {
        ASSERT_EQ(same[k]->Order, routes[k]->Order);
        EXPECT_EQ(answers[k].Text, alone[k]) << routes[k]->Order.ToString();
        // Two threads that each built the profile would agree in text but could hold different
        // objects, so the address is compared as well.
        EXPECT_EQ(answers[k].Object, net.ProfileFor(*same[k]).get()) << "the stored profile is handed out";
    }
}

TEST(RailProfileThreadsTest, ARouteAtTheEndOfAChainBuildsItsPartnersEarliestFirst)
{
    const auto reference = Generation::StandardWorld::Compose(ProfileRaceSeed);
    const RailNetworkGen& one = *reference.RailNetwork;
    const std::vector<RouteGeomPtr> routes =
        one.RoutesIntersecting(ProfileRaceMin, ProfileRaceMin, ProfileRaceMax, ProfileRaceMax);
    std::map<RouteOrder, std::int32_t> depths;
    std::size_t top = 0;
    // The strict comparison keeps the first of equally deep routes.
    for (std::size_t k = 0; k < routes.size(); ++k)
        if (ChainDepth(one, *routes[k], depths) > ChainDepth(one, *routes[top], depths))
            top = k;
    ASSERT_GE(depths[routes[top]->Order], 3);
    // Built from one call on a fresh network, every route of the chain is stored and equals the
    // profile built after its partners by hand.
    const auto fresh = Generation::StandardWorld::Compose(ProfileRaceSeed);
    const RailNetworkGen& net = *fresh.RailNetwork;
    const std::vector<RouteGeomPtr> same =
        net.RoutesIntersecting(ProfileRaceMin, ProfileRaceMin, ProfileRaceMax, ProfileRaceMax);
    // Proves that partners are still unbuilt, so the single call on the next line has to build
    // them too.
    EXPECT_NE(net.FirstUncachedEarlierPartner(*same[top]), nullptr);
    const std::string built = ProfileText(*net.ProfileFor(*same[top]));
    EXPECT_EQ(net.FirstUncachedEarlierPartner(*same[top]), nullptr);
    // This worklist grows while it is walked, hence the index: push_back may reallocate and
    // invalidate iterators. A partner shared by two routes is entered twice, which only repeats
    // its checks.
    std::vector<RouteGeomPtr> chain{same[top]};
    for (std::size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(net.FirstUncachedEarlierPartner(*chain[i]), nullptr) << chain[i]->Order.ToString();
        for (const RouteGeomPtr& p : *net.EarlierCrossingPartners(*chain[i])) {
            EXPECT_LT(p->Order, chain[i]->Order);
            chain.push_back(p);
        }
    }
    // Depth 3 means the route itself and at least three partners, so four entries.
    EXPECT_GE(chain.size(), 4u);
    EXPECT_EQ(built, ProfileText(*one.ProfileFor(*routes[top])));
}

// The trace of one route's builds on a fresh world, through the sink.
// The geometry is a city edge (dir 2 or 4) or a cross-country line (5 or 6) of (x, z).
RouteGeomPtr TracedGeom(const RailNetworkGen& net, std::int64_t x, std::int64_t z, std::int32_t dir)
{
    return dir >= 5 ? net.CrossCountryGeomFor(x, z, dir == 5) : net.EdgeGeomFor(x, z, dir == 2);
}

// The trace of one route's builds on a fresh world, through the sink; the builds include the
// route's base profile when an earlier route crossing it needs that.
std::vector<std::string> TraceOf(std::optional<std::string> traced, std::int64_t x, std::int64_t z, std::int32_t dir)
{
    const auto world = Generation::StandardWorld::Compose(ProfileRaceSeed);
    std::vector<std::string> blocks;
    // The sink must be set before ProfileFor, since blocks are emitted while the profile is being
    // built.
    world.RailNetwork->SetProfileTrace(std::move(traced), [&blocks](const std::string& b) { blocks.push_back(b); });
    (void)world.RailNetwork->ProfileFor(*TracedGeom(*world.RailNetwork, x, z, dir));
    return blocks;
}

TEST(RailProfileTraceTest, TheTracedRouteMatchesItsGoldenTraceAndNoOtherRoutePrints)
{
    // Attempts is the expected number of blocks, Header the first line of the first block, and
    // Digest the checksum of all blocks joined in order, so a change in text or sequence shows up.
    struct Golden {
        std::int64_t X;
        std::int64_t Z;
        std::int32_t Dir;
        std::string Order;
        std::size_t Attempts;
        std::string Header;
        std::uint64_t Digest;
    };
    const Golden goldens[] = {
        // Its base profile for an earlier route crossing it, then its full profile.
        {0, 0, 2, "0,0,2", 2,
         "[profile-debug] order=(0,0,2) outer=0 adjF=0 adjS=0 hubF=28 hubS=49 y[fAt=2]=28 y[sAt=320]=49 runGroups=9",
         0x2acd44a5e9a8622cull},
        // The base profile, then three attempts of the full one as its stops' levels are corrected.
        {0, 0, 5, "0,0,5", 4,
         "[profile-debug] order=(0,0,5) outer=0 adjF=0 adjS=0 hubF=28 hubS=21 y[fAt=2]=28 y[sAt=3898]=21 "
         "runGroups=101",
         0x1575ebb931f62ed7ull},
    };
    for (const Golden& g : goldens) {
        const std::vector<std::string> blocks = TraceOf(g.Order, g.X, g.Z, g.Dir);
        std::string all;
        for (const std::string& b : blocks)
            all += b;
        const auto digest =
            Core::Determinism::Checksum::Hash(std::span(reinterpret_cast<const std::uint8_t*>(all.data()), all.size()));
        // Stops here because front() on an empty vector is undefined.
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks.size(), g.Attempts) << g.Order;
        EXPECT_EQ(blocks.front().substr(0, blocks.front().find('\n')), g.Header);
        EXPECT_EQ(digest, g.Digest) << fmt::format("{:016x}", digest);
        for (const std::string& b : blocks) {
            const auto lines = std::count(b.begin(), b.end(), '\n');
            EXPECT_LE(lines, 34);
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test.
            EXPECT_EQ(b.rfind("[profile-debug] order=(" + g.Order + ") outer=", 0), 0u);
        }
    }
    EXPECT_TRUE(TraceOf(std::nullopt, 0, 0, 2).empty());
    EXPECT_TRUE(TraceOf("0,0,3", 0, 0, 2).empty()) << "another route's key";
    EXPECT_TRUE(TraceOf(" 0,0,2", 0, 0, 2).empty()) << "compared as it stands";
    // Capture begins before the world is composed, so output from composing it would fail the test
    // too.
    testing::internal::CaptureStdout();
    const auto world = Generation::StandardWorld::Compose(ProfileRaceSeed);
    (void)world.RailNetwork->ProfileFor(*world.RailNetwork->EdgeGeomFor(0, 0, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no trace without a traced route";
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
