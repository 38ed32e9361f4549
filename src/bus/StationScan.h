#pragma once

#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"

#include <chrono>
#include <cstdint>
#include <optional>

// What one read of a scan brought back.
enum class ScanOutcome : std::uint8_t {
    Silent,    // nothing that answers (a late answer to the station before counts as nothing)
    Garbled,   // bytes came that answer nobody: a spoilt frame
    Answer,    // a clean answer; word holds its register
    Exception, // an exception reply; exceptionCode holds its code
};

struct ScanReading {
    ScanOutcome outcome = ScanOutcome::Silent;
    std::uint16_t word = 0;
    std::uint8_t exceptionCode = 0;
};

// Whether a frame dropped while a scan's read was on the line says that
// something spoilt the answer. A late answer to the read before, or a frame
// nobody asked for, comes from another station and says nothing about this one.
bool SpoilsAnswer(ReplyFault fault);

// Whether the reading is a gateway's word that no unit answered behind it
// (exception 0A or 0B): silence at the station, not a device that refuses.
bool GatewayFoundNobody(const ScanReading& reading);

enum class StationVerdict : std::uint8_t {
    Silent,    // nothing answers at this station
    Unit,      // one unit answers
    Collision, // the answers disagree: two units at the station, most likely
    Foreign,   // something answers with an exception: not one of our transmitters
};

// Why a station is taken for two units.
enum class CollisionSign : std::uint8_t {
    None,
    Garbled,      // its answers came spoilt, again when asked again
    IdsDiffer,    // two reads of the hardware ID gave two IDs
    OtherStation, // a clean answer that names another station
};

struct StationReport {
    std::uint8_t station = 0;
    StationVerdict verdict = StationVerdict::Silent;
    std::optional<std::uint16_t> hardwareId; // a unit's, when it answered for it
    CollisionSign sign = CollisionSign::None;
    // IdsDiffer: both IDs; OtherStation: the station the answer named.
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint8_t exceptionCode = 0; // Foreign
};

// One station of a bus scan, as data: which read goes out next and what the
// readings so far say. The station register is read first; once it answers
// cleanly, the hardware ID is read twice, since two units at one address
// whose answers happen not to collide on the wire still give away two IDs.
// A spoilt answer to the first read is asked again once, so that one burst
// of noise does not read as two units.
class StationScan {
public:
    explicit StationScan(std::uint8_t station);

    // The read to send, nullopt once the verdict is in.
    std::optional<ByteFrame> NextRequest() const;
    void Take(const ScanReading& reading);
    bool Done() const { return m_step == Step::Done; }
    const StationReport& Report() const { return m_report; }

private:
    enum class Step : std::uint8_t { Station, StationAgain, FirstId, SecondId, Done };

    void TakeStationRead(const ScanReading& reading);
    void TakeIdRead(const ScanReading& reading);
    void Finish(StationVerdict verdict, CollisionSign sign = CollisionSign::None);

    Step m_step = Step::Station;
    std::optional<std::uint16_t> m_firstId;
    StationReport m_report;
};

// How long a scan's read waits for the first byte of its answer, counted
// from the request's last bit: the answer's own time on the wire (a
// one-register read) and the unit's turnaround.
std::chrono::microseconds ScanReplyWait(double bitsPerCharacter, std::int32_t baud, std::chrono::microseconds turnaround);
