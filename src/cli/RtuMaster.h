#pragma once

#include "cli/Clock.h"
#include "cli/Line.h"
#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// Whether the adapter returns every request before the reply. Auto learns
// it from the first answer whose echo cannot be mistaken for a reply.
enum class EchoMode : std::uint8_t { Auto, On, Off };

struct MasterOptions {
    std::chrono::milliseconds timeout {500}; // from the request's last bit to the reply's first byte
    int retries = 1;                         // further attempts after a missing or spoilt reply
    EchoMode echo = EchoMode::Auto;
};

enum class ExchangeStatus : std::uint8_t {
    Answer,     // a reply that answers the request, values and all
    Exception,  // an exception reply: the unit heard and refused
    NoReply,    // nothing that answers within the time-out, on every attempt
    BadReply,   // bytes came, but none of them an answer (fault says why)
    LineFailed, // the request could not be sent or the device went away
};

struct Exchange {
    ExchangeStatus status = ExchangeStatus::NoReply;
    ByteFrame reply; // the answer with any echo taken off; else the last bytes judged
    ReplyFault fault = ReplyFault::Empty;
    std::uint8_t exceptionCode = 0;
    int attempts = 0;
    QString lineError;

    bool Answered() const { return status == ExchangeStatus::Answer; }
};

// A Modbus RTU master over a Line: sends one request, takes the reply when
// its expected length has come or the line has been silent for 3.5
// characters, checks it with CheckReply, and tries again after a missing or
// spoilt reply. Never waits past the deadline it set itself.
class RtuMaster {
public:
    // USB adapters hand over received bytes in packets, up to 16 ms apart at
    // their default latency; a shorter silence would cut a reply in two.
    // Only a reply of unexpected length ever waits for the silence.
    static constexpr std::chrono::milliseconds kSilenceFloor {20};
    // Longest RTU frame; more bytes than this and an echo are line noise.
    static constexpr std::size_t kLongestFrame = 256;

    RtuMaster(Line& line, const Clock& clock, MasterOptions options, const LineSettings& settings);

    // With the options' time-out and retries.
    Exchange Transact(const ByteFrame& request);
    // With a wait for the first reply byte of its own (detection probes).
    Exchange Transact(const ByteFrame& request, std::chrono::microseconds replyWait, int retries);

    // To be called when the line has been set to a new mode.
    void LineChanged(const LineSettings& settings);
    const LineSettings& Settings() const { return m_settings; }
    const MasterOptions& Options() const { return m_options; }

    // True or false once known (from the options or learnt), else nullopt.
    std::optional<bool> LineEchoes() const;
    // The end-of-frame silence at the line's rate.
    std::chrono::microseconds Silence() const { return m_silence; }

private:
    enum class Progress : std::uint8_t { NeedMore, EchoAlone, CopyOfWrite, Complete };

    Exchange Attempt(const ByteFrame& request, std::chrono::microseconds replyWait);
    // echoAhead: the echo of this attempt may still be to come.
    Progress Assess(const ByteFrame& request, const ByteFrame& received, bool echoAhead) const;
    ReplyCheck JudgeAtSilence(const ByteFrame& request, const ByteFrame& received, bool echoAhead) const;
    Exchange Finish(const ReplyCheck& check, const ByteFrame& request, const ByteFrame& received, bool learn);

    Line& m_line;
    const Clock& m_clock;
    MasterOptions m_options;
    LineSettings m_settings;
    std::chrono::microseconds m_silence {kSilenceFloor};
    std::optional<bool> m_echoes;
};

