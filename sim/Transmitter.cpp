/*
 * Simulates one transmitter as a set of registers behind three Modbus functions. Answer checks the
 * frame, notes the time and hands over to ReadHolding, WriteSingle or WriteMultiple, which build a
 * whole reply or an exception. Reads go through ReadRegister, which computes temperatures and
 * resistances afresh from the sensor, the drift and the calibration. Writes go through CheckWrite
 * and then StoreRegister, and change nothing but m_settings, so a new B value or offset shows in
 * the next temperature read.
 */
#include "Transmitter.h"

#include "Thermistor.h"
#include "protocol/FrameCodec.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::uint16_t kStationRegister = 0x0001;
constexpr std::uint16_t kBaudRegister = 0x0003;
constexpr std::uint16_t kStopRegister = 0x0008;
constexpr std::uint16_t kParityRegister = 0x0009;
constexpr std::uint16_t kModuleRegister = 0x0020;
constexpr std::uint16_t kIdRegister = 0x0021;
constexpr std::uint16_t kTenthsBlock = 0x0028;
constexpr std::uint16_t kHundredthsBlock = 0x003C;
constexpr std::uint16_t kResistance16Block = 0x0050;
constexpr std::uint16_t kOffsetBlock = 0x01F4;
constexpr std::uint16_t kBValueBlock = 0x0258;
constexpr std::uint16_t kResistance32Block = 0x0320;

// Relative depth of the drift: ln(1.0133) / 3950 moves 1/T by what 0.3 K
// does at 25 °C.
constexpr double kDriftDepth = 0.0133;

constexpr std::uint16_t kHighestStation = 247;
constexpr std::uint16_t kHighestLineCode = 2; // parity and stop-bit lists have three entries

// Modbus limits on one request: 125 registers read, 123 written.
constexpr std::uint16_t kMaxRead = 125;
constexpr std::uint16_t kMaxWrite = 123;

// Channel (0 to 7) whose register block of `width` registers per channel holds
// the address; nullopt when it lies outside the block.
std::optional<int> ChannelIn(std::uint16_t address, std::uint16_t block, int width = 1)
{
    // With two registers per channel, address 0x0323 in the block at 0x0320 is 3 registers in, and
    // 3 / 2 gives channel 1.
    if (address < block || address >= block + kChannels * width)
        return std::nullopt;
    return (address - block) / width;
}

