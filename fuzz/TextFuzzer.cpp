// Arbitrary text through the codec's text routines: request hex text, number
// text of a single-precision value, station digits and the baud-rate list.
// None may crash, and whatever they accept must mean what it says.

#include "FuzzCheck.h"

#include "device/StationDigits.h"
#include "protocol/FrameCodec.h"
#include "protocol/NumberText.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Every accepted token is two hex digits, so joining the display text of each
// byte with the delimiter gives the text back, letter case aside.
void CheckHexText(std::string_view text, std::string_view delimiter)
{
    const auto bytes = HexTextToBytes(text, delimiter);
    if (!bytes)
        return;
    FuzzCheck(!bytes->empty(), "accepted hex text holds a byte");
    std::string rebuilt;
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        if (i != 0)
            rebuilt.append(delimiter);
        rebuilt += BytesToHexText(ByteFrame{(*bytes)[i]});
    }
    FuzzCheck(Upper(rebuilt) == Upper(TrimSpaces(text)), "accepted hex text is its bytes' text", rebuilt);

    if (delimiter != " ")
        return;
    const std::string display = BytesToHexText(*bytes);
    FuzzCheck(HexTextToBytes(display, " ") == bytes, "display text parses to the same bytes", display);

    // The request path: the bytes, then a CRC that checks; a single flipped
    // bit anywhere is always caught by CRC-16.
    const auto frame = BuildRequestFrame(text);
    if (bytes->size() > 254) {
        FuzzCheck(!frame, "a request longer than a Modbus frame is refused");
        return;
    }
    FuzzCheck(frame && frame->size() == bytes->size() + 2, "request frame is the bytes and two CRC bytes");
    FuzzCheck(std::equal(bytes->begin(), bytes->end(), frame->begin()), "request frame starts with the bytes");
    const auto length = static_cast<std::int16_t>(frame->size());
    FuzzCheck(CheckFrameCrc(*frame, length), "request frame passes its own CRC check");
    ByteFrame damaged = *frame;
    const std::size_t bit = (static_cast<std::size_t>(damaged[0]) * 131 + damaged.size()) % (damaged.size() * 8);
    damaged[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
    FuzzCheck(!CheckFrameCrc(damaged, length), "one flipped bit fails the CRC check");
}

// General decimal text: -?(0|[1-9][0-9]*)(.[0-9]*[1-9])?, seven significant
// digits at most, within half a unit of the seventh digit of the value.
void CheckNumberText(float value)
{
    const std::string text = NumberText(value);
    if (std::isnan(value) || std::isinf(value))
        return;

    std::string_view rest = text;
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative)
        rest.remove_prefix(1);
    const std::size_t point = rest.find('.');
    const std::string_view whole = rest.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
    FuzzCheck(!whole.empty() && (whole == "0" || whole.front() != '0'), "whole part has no leading zero", text);
    for (const std::string_view part : {whole, fraction})
        for (char c : part)
            FuzzCheck(IsDigit(c), "number text holds only digits, sign and point", text);
    FuzzCheck(point == std::string_view::npos || (!fraction.empty() && fraction.back() != '0'),
              "fraction is present and has no trailing zero", text);
    FuzzCheck(negative == (value < 0.0f), "sign follows the value", text);

    std::string digits = std::string(whole) + std::string(fraction);
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    FuzzCheck(digits.size() <= 7, "at most seven significant digits", text);

    const double shown = std::strtod(text.c_str(), nullptr);
    const double exact = static_cast<double>(value);
    FuzzCheck(std::fabs(shown - exact) <= 5.000001e-7 * std::fabs(exact), "text is the value to seven digits", text);
}

bool IsAsciiBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Station digits come only from plain decimal text; a whole number n gives
// the two upper-case hex digits of its low byte.
void CheckStationDigits(const QString& text)
{
    const auto digits = StationDigitsOf(text);
    if (digits) {
        FuzzCheck(digits->size() == 2, "station digits are two characters");
        for (QChar c : *digits)
            FuzzCheck((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'), "station digits are upper-case hex");
        for (QChar c : text)
            FuzzCheck((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || IsAsciiBlank(c),
                      "only plain decimal text gives station digits", text.toStdString());
    }

    // A short whole number, blanks around it allowed.
    const std::string plain = text.toStdString();
    std::string_view number = plain;
    while (!number.empty() && IsAsciiBlank(QChar(number.front())))
        number.remove_prefix(1);
    while (!number.empty() && IsAsciiBlank(QChar(number.back())))
        number.remove_suffix(1);
    std::string_view body = number;
    if (!body.empty() && (body.front() == '+' || body.front() == '-'))
        body.remove_prefix(1);
    if (body.empty() || body.size() > 9)
        return;
    for (char c : body)
        if (!IsDigit(c))
            return;
    const long value = std::strtol(std::string(number).c_str(), nullptr, 10);
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto low = static_cast<unsigned>(value) & 0xFFU;
    const QString expected = QString(QChar(kHex[low >> 4])) + QChar(kHex[low & 0x0F]);
    FuzzCheck(digits && *digits == expected, "a whole number gives its low byte in hex", plain);
}

// The baud-rate list: one number per comma-separated piece, each the piece's
// decimal value.
void CheckLongList(std::string_view text)
{
    const auto values = initArr_Long(text);
    if (!values)
        return;
    std::size_t pieces = 1;
    for (char c : text)
        pieces += c == ',' ? 1 : 0;
    FuzzCheck(values->size() == pieces, "one number per piece");
    std::size_t start = 0;
    for (const std::int32_t value : *values) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string piece(text.substr(start, end - start));
        FuzzCheck(!piece.empty() && std::strtoll(piece.c_str(), nullptr, 10) == value, "piece read as decimal", piece);
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    CheckHexText(text, " ");
    if (size > 0) {
        // Other delimiters, taken from the input: the routine must not assume
        // a single blank.
        const std::size_t length = std::min<std::size_t>(data[0] % 3, size - 1);
        CheckHexText(text.substr(1 + length), text.substr(1, length));
    }

    if (size >= sizeof(float)) {
        float value = 0;
        std::memcpy(&value, data, sizeof value);
        CheckNumberText(value);
    }
    CheckNumberText(std::strtof(std::string(text).c_str(), nullptr));

    CheckStationDigits(QString::fromUtf8(text.data(), static_cast<qsizetype>(size)));
    CheckLongList(text);
    return 0;
}
