/*
 * Reads a WAV image in two stages: a walk over the chunks gathers the format fields and the sample
 * bytes, then each frame is averaged into one mono sample. The fields are judged together after
 * the walk, so fmt and data may come in either order, and a repeated chunk replaces the earlier
 * one. The data view borrows the caller's bytes, while the result owns its samples.
 */
#include "client/audio/WavFile.hpp"

#include <cstring>
#include <string>

#include "core/Errors.hpp"
#include "core/LittleEndian.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

// Does no bounds check: the caller ensures that four bytes exist at the offset.
bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, const char* tag)
{
    return std::memcmp(bytes.data() + at, tag, 4) == 0;
}

} // namespace

WavFile WavFile::Parse(std::span<const std::uint8_t> bytes)
{
    namespace LittleEndian = Core::LittleEndian;
    // 44 bytes hold the 12-byte RIFF header, a 24-byte fmt chunk and an 8-byte data header. The
    // size test must come first, as HasTag reads unchecked.
    if (bytes.size() < 44 || !HasTag(bytes, 0, "RIFF") || !HasTag(bytes, 8, "WAVE"))
        throw Core::InvalidDataError("not a RIFF/WAVE file");

    int channels = 0;
    std::int32_t rate = 0;
    int bits = 0;
    std::span<const std::uint8_t> data;
    // 64-bit offsets: a hostile size cannot wrap the walk back into the file.
    const auto end = static_cast<std::int64_t>(bytes.size());
    std::int64_t at = 12;
    while (end - at >= 8) {
        const auto offset = static_cast<std::size_t>(at);
        // Read as signed, so a size of 2 GiB or more turns negative and ends the walk.
        const std::int64_t size = LittleEndian::ReadI32(bytes.data() + offset + 4);
        if (size < 0 || at + 8 + size > end)
            break;
        const std::span<const std::uint8_t> body = bytes.subspan(offset + 8, static_cast<std::size_t>(size));
        if (HasTag(bytes, offset, "fmt ") && size >= 16) {
            const std::uint16_t tag = LittleEndian::Read<std::uint16_t>(body.data());
            if (tag != 1)
                throw Core::InvalidDataError("unsupported WAV format tag " + std::to_string(tag) + " (need PCM)");
            channels = LittleEndian::Read<std::uint16_t>(body.data() + 2);
            rate = LittleEndian::ReadI32(body.data() + 4);
            bits = LittleEndian::Read<std::uint16_t>(body.data() + 14);
        } else if (HasTag(bytes, offset, "data")) {
            data = body;
        }
        // Chunks are padded to even length: a size of 5 moves on by 14 bytes, not 13.
        at += 8 + size + (size & 1);
    }
    // This also rules out zero channels before the divisions below.
    if ((channels != 1 && channels != 2) || rate <= 0 || data.empty())
        throw Core::InvalidDataError("WAV missing fmt/data or unsupported channel count");

    WavFile wav;
    wav.SampleRate = rate;
    const auto perFrame = static_cast<std::size_t>(channels);
    if (bits == 16) {
        // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give 2 frames.
        const std::size_t frames = data.size() / (2 * perFrame);
        wav.Samples.resize(frames);
        for (std::size_t f = 0; f < frames; ++f) {
            int sum = 0;
            for (std::size_t c = 0; c < perFrame; ++c)
                sum += LittleEndian::Read<std::int16_t>(data.data() + (f * perFrame + c) * 2);
            // The sum is an int, so two full-scale channels cannot overflow it; the average rounds
            // toward zero.
            wav.Samples[f] = static_cast<std::int16_t>(sum / channels);
        }
    } else if (bits == 8) {
        const std::size_t frames = data.size() / perFrame;
        wav.Samples.resize(frames);
        for (std::size_t f = 0; f < frames; ++f) {
            int sum = 0;
            // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            for (std::size_t c = 0; c < perFrame; ++c)
                sum += static_cast<int>(data[f * perFrame + c]) * 256 - 32768;
            wav.Samples[f] = static_cast<std::int16_t>(sum / channels);
        }
    } else {
        throw Core::InvalidDataError("unsupported WAV bit depth " + std::to_string(bits));
    }
    return wav;
}

} // namespace Kestrelmoor::Client::Audio
