#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Kestrelmoor::Client::Audio {

// One sample take read from a RIFF/WAVE file: 8- or 16-bit PCM, mono or stereo, mixed down to
// mono 16-bit at the file's own rate.
struct WavFile {
    std::vector<std::int16_t> Samples;
    int SampleRate = 0;

    // Raises Core::InvalidDataError for bytes that are not such a file. Chunk sizes that run past
    // the end (or are negative) end the walk rather than the parse.
    static WavFile Parse(std::span<const std::uint8_t> bytes);
};

} // namespace Kestrelmoor::Client::Audio
