#pragma once

#include "device/ChannelWords.h"
#include "device/Registers.h"
#include "protocol/ByteFrame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Function 0x06 for one word, 0x10 for several from `address` on.
ByteFrame WriteRequest(std::uint8_t station, std::uint16_t address, std::span<const std::uint16_t> values);

// What came back for one request of a verified write, as the driver's line
// tells it.
enum class WriteOutcome : std::uint8_t {
    Answer,     // answered; a read's answer carries the words
    NoAnswer,   // nothing that answers by the deadline: lost, spoilt, or a copy that may be the echo
    Exception,  // the unit heard and refused
    LineFailed, // the request could not go out, or the port went away
};

struct WriteReply {
    WriteOutcome outcome = WriteOutcome::NoAnswer;
    ByteFrame reply; // Answer: the answer frame, echo taken off
    std::uint8_t exceptionCode = 0;
};

// Which request of the write is on the line, or where it stopped.
enum class WriteStep : std::uint8_t {
    Before,   // reading the block before anything is written
    Run,      // writing a run of channels
    Settle,   // reading a run back after its answer was lost
    ReadBack, // reading the block back to compare every written word
    Done,
};

enum class WriteEnd : std::uint8_t {
    Running,
    Written,    // every run settled; not read back, as asked
    Verified,   // every run settled and the block holds every written word
    Mismatch,   // the block read back holds other words (mismatches names them)
    NotTaken,   // a run read back unchanged after its last allowed send (held says what is there)
    NoAnswer,   // a read, or a write and the read settling it, went unanswered
    Exception,  // the unit refused a request (exceptionCode)
    LineFailed,
};

struct WordMismatch {
    int channel = 0;
    std::uint16_t written = 0;
    std::uint16_t held = 0;

    friend bool operator==(const WordMismatch&, const WordMismatch&) = default;
};

struct VerifiedWriteReport {
    std::vector<std::uint16_t> before; // the block as read first, or as the caller held it
    // As read back once verified or mismatched; until then `before` with
    // every settled run's words in.
    std::vector<std::uint16_t> after;
    std::vector<int> channels;         // every channel asked to be written, in order
    std::vector<int> written;          // the channels whose runs settled, in order
    bool readBack = false;             // a run whose answer was lost was found to have taken
    WriteEnd end = WriteEnd::Running;
    // The step whose request ended it (NoAnswer, Exception and LineFailed
    // tell which request); Done when it ended with a run, not read back.
    WriteStep stoppedAt = WriteStep::Done;
    std::vector<int> run;              // the run on the line when it stopped, else empty
    int sends = 0;                     // how often that run went out
    std::vector<std::uint16_t> held;   // NotTaken: what the run's registers hold
    // Mismatch: the block's channels that hold other words; NotTaken: the
    // run's channels that do.
    std::vector<WordMismatch> mismatches;
    std::uint8_t exceptionCode = 0;
};

// A write of some channels' words (offsets or B values) and its check by
// reading back, as data, for a blocking driver and an asynchronous one
// alike: NextRequest() is the frame to send, Take() what came of it.
//
// The block is read first unless the caller holds its words, so that the
// old values are known and the unit is known to answer before anything is
// written. Each run of channels goes out as one request (0x06 for one
// word, 0x10 for several). A run whose answer is lost or spoilt may have
// taken all the same: its registers are read back before anything else goes
// out, and it is sent again only when they show it did not take, never
// blindly, since a write applied twice is not always harmless. An exception
// or an unanswered read ends it. Last, the block is read back and every
// written word compared.
class VerifiedWrite {
public:
    struct Options {
        bool verify = true;                // read the block back at the end
        bool oneChannelPerRequest = false; // a 0x06 for each channel, adjacent or not
        int sends = 2;                     // how often one run may go out, its first send included
    };

    // `words` are channels 1 to 8 of `block`; `before`, when given, is the
    // whole block as the caller read it.
    VerifiedWrite(std::uint8_t station, Block block, const ChannelWords& words, Options options,
                  std::optional<std::vector<std::uint16_t>> before = std::nullopt);

    // The request to send, nullopt once it is over.
    std::optional<ByteFrame> NextRequest() const;
    // What the next request is for, and the run it writes or settles.
    WriteStep Step() const { return m_step; }
    const std::vector<int>& Run() const;
    void Take(const WriteReply& reply);
    bool Done() const { return m_step == WriteStep::Done; }
    const VerifiedWriteReport& Report() const { return m_report; }

private:
    std::vector<std::uint16_t> RunWords() const;
    std::uint16_t RunAddress() const;
    void TakeBefore(const std::vector<std::uint16_t>& words);
    void TakeSettle(const std::vector<std::uint16_t>& held);
    void TakeReadBack(const std::vector<std::uint16_t>& words);
    void RunSettled();
    // On to the run of that index, or past the last to the read back.
    void Advance(std::size_t run);
    void Stop(WriteEnd end);

    std::uint8_t m_station;
    Block m_block;
    ChannelWords m_words;
    Options m_options;
    std::vector<std::vector<int>> m_runs;
    std::size_t m_run = 0;
    WriteStep m_step = WriteStep::Before;
    VerifiedWriteReport m_report;
};
