#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fixtures/ExpectError.hpp"
#include "protocol/INetMessage.hpp"
#include "protocol/MessageSerializer.hpp"

namespace Kestrelmoor::Protocol::Testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes FromHex(std::string_view hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

inline std::string ToHex(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (std::uint8_t b : bytes)
        out += fmt::format("{:02x}", b);
    return out;
}

// The body alone, as the message writes it.
inline Bytes BodyOf(const INetMessage& message)
{
    NetDataWriter writer;
    message.Write(writer);
    return Bytes(writer.Data().begin(), writer.Data().end());
}

// Id byte and body.
inline Bytes Packed(const INetMessage& message)
{
    NetDataWriter writer;
    MessageSerializer::Pack(message, writer);
    return Bytes(writer.Data().begin(), writer.Data().end());
}

inline std::unique_ptr<INetMessage> Unpacked(const Bytes& payload)
{
    NetDataReader reader(payload);
    std::unique_ptr<INetMessage> message;
    if (!MessageSerializer::TryUnpack(reader, message))
        return nullptr;
    return message;
}

// The text of the error that reading `body` into `message` raises ("" when it reads cleanly).
template <typename Error = std::exception>
std::string ReadError(INetMessage& message, const Bytes& body)
{
    NetDataReader reader(body);
    return TestFixtures::ThrownMessage<Error>([&] { message.Read(reader); }).value_or("");
}

// The text of the error that writing `message` raises ("" when it writes cleanly).
template <typename Error = std::exception>
std::string WriteError(const INetMessage& message)
{
    NetDataWriter writer;
    return TestFixtures::ThrownMessage<Error>([&] { message.Write(writer); }).value_or("");
}

} // namespace Kestrelmoor::Protocol::Testing