// Modbus sends the high byte first: 0x01 0xF4 is 500. The caller makes sure that at + 1 lies
// within the frame.
std::uint16_t Word(const ByteFrame& frame, std::size_t at)
{
    return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

void PushWord(ByteFrame& frame, std::uint16_t value)
{
    frame.push_back(static_cast<std::uint8_t>(value >> 8));
    frame.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Resistance of a drifting channel over its set value.
double DriftFactor(int channel, std::chrono::milliseconds sinceStart)
{
    constexpr double kTurn = 2.0 * std::numbers::pi;
    // Dividing two durations gives a plain number of periods. At 15 s channel 0 is at 0.25, the
    // top of the sine, so its factor is 1.0133; channel 2 is there at 0 s.
    const double cycles = std::chrono::duration<double>(sinceStart) / kDriftPeriod;
    return 1.0 + kDriftDepth * std::sin(kTurn * (cycles + static_cast<double>(channel) / kChannels));
}

} // namespace

void AppendCrc(ByteFrame& frame)
{
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    // The CRC covers the bytes present at this moment, so this has to be the last thing added to a
    // frame.
    AppendCrc16(frame, static_cast<std::int16_t>(frame.size()), low, high);
    frame.push_back(low);
    frame.push_back(high);
}

Transmitter::Transmitter(const TransmitterSetup& setup)
    : m_settings(setup.settings)
    , m_hardwareId(setup.hardwareId)
    , m_moduleTenths(setup.moduleTenths)
    , m_sensors(setup.sensors)
    , m_drift(setup.drift)
    , m_ignoreWrites(setup.ignoreWrites)
{
}

std::optional<ByteFrame> Transmitter::Answer(const ByteFrame& request, std::chrono::milliseconds sinceStart)
{
    // The shortest frame is station, function and two CRC bytes; the size test also keeps
    // request[0] and request[1] within the frame.
    if (request.size() < 4 || !CheckFrameCrc(request, static_cast<std::int16_t>(request.size())))
        return std::nullopt;
    if (request[0] != m_settings.station && request[0] != 0)
        return std::nullopt;

    // Ohms reads this far below, so it is set before any register is read. All channels in one
    // reply thus share the same instant.
    m_now = sinceStart;
    // Taken before any write, so that the reply to a station write still
    // comes from the old address.
    const auto replyStation = static_cast<std::uint8_t>(m_settings.station);
    switch (request[1]) {
    case 0x03: return ReadHolding(request, replyStation);
    case 0x06: return WriteSingle(request, replyStation);
    case 0x10: return WriteMultiple(request, replyStation);
    default: return ExceptionReply(replyStation, request[1], Exception::IllegalFunction);
    }
}

std::optional<LineMode> Transmitter::ListeningMode() const
{
    // 1.5 stop bits: no PC port offers it, so the device becomes unreachable.
    const TransmitterSettings& s = m_settings;
    // These tests also keep the two table lookups below within their arrays.
    if (s.baudCode < kFirstBaudCode || s.baudCode > kLastBaudCode || s.stopCode == 1 || s.stopCode > 2
        || s.parityCode > 2)
        return std::nullopt;
    constexpr char kParityOfCode[] = {'N', 'O', 'E'};
    return LineMode {kBaudOfCode[s.baudCode], 8, kParityOfCode[s.parityCode], s.stopCode == 2 ? 2 : 1};
}

ByteFrame Transmitter::ReadHolding(const ByteFrame& request, std::uint8_t replyStation) const
{
    // Station, function, first register, count and CRC come to 1 + 1 + 2 + 2 + 2 = 8 bytes.
    if (request.size() != 8)
        return ExceptionReply(replyStation, 0x03, Exception::IllegalDataValue);
    const std::uint16_t first = Word(request, 2);
    const std::uint16_t count = Word(request, 4);
    if (count == 0 || count > kMaxRead)
        return ExceptionReply(replyStation, 0x03, Exception::IllegalDataValue);

    // The byte count fits its single byte because kMaxRead allows at most 250.
    ByteFrame reply {replyStation, 0x03, static_cast<std::uint8_t>(count * 2)};
    // Counted in 32 bits, so that an address past 0xFFFF is refused instead of wrapping round to
    // 0. A single unknown register turns the whole read into an exception.
    for (std::uint32_t address = first; address < first + count; ++address) {
        const auto value = address <= 0xFFFF ? ReadRegister(static_cast<std::uint16_t>(address)) : std::nullopt;
        if (!value)
            return ExceptionReply(replyStation, 0x03, Exception::IllegalDataAddress);
        PushWord(reply, *value);
    }
    AppendCrc(reply);
    return reply;
}

ByteFrame Transmitter::WriteSingle(const ByteFrame& request, std::uint8_t replyStation)
{
    if (request.size() != 8)
        return ExceptionReply(replyStation, 0x06, Exception::IllegalDataValue);
    const std::uint16_t address = Word(request, 2);
    const std::uint16_t value = Word(request, 4);
    // Checked before m_ignoreWrites is looked at, so a device that ignores writes still refuses
    // bad ones.
    if (const auto refused = CheckWrite(address, value))
        return ExceptionReply(replyStation, 0x06, *refused);
    if (!m_ignoreWrites)
        StoreRegister(address, value);

    // The reply repeats the request without its CRC. The station byte may have been 0 and is
    // replaced, so the CRC has to be computed anew.
    ByteFrame reply(request.begin(), request.end() - 2);
    reply[0] = replyStation;
    AppendCrc(reply);
    return reply;
}

ByteFrame Transmitter::WriteMultiple(const ByteFrame& request, std::uint8_t replyStation)
{
    // Seven bytes before the data and two of CRC; anything shorter might not reach the byte count
    // at index 6.
    if (request.size() < 9)
        return ExceptionReply(replyStation, 0x10, Exception::IllegalDataValue);
    const std::uint16_t first = Word(request, 2);
    const std::uint16_t count = Word(request, 4);
    // Count, byte count and frame length have to agree: two registers mean request[6] is 4 and the
    // frame has 13 bytes.
    if (count == 0 || count > kMaxWrite || request[6] != count * 2 || request.size() != 9U + request[6])
        return ExceptionReply(replyStation, 0x10, Exception::IllegalDataValue);
    // With the last address known to fit 16 bits, the casts in the loops below cannot wrap.
    if (first + count - 1 > 0xFFFF)
        return ExceptionReply(replyStation, 0x10, Exception::IllegalDataAddress);

    // All or nothing: every register is checked before the first is stored.
    for (std::uint16_t i = 0; i < count; ++i) {
        // The values start at byte 7, two bytes each, so register i lies at 7 + 2 * i.
        if (const auto refused = CheckWrite(static_cast<std::uint16_t>(first + i), Word(request, 7 + 2 * i)))
            return ExceptionReply(replyStation, 0x10, *refused);
    }
    for (std::uint16_t i = 0; i < count && !m_ignoreWrites; ++i)
        StoreRegister(static_cast<std::uint16_t>(first + i), Word(request, 7 + 2 * i));

    // Unlike a single write, the reply names only the first register and the count, not the
    // values.
    ByteFrame reply {replyStation, 0x10};
    PushWord(reply, first);
    PushWord(reply, count);
    AppendCrc(reply);
    return reply;
}

ByteFrame Transmitter::ExceptionReply(std::uint8_t station, std::uint8_t function, Exception code)
{
    // The top bit of the function code marks an exception: a refused 0x03 comes back as 0x83.
    ByteFrame reply {station, static_cast<std::uint8_t>(function | 0x80), static_cast<std::uint8_t>(code)};
    AppendCrc(reply);
    return reply;
}

// Looks at the single registers first, then at the channel blocks. Signed values keep their bit
// pattern in the cast, so -2048 goes out as 0xF800. nullopt means no such register.
std::optional<std::uint16_t> Transmitter::ReadRegister(std::uint16_t address) const
{
    switch (address) {
    case kStationRegister: return m_settings.station;
    case kBaudRegister: return m_settings.baudCode;
    case kStopRegister: return m_settings.stopCode;
    case kParityRegister: return m_settings.parityCode;
    case kModuleRegister: return static_cast<std::uint16_t>(m_moduleTenths);
    case kIdRegister: return m_hardwareId;
    default: break;
    }
    if (const auto ch = ChannelIn(address, kTenthsBlock))
        return static_cast<std::uint16_t>(Temperature(*ch, 10.0));
    if (const auto ch = ChannelIn(address, kHundredthsBlock))
        return static_cast<std::uint16_t>(Temperature(*ch, 100.0));
    if (const auto ch = ChannelIn(address, kOffsetBlock))
        return static_cast<std::uint16_t>(m_settings.offsets[*ch]);
    if (const auto ch = ChannelIn(address, kBValueBlock))
        return m_settings.bValues[*ch];

    // An open sensor has no finite resistance: both sets saturate.
    const auto ohms = [this](int ch, double most) {
        // Clamped before the callers cast it, since converting a double outside the target's range
        // is undefined.
        return m_sensors[ch].open ? most : std::clamp(std::round(Ohms(ch)), 0.0, most);
    };
    if (const auto ch = ChannelIn(address, kResistance16Block))
        return static_cast<std::uint16_t>(ohms(*ch, 65535.0));
    if (const auto ch = ChannelIn(address, kResistance32Block, 2)) {
        const auto value = static_cast<std::uint32_t>(ohms(*ch, 4294967295.0));
        // The upper half sits at the even offset: 70000 ohms reads as 1 and then 4464, while the
        // 16-bit block shows 65535 for it.
        const bool upper = (address - kResistance32Block) % 2 == 0;
        return static_cast<std::uint16_t>(upper ? value >> 16 : value & 0xFFFF);
    }
    return std::nullopt;
}

// The result is the reason for refusal, so nullopt means the write is allowed. Registers that can
// be read but are not listed here, such as kIdRegister, give IllegalDataAddress.
std::optional<Transmitter::Exception> Transmitter::CheckWrite(std::uint16_t address, std::uint16_t value) const
{
    const auto within = [value](std::uint16_t low, std::uint16_t high) {
        return value >= low && value <= high ? std::nullopt : std::optional(Exception::IllegalDataValue);
    };
    switch (address) {
    case kStationRegister: return within(1, kHighestStation);
    case kBaudRegister: return within(kFirstBaudCode, kLastBaudCode);
    case kStopRegister:
    case kParityRegister: return within(0, kHighestLineCode);
    default: break;
    }
    // Offsets and B values accept any 16-bit value, even a B of 0, which makes the channel read
    // kErrorValue.
    if (ChannelIn(address, kOffsetBlock) || ChannelIn(address, kBValueBlock))
        return std::nullopt;
    return Exception::IllegalDataAddress;
}

// Relies on CheckWrite having passed: it tests no range itself and drops an unknown address
// silently.
void Transmitter::StoreRegister(std::uint16_t address, std::uint16_t value)
{
    switch (address) {
    case kStationRegister: m_settings.station = value; return;
    case kBaudRegister: m_settings.baudCode = value; return;
    case kStopRegister: m_settings.stopCode = value; return;
    case kParityRegister: m_settings.parityCode = value; return;
    default: break;
    }
    if (const auto ch = ChannelIn(address, kOffsetBlock))
        m_settings.offsets[*ch] = static_cast<std::int16_t>(value);
    else if (const auto ch = ChannelIn(address, kBValueBlock))
        m_settings.bValues[*ch] = value;
}

// Drift acts on the resistance, so it shows in the resistance and temperature registers alike.
double Transmitter::Ohms(int channel) const
{
    const double ohms = m_sensors[channel].ohms;
    return m_drift ? ohms * DriftFactor(channel, m_now) : ohms;
}

std::int16_t Transmitter::Temperature(int channel, double unitsPerDegree) const
{
    // B values are read back unsigned by the console, so they are used unsigned here.
    const auto celsius
        = m_sensors[channel].open ? std::nullopt : CelsiusOfResistance(Ohms(channel), m_settings.bValues[channel]);
    // Returned as it is, neither scaled nor shifted by the offset, so tenths and hundredths show
    // the same error value.
    if (!celsius)
        return kErrorValue;
    // Offsets are in hundredths: 50 turns 25.00 °C into 25.5, read as 255 in tenths and 2550 in
    // hundredths.
    const double corrected = *celsius + m_settings.offsets[channel] / 100.0;
    return static_cast<std::int16_t>(std::clamp(std::round(corrected * unitsPerDegree), -32768.0, 32767.0));
}
