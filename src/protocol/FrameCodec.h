#pragma once

#include "protocol/ByteFrame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Request hex text ("01 03 00 28 00 01") to bytes. Leading and trailing
// blanks are ignored; every token must be exactly two hex digits (either case)
// and tokens are separated by exactly one delimiter. Anything else (empty
// text, an empty token, a stray character, a value above FF) yields nullopt,
// so a faulty caller can never put a wrong frame on the line.
std::optional<ByteFrame> HexTextToBytes(std::string_view inHexString, std::string_view Delimiter = " ");

// Display hex text: two upper-case digits per byte, single blanks between.
std::string BytesToHexText(const ByteFrame& bData);

// Modbus CRC-16 (init 0xFFFF, reflected poly 0xA001) over the first Nums bytes.
// Nums is clamped to the frame, so a wrong count can never read past the end.
void AppendCrc16(const ByteFrame& Data, std::int16_t Nums, std::uint8_t& crcL, std::uint8_t& crcH);

// True when the frame holds at least 3 bytes and its last two are the CRC-16
// of the rest, low byte first. len is clamped to the frame's size.
bool CheckFrameCrc(const ByteFrame& frame, std::int16_t len);

// Big-endian two's-complement 16-bit value of (a, B), as single precision.
void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B);

// "300,600,1200" to {300, 600, 1200}; nullopt when a piece is not a decimal
// 32-bit integer.
std::optional<std::vector<std::int32_t>> initArr_Long(std::string_view sArr);

// The frame with its CRC-16 appended, low byte first (at most 254 bytes
// are covered, as a Modbus RTU frame holds no more).
ByteFrame WithCrc16(ByteFrame frame);

// Request hex text to its frame in one step, grown by two bytes that
// receive CRC low and CRC high. nullopt when the text is rejected.
std::optional<ByteFrame> BuildRequestFrame(std::string_view hexText);
