#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "client/rendering/VehicleMesh.hpp"

namespace Kestrelmoor::Client::Rendering {

// The voxel-model builder: a box grid of one-byte palette indices whose entries carry a colour,
// an accent weight and an emissive weight, meshed greedily into a VehicleMesh centred on x and z
// with its bottom at y = 0. Builders fill boxes in order (later boxes overwrite, index 0 cuts).
class VehicleStamp {
public:
    struct PaletteEntry {
        float R = 0.0f;
        float G = 0.0f;
        float B = 0.0f;
        float Accent = 0.0f;
        float Emissive = 0.0f;
    };

    // All cells empty; the palette holds only the empty entry 0.
    VehicleStamp(std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ);

    std::int32_t SizeX() const { return m_sizeX; }
    std::int32_t SizeY() const { return m_sizeY; }
    std::int32_t SizeZ() const { return m_sizeZ; }

    // Each call appends a new entry, even for a colour already present, and returns its index.
    // More than 255 entries besides the empty one is a programming error (InvalidOperationError).
    std::uint8_t Color(float r, float g, float b);
    // White, taking the vehicle's accent colour in the shader.
    std::uint8_t Accent();
    std::uint8_t Emissive(float r, float g, float b);

    std::span<const PaletteEntry> Palette() const { return m_palette; }

    // Sets every cell of the inclusive box; an empty range on an axis fills nothing. The box must
    // lie inside the grid.
    void Fill(std::int32_t x0, std::int32_t y0, std::int32_t z0, std::int32_t x1, std::int32_t y1, std::int32_t z1,
              std::uint8_t index);
    // The cell's index; 0 outside the grid.
    std::uint8_t At(std::int32_t x, std::int32_t y, std::int32_t z) const;

    // The greedy mesh: faces only towards empty cells, quads merged over equal palette indices.
    VehicleMesh ToMesh() const;

    // Whether `length` entries of mask row `row` from column u all hold `index` (true for a
    // length of 0 or less).
    static bool RowMatches(std::span<const std::uint8_t> mask, std::uint8_t index, std::int32_t width, std::int32_t u,
                           std::int32_t row, std::int32_t length);

private:
    std::uint8_t Append(const PaletteEntry& entry);
    std::size_t IndexOf(std::int32_t x, std::int32_t y, std::int32_t z) const;
    // Appends one quad of face `face` at slice s covering (u, v) .. (u + w, v + h).
    void EmitQuad(VehicleMesh& mesh, int face, std::int32_t s, std::int32_t u, std::int32_t v, std::int32_t w,
                  std::int32_t h, std::uint8_t index) const;

    std::int32_t m_sizeX;
    std::int32_t m_sizeY;
    std::int32_t m_sizeZ;
    std::vector<std::uint8_t> m_cells;
    std::vector<PaletteEntry> m_palette;
};

} // namespace Kestrelmoor::Client::Rendering
