/*
 * Packs a chunk into a compressed blob and unpacks it again with strict checks. Serialize deflates
 * the voxel bytes and puts the header in front; Decode checks the header field by field, inflates
 * the payload straight into a new chunk and then tests the voxel ids. Both use a zlib stream that
 * belongs to the calling thread, so they need no lock. A decoded chunk reaches the caller only
 * after the last check has passed.
 */
#include "core/Worlds/ChunkBlob.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include <zlib.h>

#include "core/Errors.hpp"
#include "core/LittleEndian.hpp"
#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::Core::Worlds {

namespace {

using Voxels::Chunk32;
namespace Le = LittleEndian;

constexpr std::array<std::uint8_t, 4> Magic{'K', 'M', 'C', '1'};

// zlib streams are costly to set up (deflate's state alone is a quarter of a megabyte), so each
// thread keeps one of each and resets it per blob.
class Deflater {
public:
    Deflater()
    {
        // Negative window bits select raw deflate, without zlib's own header and checksum; the
        // Inflater has to use the same -15.
        if (deflateInit2(&m_stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        // Sized once, for an input of ByteCount bytes. A larger input could outgrow the buffer and
        // make Compress throw.
        m_out.resize(deflateBound(&m_stream, Chunk32::ByteCount));
    }
    ~Deflater() { deflateEnd(&m_stream); }
    // A copy would share zlib's internal state and free it a second time.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Compresses the bytes as one finished raw deflate stream; the result lives until the next call.
    std::span<const std::uint8_t> Compress(const std::uint8_t* bytes, std::size_t size)
    {
        deflateReset(&m_stream);
        m_stream.next_in = const_cast<Bytef*>(bytes);
        m_stream.avail_in = static_cast<uInt>(size);
        m_stream.next_out = m_out.data();
        m_stream.avail_out = static_cast<uInt>(m_out.size());
        // The output holds deflateBound bytes, so one call finishes the stream.
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            throw InvalidOperationError("deflate did not finish within its bound");
        // avail_out is the space left over, so the difference is the compressed length.
        return {m_out.data(), m_out.size() - m_stream.avail_out};
    }

private:
    z_stream m_stream{};
    std::vector<std::uint8_t> m_out;
};

class Inflater {
public:
    Inflater()
    {
        if (inflateInit2(&m_stream, -15) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates the payload into exactly out.size() bytes; the stream must end there.
    ChunkBlob::Status Inflate(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out)
    {
        inflateReset(&m_stream);
        m_stream.next_in = const_cast<Bytef*>(payload.data());
        m_stream.avail_in = static_cast<uInt>(payload.size());
        m_stream.next_out = out.data();
        m_stream.avail_out = static_cast<uInt>(out.size());
        // Z_FINISH with room for the whole result inflates straight into the chunk, without the
        // sliding-window copy.
        const int rc = inflate(&m_stream, Z_FINISH);
        // An end of stream with room left in the output means the payload held less than a whole
        // chunk.
        if (rc == Z_STREAM_END)
            return m_stream.avail_out == 0 ? ChunkBlob::Status::Ok : ChunkBlob::Status::ShortPayload;
        if (rc != Z_BUF_ERROR)
            return ChunkBlob::Status::BadDeflate;
        if (m_stream.avail_out != 0)
            return ChunkBlob::Status::ShortPayload; // the input ran out first
        // The output is full but the stream has not ended: see whether it yields one more byte.
        std::uint8_t extra = 0;
        // A stream can fill the output exactly and still have its end marker unread, so a full
        // buffer alone proves neither success nor excess data.
        m_stream.next_out = &extra;
        m_stream.avail_out = 1;
        const int more = inflate(&m_stream, Z_FINISH);
        if (m_stream.avail_out == 0)
            return ChunkBlob::Status::TrailingData;
        // No extra byte came out: either the end marker has now been read, or the input is cut off
        // or damaged after the last voxel.
        return more == Z_STREAM_END ? ChunkBlob::Status::Ok : ChunkBlob::Status::BadDeflate;
    }

private:
    z_stream m_stream{};
};

Deflater& ThreadDeflater()
{
    // Compress returns a view of this object's buffer. Other threads cannot overwrite it, but the
    // next Serialize on the same thread will.
    thread_local Deflater deflater;
    return deflater;
}

Inflater& ThreadInflater()
{
    thread_local Inflater inflater;
    return inflater;
}

} // namespace

std::vector<std::uint8_t> ChunkBlob::Serialize(const Chunk32& chunk, std::uint64_t checksum,
                                               std::int32_t generatorVersion)
{
    std::span<const std::uint8_t> payload;
    // The payload is little-endian, so on such a machine the voxel array can be compressed as it
    // lies in memory. Elsewhere the bytes are laid out first: 0x0102 becomes 02 01.
    if constexpr (std::endian::native == std::endian::little) {
        payload =
            ThreadDeflater().Compress(reinterpret_cast<const std::uint8_t*>(chunk.Voxels.data()), Chunk32::ByteCount);
    } else {
        std::vector<std::uint8_t> bytes(Chunk32::ByteCount);
        for (std::size_t i = 0; i < chunk.Voxels.size(); ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>(chunk.Voxels[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(chunk.Voxels[i] >> 8);
        }
        // The local byte vector may die after this line, because payload points into the
        // deflater's buffer.
        payload = ThreadDeflater().Compress(bytes.data(), bytes.size());
    }

    std::vector<std::uint8_t> blob(HeaderSize + payload.size());
    std::uint8_t* p = blob.data();
    std::copy(Magic.begin(), Magic.end(), p);
    Le::WriteU32(p + 4, FormatVersion);
    Le::WriteI32(p + 8, generatorVersion);
    Le::WriteI32(p + 12, chunk.X);
    Le::WriteI32(p + 16, chunk.Y);
    Le::WriteI32(p + 20, chunk.Z);
    Le::WriteU64(p + 24, checksum);
    // Decode accepts the blob only if the header size plus this length equals the blob's size.
    Le::WriteI32(p + 32, static_cast<std::int32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), p + HeaderSize);
    return blob;
}

ChunkBlob::Status ChunkBlob::Decode(const ChunkCoord& expected, std::span<const std::uint8_t> blob,
                                    Voxels::Chunk32Ptr& chunk, std::uint64_t& checksum,
                                    std::int32_t expectedGeneratorVersion)
{
    // Both outputs are cleared first, so no early return leaves a value from a previous call in
    // them.
    chunk.reset();
    checksum = 0;
    // This has to come before the field reads, which use fixed offsets up to byte 35.
    if (blob.size() < HeaderSize)
        return Status::TooShort;
    const std::uint8_t* p = blob.data();
    if (!std::equal(Magic.begin(), Magic.end(), p))
        return Status::BadMagic;
    if (Le::ReadU32(p + 4) != FormatVersion)
        return Status::BadFormat;
    if (Le::ReadI32(p + 8) != expectedGeneratorVersion)
        return Status::WrongGeneratorVersion;
    if (ChunkCoord(Le::ReadI32(p + 12), Le::ReadI32(p + 16), Le::ReadI32(p + 20)) != expected)
        return Status::WrongCoordinate;
    // From here on a failure leaves the stored checksum set although chunk is null.
    checksum = Le::ReadU64(p + 24);
    const std::int32_t length = Le::ReadI32(p + 32);
    // A negative length is refused before the cast, which would turn it into a huge size. Length 0
    // with a bare header passes here and fails below as ShortPayload.
    if (length < 0 || HeaderSize + static_cast<std::size_t>(length) != blob.size())
        return Status::BadLength;

    // Decoding goes into a local chunk, so a half-filled one is never handed out.
    auto decoded = std::make_shared<Chunk32>(expected);
    auto* bytes = reinterpret_cast<std::uint8_t*>(decoded->Voxels.data());
    const Status inflated = ThreadInflater().Inflate(blob.subspan(HeaderSize), {bytes, Chunk32::ByteCount});
    if (inflated != Status::Ok)
        return inflated;
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < decoded->Voxels.size(); ++i) {
            // Both bytes are read before the voxel is written, since bytes points at the same
            // storage.
            const std::uint8_t low = bytes[2 * i];
            const std::uint8_t high = bytes[2 * i + 1];
            decoded->Voxels[i] = static_cast<std::uint16_t>(low | high << 8);
        }
    }

    // One pass gives both the emptiness flag and the range check: every registered id is below
    // the table size (512), so any higher bit set means an id no material has.
    static_assert(Voxels::MaterialRegistry::SlotCount == 512);
    // Ids 3 and 512 combine to 515, and 515 with the low nine bits removed is 512, so the blob is
    // rejected. An id below 512 that has no material passes this test.
    std::uint16_t any = 0;
    for (const std::uint16_t id : decoded->Voxels)
        any |= id;
    if ((any & ~std::uint16_t{511}) != 0)
        return Status::MaterialOutOfRange;
    // The combined value is 0 only when each voxel is 0, which is air.
    decoded->IsEmpty = any == 0;
    chunk = std::move(decoded);
    return Status::Ok;
}

bool ChunkBlob::TryDeserialize(const ChunkCoord& expected, std::span<const std::uint8_t> blob,
                               Voxels::Chunk32Ptr& chunk, std::uint64_t& checksum,
                               std::int32_t expectedGeneratorVersion)
{
    return Decode(expected, blob, chunk, checksum, expectedGeneratorVersion) == Status::Ok;
}

std::string_view ChunkBlob::Describe(Status status)
{
    switch (status) {
    case Status::Ok: return "valid";
    case Status::TooShort: return "blob shorter than its 36-byte header";
    case Status::BadMagic: return "blob magic is not KMC1";
    case Status::BadFormat: return "blob format is not 1";
    case Status::WrongGeneratorVersion: return "blob made by another generator version";
    case Status::WrongCoordinate: return "blob names another chunk";
    case Status::BadLength: return "blob payload length disagrees with its size";
    case Status::BadDeflate: return "payload is not a whole raw deflate stream";
    case Status::ShortPayload: return "payload inflates to fewer than 65536 bytes";
    case Status::TrailingData: return "payload inflates to more than 65536 bytes";
    case Status::MaterialOutOfRange: return "voxel id outside the material table";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

} // namespace Kestrelmoor::Core::Worlds
