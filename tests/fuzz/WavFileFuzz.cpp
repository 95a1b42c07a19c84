// libFuzzer target: WavFile::Parse on arbitrary file bytes, as the audio engine reads a sample
// file. A parse either refuses the bytes with a data error or returns samples that the bytes can
// hold at a positive rate (none when the data chunk is shorter than one frame).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "client/audio/WavFile.hpp"
#include "core/Errors.hpp"

using namespace Kestrelmoor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const Client::Audio::WavFile wav = Client::Audio::WavFile::Parse(std::span<const std::uint8_t>(data, size));
        if (wav.SampleRate <= 0 || wav.Samples.size() > size)
            std::abort();
    } catch (const Core::InvalidDataError&) {
    }
    return 0;
}
