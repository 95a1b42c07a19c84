/*
 * Tests whether a voxel column lies inside one block of a building's massing. Both InsideOutline
 * overloads shift the footprint-local column into the volume's own rectangle and leave the shape
 * to OutlineTest. The storey overload takes its step from ProfileStep, undoes the twist and then
 * applies the taper, so OutlineTest needs no notion of storeys.
 */
#include "worldgen/structures/MassingVolume.hpp"

#include <algorithm>

#include "core/RecordText.hpp"
#include "worldgen/streets/StreetsGeometry.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

constexpr std::int64_t ModuleSize = 24;

} // namespace

MassingVolume::MassingVolume(std::uint8_t role, std::uint8_t outline, std::uint8_t chamfer, std::uint8_t modX0,
                             std::uint8_t modZ0, std::uint8_t modW, std::uint8_t modD, std::uint8_t storey0,
                             std::uint8_t storeyCount, const ModuleMask& mask, std::uint16_t material,
                             std::uint8_t taperX, std::uint8_t taperZ, std::uint8_t taperDiv, std::uint8_t twist,
                             std::uint8_t twistDiv)
    : Role(role),
      Outline(outline),
      Chamfer(chamfer),
      ModX0(modX0),
      ModZ0(modZ0),
      ModW(modW),
      ModD(modD),
      Storey0(storey0),
      StoreyCount(storeyCount),
      Mask(mask),
      Material(material),
      TaperX(taperX),
      TaperZ(taperZ),
      TaperDiv(taperDiv == 0 ? std::uint8_t{1} : taperDiv),
      Twist(twist),
      TwistDiv(twistDiv == 0 ? std::uint8_t{1} : twistDiv)
{
}

bool MassingVolume::OutlineTest(std::int64_t x, std::int64_t z, std::int64_t w, std::int64_t d) const
{
    if (Outline == OutlineRect)
        return true;
    if (Outline == OutlineChamfer || Outline == OutlineWideChamfer) {
        // A column is cut when its distances from two adjacent sides add up to less than f: with f
        // = 6, (0, 5) is out and (0, 6) stays. The wide form gives f = 21 for 72 x 96.
        const std::int64_t f = Outline == OutlineChamfer ? Chamfer : std::min(w, d) * 3 / 10;
        return !(x + z < f || (w - 1 - x) + z < f || x + (d - 1 - z) < f || (w - 1 - x) + (d - 1 - z) < f);
    }
    // Doubled coordinates keep the centre of an even-sided rectangle on an integer. The diameter
    // is the shorter side: in 72 x 72, column (0, 36) gives 5041 + 1 <= 5184 and is inside.
    const std::int64_t u = 2 * x - (w - 1), v = 2 * z - (d - 1), r = std::min(w, d);
    return u * u + v * v <= r * r;
}

bool MassingVolume::InsideOutline(std::int64_t x, std::int64_t z) const
{
    const std::int64_t lx = x - ModX0 * ModuleSize, lz = z - ModZ0 * ModuleSize;
    const std::int64_t w = ModW * ModuleSize, d = ModD * ModuleSize;
    if (lx < 0 || lz < 0 || lx >= w || lz >= d)
        return false;
    return OutlineTest(lx, lz, w, d);
}

std::int64_t MassingVolume::ProfileStep(std::int32_t storey) const
{
    // The inner max keeps the upper bound from falling below 0 for a volume without storeys, which
    // std::clamp does not allow.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(storey) - Storey0, 0, std::max(StoreyCount - 1, 0));
}

bool MassingVolume::InsideOutline(std::int64_t x, std::int64_t z, std::int32_t storey) const
{
    if (!HasProfile())
        return InsideOutline(x, z);
    std::int64_t lx = x - ModX0 * ModuleSize, lz = z - ModZ0 * ModuleSize;
    const std::int64_t w = ModW * ModuleSize, d = ModD * ModuleSize;
    // Checked before the rotation, so a twisted outline never reaches beyond the volume's
    // rectangle.
    if (lx < 0 || lz < 0 || lx >= w || lz >= d)
        return false;
    const std::int64_t r = ProfileStep(storey);
    if (Twist != 0) {
        const auto a = static_cast<std::int32_t>(r * Twist / TwistDiv);
        const std::int64_t c = Streets::StreetsGeometry::SinQ16(a + 64), s = Streets::StreetsGeometry::SinQ16(a);
        const std::int64_t b = w - 1, e = d - 1;
        // The column is turned back by the storey's angle instead of turning the outline; 32768
        // rounds the Q16 product before the shift.
        const std::int64_t px = (((2 * lx - b) * c + (2 * lz - e) * s + 32768) >> 16) + b;
        const std::int64_t pz = (((2 * lz - e) * c - (2 * lx - b) * s + 32768) >> 16) + e;
        if (px < 0 || pz < 0 || px > 2 * b || pz > 2 * e)
            return false;
        lx = px >> 1;
        lz = pz >> 1;
    }
    const std::int64_t ix = r * TaperX / TaperDiv, iz = r * TaperZ / TaperDiv;
    if (ix == 0 && iz == 0)
        return OutlineTest(lx, lz, w, d);
    // The inset applies to both sides: step 5 with TaperX 1 and TaperDiv 2 gives 2, so 72 columns
    // become 68.
    if (lx < ix || lx >= w - ix || lz < iz || lz >= d - iz)
        return false;
    return OutlineTest(lx - ix, lz - iz, w - 2 * ix, d - 2 * iz);
}

std::string MassingVolume::ToString() const
{
    return Core::RecordText("MassingVolume")
        .Field("Role", Role)
        .Field("Outline", Outline)
        .Field("Chamfer", Chamfer)
        .Field("ModX0", ModX0)
        .Field("ModZ0", ModZ0)
        .Field("ModW", ModW)
        .Field("ModD", ModD)
        .Field("Storey0", Storey0)
        .Field("StoreyCount", StoreyCount)
        .Field("Mask", Mask.ToString())
        .Field("Material", Material)
        .Field("TaperX", TaperX)
        .Field("TaperZ", TaperZ)
        .Field("TaperDiv", TaperDiv)
        .Field("Twist", Twist)
        .Field("TwistDiv", TwistDiv)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
