/*
 * Writes and reads one NPC motion record by hand, since its tail depends on the Moving byte. Write
 * and Read must keep the same field order and widths, and both branch on IsMoving after the fixed
 * standing part.
 */
#include "protocol/Messages/NpcMotionEntry.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "protocol/WireFields.hpp"
#include "protocol/WireGuard.hpp"

namespace Kestrelmoor::Protocol::Messages {

void NpcMotionEntry::Write(NetDataWriter& writer) const
{
    writer.Put(NpcId);
    writer.Put(Moving);
    writer.Put(Anim);
    writer.Put(X);
    writer.Put(Y);
    writer.Put(Z);
    // Moving is already written as it stands, so the reader takes the same branch; a value of 2
    // counts as standing on both sides.
    if (!IsMoving())
        return;
    writer.Put(StartTick);
    writer.Put(Aux);
    writer.Put(Flags);
    // Must precede the narrowing cast, which would turn 65537 points into a count of 1.
    WireGuard::CheckWriteCount(Points.size(), MaxPoints, "NpcMotion points");
    writer.Put(static_cast<std::uint16_t>(Points.size()));
    for (const NpcPathStep& step : Points)
        Wire::WriteValue(writer, step);
}

void NpcMotionEntry::Read(NetDataReader& reader)
{
    NpcId = reader.GetLong();
    Moving = reader.GetByte();
    Anim = reader.GetByte();
    X = reader.GetLong();
    Y = reader.GetLong();
    Z = reader.GetLong();
    // Clears what an earlier read into the same object may have left behind.
    StartTick = 0;
    Aux = 0;
    Flags = 0;
    Points.clear();
    if (!IsMoving())
        return;
    StartTick = reader.GetInt();
    Aux = reader.GetUShort();
    Flags = reader.GetByte();
    const std::int32_t count = reader.GetUShort();
    // Checked before the reserve, so a bad count can't size the allocation.
    WireGuard::CheckReadCount(count, MaxPoints, NpcPathStep::WireSize, reader);
    Points.reserve(static_cast<std::size_t>(count));
    // The receiver turns the steps into absolute points by running sums; refuse a path whose
    // sums would overflow instead of letting the receiver's arithmetic do so.
    std::int64_t x = X;
    std::int64_t y = Y;
    std::int64_t z = Z;
    for (std::int32_t i = 0; i < count; ++i) {
        NpcPathStep& step = Points.emplace_back();
        Wire::ReadValue(reader, step);
        // With X at 2^63 - 10, a first DX of 20 fails at point 0.
        if (__builtin_add_overflow(x, step.DX, &x) || __builtin_add_overflow(y, step.DY, &y) ||
            __builtin_add_overflow(z, step.DZ, &z))
            throw Core::InvalidDataError(
                fmt::format("NpcMotion path of NPC {} leaves the position range at point {}.", NpcId, i));
    }
}

std::string NpcMotionEntry::ToString() const
{
    return Wire::RecordToString(*this);
}

} // namespace Kestrelmoor::Protocol::Messages
