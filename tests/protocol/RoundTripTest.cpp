/*
 * Sends random instances of each type in AllMessageTypes through packing and unpacking, and
 * demands an equal message and identical bytes on repacking. Randomizer and ClampToCaps are
 * visitors that a type's static Fields calls field by field, so a message needs code of its own
 * here only where fields depend on each other or are range-checked. A round fills the message,
 * narrows such positions, packs, unpacks, cuts clamped lists in the original and compares. Packing
 * comes before the cut so that over-long lists really reach the writer.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "protocol/MessageTypes.hpp"
#include "protocol/WireLimits.hpp"
#include "WireTestSupport.hpp"

namespace Kestrelmoor::Protocol::Messages {
namespace {

using namespace Protocol::Testing;

// Fills any message or record with random values through its field list: full-range numbers,
// text mixing one- to four-byte UTF-8 characters, lists of random length up to their cap.
class Randomizer {
public:
    explicit Randomizer(std::uint64_t seed) : m_rng(seed) {}

    template <typename T>
    void operator()(std::string_view, T& v)
    {
        Fill(v);
    }
    template <typename T, typename Limit>
    void operator()(std::string_view, std::vector<T>& list, const Limit& limit)
    {
        // Mostly short lists, now and then one at (or, for clamped lists, beyond) the cap.
        const std::int32_t roll = Below(8);
        const std::int32_t n =
            roll == 0 ? limit.Cap + (std::is_same_v<Limit, ClampedList> ? 3 : 0) : Below(std::min(limit.Cap, 12) + 1);
        list.resize(static_cast<std::size_t>(n));
        for (T& e : list)
            Fill(e);
    }

    template <typename T>
    void Fill(T& v)
    {
        // The bool case has to precede the integral one, since a 64-bit random number cast to bool
        // is nearly always true. A type without a branch, such as float, falls through to
        // T::Fields and does not compile.
        if constexpr (std::is_same_v<T, bool>)
            v = Below(2) == 1;
        else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
            v = static_cast<T>(m_rng());
        else if constexpr (std::is_same_v<T, std::string>)
            v = Text();
        else if constexpr (std::is_same_v<T, Core::Uuid>) {
            for (auto& b : v.Bytes)
                b = static_cast<std::uint8_t>(m_rng());
        } else if constexpr (std::is_same_v<T, Core::Worlds::ChunkCoord>)
            v = {static_cast<std::int32_t>(m_rng()), static_cast<std::int32_t>(m_rng()),
                 static_cast<std::int32_t>(m_rng())};
        else if constexpr (std::is_same_v<T, NpcMotionEntry>)
            FillEntry(v);
        else if constexpr (std::is_same_v<T, ChunkCorrectionMsg>)
            FillCorrection(v);
        else
            T::Fields(v, *this);
    }

    // Gives 0 to n - 1; n has to be positive, as zero would divide by zero.
    std::int32_t Below(std::int32_t n) { return static_cast<std::int32_t>(m_rng() % static_cast<std::uint64_t>(n)); }

    // A position that survives the 1/256-voxel range check.
    std::int64_t VoxelPosition() { return static_cast<std::int64_t>(m_rng()) % MaxVoxelMagnitude; }

private:
    std::string Text()
    {
        // Whole characters are joined, so the text is valid UTF-8, which the writer insists on.
        static constexpr const char* Pieces[] = {"a", "Z", " ", "\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x98\x80", "7"};
        std::string s;
        const std::int32_t n = Below(16);
        for (std::int32_t i = 0; i < n; ++i)
            s += Pieces[Below(static_cast<std::int32_t>(std::size(Pieces)))];
        return s;
    }

    void FillEntry(NpcMotionEntry& e)
    {
        e = {};
        e.NpcId = static_cast<std::int64_t>(m_rng());
        e.Moving = static_cast<std::uint8_t>(Below(3));
        e.Anim = static_cast<std::uint8_t>(m_rng());
        // Small start positions keep the path's running sum well away from the 64-bit limits,
        // where the reader would refuse it.
        e.X = Below(1 << 30) - (1 << 29);
        e.Y = Below(1 << 20);
        e.Z = Below(1 << 30) - (1 << 29);
        // A standing entry does not send StartTick, Aux, Flags or Points. They have to keep their
        // defaults, or the entry read back would differ.
        if (!e.IsMoving())
            return;
        e.StartTick = static_cast<std::int32_t>(m_rng());
        e.Aux = static_cast<std::uint16_t>(m_rng());
        e.Flags = static_cast<std::uint8_t>(m_rng());
        e.Points.resize(static_cast<std::size_t>(Below(20)));
        for (NpcPathStep& p : e.Points)
            p.Fields(p, *this);
    }

    void FillCorrection(ChunkCorrectionMsg& m)
    {
        Fill(m.Coord);
        m.Mode = static_cast<std::uint8_t>(Below(2));
        m.Deltas.clear();
        m.Full.clear();
        if (m.Mode == ChunkCorrectionMsg::DeltaMode) {
            m.Deltas.resize(static_cast<std::size_t>(Below(50)));
            for (VoxelDelta& d : m.Deltas)
                d = {static_cast<std::uint8_t>(Below(32)), static_cast<std::uint8_t>(Below(32)),
                     static_cast<std::uint8_t>(Below(32)), Material()};
        } else {
            // A full correction lists 32 x 32 x 32 = 32768 ids, matching the delta coordinates 0
            // to 31. Deltas stays empty in this mode, as Full does in the other.
            m.Full.resize(32768);
            for (std::uint16_t& id : m.Full)
                id = Material();
        }
    }

    // Any id inside the material table, used slot or not.
    std::uint16_t Material() { return static_cast<std::uint16_t>(Below(512)); }

    // Values are drawn from this one stream, so adding or reordering draws changes what a given
    // seed produces later.
    std::mt19937_64 m_rng;
};

// Positions in whole voxels that the reader range-checks.
void KeepInRange(INetMessage& message, Randomizer& random)
{
    // Has to run after Fill, which would overwrite these values. Without it a position could fall
    // outside the range and Unpacked would return null; another message with range-checked
    // positions needs its own branch.
    if (auto* welcome = dynamic_cast<WelcomeMsg*>(&message)) {
        welcome->SpawnX = random.VoxelPosition();
        welcome->SpawnY = random.VoxelPosition();
        welcome->SpawnZ = random.VoxelPosition();
    } else if (auto* teleport = dynamic_cast<ForceTeleportMsg*>(&message)) {
        teleport->X = random.VoxelPosition();
        teleport->Y = random.VoxelPosition();
        teleport->Z = random.VoxelPosition();
    }
}

template <typename T>
class RoundTripTest : public ::testing::Test {};

// Needs no body: it is used only inside decltype, to turn TypeList<A, B> into Types<A, B>.
template <typename... Ts>
::testing::Types<Ts...> AsTestTypes(TypeList<Ts...>);
using AllMessages = decltype(AsTestTypes(AllMessageTypes{}));
TYPED_TEST_SUITE(RoundTripTest, AllMessages);

// Cuts clamped lists to their caps, as a reader sees them.
struct ClampToCaps {
    template <typename T>
    void operator()(std::string_view, T&)
    {}
    template <typename T, typename Limit>
    void operator()(std::string_view, std::vector<T>& list, const Limit& limit)
    {
        if constexpr (std::is_same_v<Limit, ClampedList>)
            if (list.size() > static_cast<std::size_t>(limit.Cap))
                list.resize(static_cast<std::size_t>(limit.Cap));
    }
};

TYPED_TEST(RoundTripTest, RandomMessagesReadBackEqual)
{
    // The seed is fixed for each message type, so a failing round can be repeated.
    Randomizer random(static_cast<std::uint64_t>(TypeParam::StaticId) * 7919);
    const int rounds = std::is_same_v<TypeParam, ChunkCorrectionMsg> ? 20 : 200;
    for (int i = 0; i < rounds; ++i) {
        TypeParam message;
        random.Fill(message);
        KeepInRange(message, random);
        const Bytes payload = Packed(message);
        const auto read = Unpacked(payload);
        ASSERT_NE(read, nullptr) << message.ToString();
        const auto* typed = dynamic_cast<const TypeParam*>(read.get());
        ASSERT_NE(typed, nullptr);
        if constexpr (!std::is_same_v<TypeParam, ChunkCorrectionMsg>) {
            ClampToCaps clamp;
            TypeParam::Fields(message, clamp);
        }
        ASSERT_EQ(*typed, message) << message.ToString();
        // The list read back is already cut, so equal bytes show that the surplus entries never
        // went onto the wire: the writer itself clamps.
        EXPECT_EQ(Packed(*typed), payload);
    }
}

} // namespace
} // namespace Kestrelmoor::Protocol::Messages
