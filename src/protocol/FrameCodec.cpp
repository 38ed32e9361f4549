/*
 * Converts between hex text, bytes and numbers, and puts the CRC on frames or checks it.
 * BuildRequestFrame chains the text parser and the CRC, while WithCrc16 serves frames that are
 * already bytes. Counts are clamped to the buffer before Crc16 runs, since its loop has no bounds
 * check of its own. The parsers give up the whole input at the first bad piece, so no partial
 * result gets out.
 */
#include "protocol/FrameCodec.h"

#include <algorithm>
#include <charconv>

namespace {

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Exactly two digits keep the value within a byte: "1F" gives 1 * 16 + 15 = 31.
std::optional<std::uint8_t> ParseHexToken(std::string_view token)
{
    if (token.size() != 2)
        return std::nullopt;
    int value = 0;
    for (char c : token) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

std::uint16_t Crc16(const ByteFrame& data, std::size_t count)
{
    std::uint32_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        // Low bit first: when the bit shifted out is 1, the polynomial is folded in.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc);
}

std::size_t ClampCount(std::int16_t count, std::size_t size)
{
    // Tested before the cast, which would turn -1 into a huge size and let min return the whole
    // buffer.
    if (count <= 0)
        return 0;
    return std::min(static_cast<std::size_t>(count), size);
}

} // namespace

std::optional<ByteFrame> HexTextToBytes(std::string_view inHexString, std::string_view Delimiter)
{
    const std::string_view text = TrimBlanks(inHexString);
    if (text.empty() || Delimiter.empty())
        return std::nullopt;

    ByteFrame frame;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(Delimiter, start);
        // Two delimiters in a row give an empty token here, which is refused like a one-digit one.
        const auto byte = ParseHexToken(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (!byte)
            return std::nullopt;
        frame.push_back(*byte);
        if (end == std::string_view::npos)
            break;
        start = end + Delimiter.size();
    }
    return frame;
}

std::string BytesToHexText(const ByteFrame& bData)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bData.size() * 3);
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i != 0)
            text.push_back(' ');
        text.push_back(kDigits[bData[i] >> 4]);
        text.push_back(kDigits[bData[i] & 0x0F]);
    }
    return text;
}

void AppendCrc16(const ByteFrame& Data, std::int16_t Nums, std::uint8_t& crcL, std::uint8_t& crcH)
{
    // The CRC is complete before either output is written, so crcL and crcH may refer to bytes
    // inside Data.
    const std::uint16_t crc = Crc16(Data, ClampCount(Nums, Data.size()));
    crcL = static_cast<std::uint8_t>(crc % 256);
    crcH = static_cast<std::uint8_t>(crc / 256);
}

bool CheckFrameCrc(const ByteFrame& frame, std::int16_t len)
{
    const std::size_t length = ClampCount(len, frame.size());
    // Below 3 there is no byte for the CRC to cover, and length - 2 would wrap for 0 or 1.
    if (length < 3)
        return false;
    const std::uint16_t crc = Crc16(frame, length - 2);
    return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B)
{
    std::int32_t v = a * 256 + B;
    // FF FE gives 65534, which becomes -2; 7F FF stays 32767.
    if (v > 32767)
        v -= 65536;
    Nums = static_cast<float>(v);
}

std::optional<std::vector<std::int32_t>> initArr_Long(std::string_view sArr)
{
    std::vector<std::int32_t> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = sArr.find(',', start);
        const std::string_view piece = sArr.substr(start, end == std::string_view::npos ? end : end - start);
        std::int32_t value = 0;
        const char* first = piece.data();
        const char* last = piece.data() + piece.size();
        // from_chars takes no '+'; one in front is allowed, but only before a
        // digit, so "+-2" is not read as -2.
        if (first != last && *first == '+' && first + 1 != last && first[1] != '-')
            ++first;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // from_chars stops at the first character it cannot use, so a ptr short of last refuses
        // "12x", and ec catches values beyond 32 bits. A blank after a comma is refused too.
        if (piece.empty() || ec != std::errc() || ptr != last)
            return std::nullopt;
        values.push_back(value);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return values;
}

ByteFrame WithCrc16(ByteFrame frame)
{
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    AppendCrc16(frame, static_cast<std::int16_t>(std::min<std::size_t>(frame.size(), 254)), low, high);
    frame.push_back(low);
    frame.push_back(high);
    return frame;
}

std::optional<ByteFrame> BuildRequestFrame(std::string_view hexText)
{
    auto frame = HexTextToBytes(hexText, " ");
    // A Modbus RTU frame is at most 256 bytes; a longer text is a caller fault.
    if (!frame || frame->size() > 254)
        return std::nullopt;
    const auto length = static_cast<std::int16_t>(frame->size());
    // Grown before the references are taken, because a resize may move the bytes. length keeps the
    // old size, so the CRC leaves out the two new bytes.
    frame->resize(frame->size() + 2);
    AppendCrc16(*frame, length, (*frame)[frame->size() - 2], (*frame)[frame->size() - 1]);
    return frame;
}
