#include "client/audio/WavFile.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/WavBytes.hpp"

using namespace Kestrelmoor::Client::Audio;
using Kestrelmoor::TestFixtures::WavBytes;

namespace {

std::vector<std::uint8_t> Le16(std::initializer_list<std::int16_t> values)
{
    std::vector<std::uint8_t> bytes;
    for (const std::int16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    }
    return bytes;
}

std::string ErrorOf(const std::vector<std::uint8_t>& bytes)
{
    try {
        WavFile::Parse(bytes);
    } catch (const Kestrelmoor::Core::InvalidDataError& e) {
        return e.what();
    }
    return "(parsed)";
}

} // namespace

TEST(WavFileTest, DecodesMonoAndStereoAt8And16Bits)
{
    const std::vector<std::uint8_t> eightBit{128, 255, 0, 1};
    const std::vector<std::uint8_t> eightBitStereo{255, 0, 200, 201, 7}; // the odd byte is an incomplete frame
    const std::vector<std::uint8_t> stereo = Le16({1000, -3001, -1, -2, 32767, 32767, 5});
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> File;
        int Rate;
        std::vector<std::int16_t> Samples;
    };
    const std::array<Case, 5> cases{{
        {"mono 16-bit",
         WavBytes::Mono16(std::vector<std::int16_t>{0, -32768, 32767, 12345}, 22050),
         22050,
         {0, -32768, 32767, 12345}},
        // Sums divided by the channel count, rounding toward zero; the half frame at the end is dropped.
        {"stereo 16-bit", WavBytes().Format(1, 2, 44100, 16).Chunk("data", stereo).Bytes(), 44100, {-1000, -1, 32767}},
        {"mono 8-bit",
         WavBytes().Format(1, 1, 8000, 8).Chunk("data", eightBit).Bytes(),
         8000,
         {0, 32512, -32768, -32512}},
        {"stereo 8-bit", WavBytes().Format(1, 2, 11025, 8).Chunk("data", eightBitStereo).Bytes(), 11025, {-128, 18560}},
        // Unknown chunks, an odd-sized one with its pad byte, a longer fmt chunk, and a later data
        // chunk that replaces an earlier one.
        {"chunks around",
         WavBytes()
             .Chunk("LIST", std::vector<std::uint8_t>{1, 2, 3})
             .Format(1, 1, 48000, 16, 18)
             .Data16(std::vector<std::int16_t>{9})
             .Chunk("junk", std::vector<std::uint8_t>{'d', 'a', 't', 'a', 2, 0, 0, 0, 7})
             .Data16(std::vector<std::int16_t>{-7, 7})
             .Bytes(),
         48000,
         {-7, 7}},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const WavFile wav = WavFile::Parse(c.File);
        EXPECT_EQ(wav.SampleRate, c.Rate);
        EXPECT_EQ(wav.Samples, c.Samples);
    }
}

TEST(WavFileTest, RefusesWhatItCannotPlay)
{
    std::vector<std::uint8_t> notWave = WavBytes::Mono16(std::vector<std::int16_t>{1, 2, 3, 4}, 22050);
    notWave[8] = 'X';
    const std::vector<std::uint8_t> tiny = WavBytes().Format(1, 1, 22050, 16).Bytes(); // 36 bytes
    const std::vector<std::uint8_t> one = Le16({1});
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> File;
        const char* Error;
    };
    const std::array<Case, 11> cases{{
        {"not WAVE", notWave, "not a RIFF/WAVE file"},
        {"fewer than 44 bytes", tiny, "not a RIFF/WAVE file"},
        {"three channels", WavBytes().Format(1, 3, 22050, 16).Data16(std::vector<std::int16_t>{1, 2, 3}).Bytes(),
         "WAV missing fmt/data or unsupported channel count"},
        {"float samples", WavBytes().Format(3, 1, 22050, 32).Data16(std::vector<std::int16_t>{1, 2}).Bytes(),
         "unsupported WAV format tag 3 (need PCM)"},
        {"24-bit", WavBytes().Format(1, 1, 22050, 24).Data16(std::vector<std::int16_t>{1, 2, 3}).Bytes(),
         "unsupported WAV bit depth 24"},
        {"rate 0", WavBytes().Format(1, 1, 0, 16).Data16(std::vector<std::int16_t>{1, 2}).Bytes(),
         "WAV missing fmt/data or unsupported channel count"},
        {"empty data", WavBytes().Format(1, 1, 22050, 16).Chunk("data", {}).Chunk("pad.", one).Bytes(),
         "WAV missing fmt/data or unsupported channel count"},
        // A fmt chunk shorter than 16 bytes is skipped like any unknown chunk.
        {"short fmt", WavBytes().Format(1, 1, 22050, 16, 14).Data16(std::vector<std::int16_t>{1, 2, 3}).Bytes(),
         "WAV missing fmt/data or unsupported channel count"},
        // A data chunk whose size runs past the end ends the walk before it is taken.
        {"truncated data", WavBytes().Format(1, 1, 22050, 16).Chunk("data", Le16({1, 2, 3, 4}), 4096).Bytes(),
         "WAV missing fmt/data or unsupported channel count"},
        // A size near 2^31 would wrap a 32-bit offset back into the file; in 64 bits it ends the walk.
        {"oversized chunk",
         WavBytes().Format(1, 1, 22050, 16).Chunk("LIST", one, 0x7FFFFFF7).Data16(std::vector<std::int16_t>{5}).Bytes(),
         "WAV missing fmt/data or unsupported channel count"},
        {"negative size",
         WavBytes().Format(1, 1, 22050, 16).Chunk("LIST", one, 0xFFFFFFF0).Data16(std::vector<std::int16_t>{5}).Bytes(),
         "WAV missing fmt/data or unsupported channel count"},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.File), c.Error) << c.Name;
}

TEST(WavFileTest, ChunksAfterAnOddSizedOneStartPastItsPadByte)
{
    // Without the pad byte the walk would read "\0dat" as the next id and miss the samples.
    const std::vector<std::uint8_t> file = WavBytes()
                                               .Format(1, 1, 22050, 16)
                                               .Chunk("odd ", std::vector<std::uint8_t>{1, 2, 3, 4, 5})
                                               .Data16(std::vector<std::int16_t>{321, -321})
                                               .Bytes();
    EXPECT_EQ(WavFile::Parse(file).Samples, (std::vector<std::int16_t>{321, -321}));
    // A file whose odd chunk has no pad byte leaves the samples unfound.
    const std::vector<std::uint8_t> unpadded = WavBytes()
                                                   .Format(1, 1, 22050, 16)
                                                   .Chunk("odd ", std::vector<std::uint8_t>{1, 2, 3, 4, 5}, -1, false)
                                                   .Data16(std::vector<std::int16_t>{321, -321})
                                                   .Bytes();
    EXPECT_EQ(ErrorOf(unpadded), "WAV missing fmt/data or unsupported channel count");
}
