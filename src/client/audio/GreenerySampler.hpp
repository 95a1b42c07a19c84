#pragma once

#include <cstdint>
#include <limits>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::World {
class IChunkSource;
}

namespace Kestrelmoor::Client::Audio {

// How leafy the surroundings of the listener are (0 .. 1), for the nature bed: a ring of voxel
// reads around the listener at most every 0.7 s, only from chunks already resident, eased toward
// each new reading.
class GreenerySampler {
public:
    static constexpr double SampleInterval = 0.7;
    static constexpr int Directions = 12;
    static constexpr int SampleCount = 72;

    void Update(World::IChunkSource& chunks, const glm::vec3& position, double time);
    // Whether the voxel holds one of the leaf materials; false where its chunk is not resident.
    static bool IsLeafAt(World::IChunkSource& chunks, std::int64_t x, std::int64_t y, std::int64_t z);

    double NextSampleTime = std::numeric_limits<double>::lowest();
    float Fraction = 0.0f;
};

} // namespace Kestrelmoor::Client::Audio
