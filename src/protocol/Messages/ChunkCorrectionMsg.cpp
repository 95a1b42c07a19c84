/*
 * Writes, reads and checks a chunk correction whose body changes with its mode: the coordinate and
 * the mode byte come first, then either a counted list of voxel deltas or a fixed run of 32768
 * material ids, which needs no count. Read checks positions and materials as they arrive, and
 * Validate applies the same checks to a message built in memory. Write checks the mode and the
 * size of the list, not the voxels in it.
 */
#include "protocol/Messages/ChunkCorrectionMsg.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/RecordText.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "protocol/NetDataExtensions.hpp"
#include "protocol/WireFields.hpp"
#include "protocol/WireGuard.hpp"

namespace Kestrelmoor::Protocol::Messages {

namespace {

// The receiver writes these ids into its chunk, where renderers and physics index the material
// table by them. Every id below the table's size is readable (an unused slot reads as the default
// material); only larger ids would index past the table.
void CheckMaterial(std::uint16_t id)
{
    if (id >= Core::Voxels::MaterialRegistry::SlotCount)
        throw Core::InvalidDataError(fmt::format("Material id {} outside the material table.", id));
}

void CheckDelta(const VoxelDelta& delta)
{
    // A chunk has 32 voxels along each axis, so 31 is the last valid position: (31,0,31) passes
    // and (32,0,0) fails.
    if (delta.X >= 32 || delta.Y >= 32 || delta.Z >= 32)
        throw Core::InvalidDataError(
            fmt::format("Voxel delta position ({},{},{}) outside chunk.", delta.X, delta.Y, delta.Z));
    CheckMaterial(delta.Material);
}

std::string FullSizeMessage(std::size_t size)
{
    return fmt::format("Full payload must be exactly {} voxels, got {}.", ChunkCorrectionMsg::FullVoxelCount, size);
}

std::string UnknownModeMessage(std::uint8_t mode)
{
    return fmt::format("Unknown correction mode {}.", mode);
}

} // namespace

void ChunkCorrectionMsg::Validate() const
{
    if (Mode == DeltaMode) {
        for (const VoxelDelta& delta : Deltas)
            CheckDelta(delta);
    } else if (Mode == FullMode) {
        if (Full.size() != static_cast<std::size_t>(FullVoxelCount))
            throw Core::InvalidDataError(FullSizeMessage(Full.size()));
        for (std::uint16_t id : Full)
            CheckMaterial(id);
    } else {
        throw Core::InvalidDataError(UnknownModeMessage(Mode));
    }
}

void ChunkCorrectionMsg::Write(NetDataWriter& writer) const
{
    PutChunkCoord(writer, Coord);
    writer.Put(Mode);
    if (Mode == DeltaMode) {
        // The count goes out as 16 bits; the cap of 32768 is below 65535, so the cast after this
        // check loses nothing.
        WireGuard::CheckWriteCount(Deltas.size(), MaxDeltas, "ChunkCorrection deltas");
        writer.Put(static_cast<std::uint16_t>(Deltas.size()));
        for (const VoxelDelta& delta : Deltas)
            Wire::WriteValue(writer, delta);
    } else if (Mode == FullMode) {
        if (Full.size() != static_cast<std::size_t>(FullVoxelCount))
            throw Core::InvalidOperationError(FullSizeMessage(Full.size()));
        for (std::uint16_t id : Full)
            writer.Put(id);
    } else {
        throw Core::InvalidOperationError(UnknownModeMessage(Mode));
    }
}

void ChunkCorrectionMsg::Read(NetDataReader& reader)
{
    Coord = GetChunkCoord(reader);
    Mode = reader.GetByte();
    // Both lists are emptied before the mode picks one, so an object that is read into again keeps
    // nothing from its earlier body.
    Deltas.clear();
    Full.clear();
    if (Mode == DeltaMode) {
        const std::int32_t count = reader.GetUShort();
        // Checked before the reserve, so a refused count allocates nothing.
        WireGuard::CheckReadCount(count, MaxDeltas, VoxelDelta::WireSize, reader);
        Deltas.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            VoxelDelta& delta = Deltas.emplace_back();
            Wire::ReadValue(reader, delta);
            CheckDelta(delta);
        }
    } else if (Mode == FullMode) {
        // Count and cap are the same constant here; the ids need 32768 x 2 = 65536 bytes from the
        // reader.
        WireGuard::CheckReadCount(FullVoxelCount, FullVoxelCount, 2, reader);
        Full.resize(static_cast<std::size_t>(FullVoxelCount));
        for (std::uint16_t& id : Full) {
            id = reader.GetUShort();
            CheckMaterial(id);
        }
    } else {
        throw Core::InvalidDataError(UnknownModeMessage(Mode));
    }
}

std::string ChunkCorrectionMsg::ToString() const
{
    Core::RecordText text(TypeName);
    Wire::FieldText visit{text};
    Fields(*this, visit);
    return text.Str();
}

} // namespace Kestrelmoor::Protocol::Messages
