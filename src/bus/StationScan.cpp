/*
 * Works out from at most four register reads whether a station is silent, holds one unit, seems to
 * hold two or answers as a foreign device. The caller alternates NextRequest, which only looks at
 * the current step, with Take, which moves the step on according to the reading, until NextRequest
 * returns nullopt. Every verdict is set through Finish, which also closes the scan, so later
 * readings change nothing.
 */
#include "bus/StationScan.h"

#include "device/Registers.h"
#include "device/Requests.h"
#include "serial/WireTime.h"

namespace {

// A one-register read's answer: station, function, byte count, a word, the CRC.
constexpr std::size_t kReadReplyLength = 7;

// A gateway in front of the bus says so when no unit answered behind it.
constexpr std::uint8_t kGatewayPathUnavailable = 0x0A;
constexpr std::uint8_t kGatewayTargetFailed = 0x0B;

} // namespace

bool GatewayFoundNobody(const ScanReading& reading)
{
    // The code is compared only for an Exception outcome, as exceptionCode has no meaning for the
    // others.
    return reading.outcome == ScanOutcome::Exception
        && (reading.exceptionCode == kGatewayPathUnavailable || reading.exceptionCode == kGatewayTargetFailed);
}

bool SpoilsAnswer(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None:
    case ReplyFault::Empty:
    case ReplyFault::EchoOnly:
    case ReplyFault::Late:
    case ReplyFault::Unrequested:
        return false;
    default:
        return true;
    }
}

StationScan::StationScan(std::uint8_t station)
{
    m_report.station = station;
}

std::optional<ByteFrame> StationScan::NextRequest() const
{
    switch (m_step) {
    case Step::Station:
    case Step::StationAgain:
        return ReadRequest(m_report.station, BlockInfo(Block::Station).address, 1);
    case Step::FirstId:
    case Step::SecondId:
        return ReadRequest(m_report.station, BlockInfo(Block::HardwareId).address, 1);
    case Step::Done:
        break;
    }
    return std::nullopt;
}

void StationScan::Take(const ScanReading& reading)
{
    if (m_step == Step::Station || m_step == Step::StationAgain)
        TakeStationRead(reading);
    else if (m_step != Step::Done)
        TakeIdRead(reading);
}

void StationScan::TakeStationRead(const ScanReading& reading)
{
    // Has to come before the switch, where the same reading would count as a plain exception and
    // make the station Foreign.
    if (GatewayFoundNobody(reading)) {
        Finish(StationVerdict::Silent);
        return;
    }
    switch (reading.outcome) {
    case ScanOutcome::Silent:
        // Spoilt, then nothing: no single healthy unit answers so.
        if (m_step == Step::StationAgain)
            Finish(StationVerdict::Collision, CollisionSign::Garbled);
        else
            Finish(StationVerdict::Silent);
        return;
    case ScanOutcome::Garbled:
        if (m_step == Step::StationAgain)
            Finish(StationVerdict::Collision, CollisionSign::Garbled);
        else
            m_step = Step::StationAgain;
        return;
    case ScanOutcome::Exception:
        m_report.exceptionCode = reading.exceptionCode;
        Finish(StationVerdict::Foreign);
        return;
    case ScanOutcome::Answer:
        // The register has to repeat the station that was asked: asking station 5 and reading 7
        // ends the scan with OtherStation and first = 7.
        if (reading.word != m_report.station) {
            m_report.first = reading.word;
            Finish(StationVerdict::Collision, CollisionSign::OtherStation);
            return;
        }
        m_step = Step::FirstId;
        return;
    }
}

void StationScan::TakeIdRead(const ScanReading& reading)
{
    // Unlike the first station read, a spoilt ID read is not repeated: the station has already
    // answered cleanly once, so this settles it as a collision.
    if (reading.outcome == ScanOutcome::Garbled) {
        Finish(StationVerdict::Collision, CollisionSign::Garbled);
        return;
    }
    // A unit that answered for its station and then keeps its ID to itself
    // (unplugged, or refusing) is still a unit there.
    const std::optional<std::uint16_t> id
        = reading.outcome == ScanOutcome::Answer ? std::optional<std::uint16_t>(reading.word) : std::nullopt;
    if (m_step == Step::FirstId) {
        m_firstId = id;
        m_step = Step::SecondId;
        return;
    }
    // Only two IDs that both arrived can disagree: 0x0102 then 0x0103 is a collision, while 0x0102
    // then silence is one unit.
    if (m_firstId && id && *m_firstId != *id) {
        m_report.first = *m_firstId;
        m_report.second = *id;
        Finish(StationVerdict::Collision, CollisionSign::IdsDiffer);
        return;
    }
    // The second ID is preferred and the first fills in when the second read brought none. With
    // neither, the verdict is still Unit and hardwareId stays empty.
    m_report.hardwareId = id ? id : m_firstId;
    Finish(StationVerdict::Unit);
}

// Until this runs the report carries its default verdict, Silent, so it can be relied on only once
// Done() is true.
void StationScan::Finish(StationVerdict verdict, CollisionSign sign)
{
    m_report.verdict = verdict;
    m_report.sign = sign;
    m_step = Step::Done;
}

std::chrono::microseconds ScanReplyWait(double bitsPerCharacter, std::int32_t baud, std::chrono::microseconds turnaround)
{
    // From the last bit the request is behind: only the answer's time is left.
    return ExchangeWait(0, kReadReplyLength, kReadReplyLength, WaitFrom::LastBit, bitsPerCharacter, baud, turnaround).begun;
}
