/*
 * Carries a block write through as a state machine that sends nothing itself. NextRequest builds
 * the frame for the current step without changing anything, and Take moves the step on by what
 * came back, so a driver calls the two in turn until Done. The steps go from the first block read
 * through the runs to the final read back, with a detour into Settle when a run's answer is lost.
 * m_step and m_run say where the write stands, and the report is filled in as it goes.
 */
#include "unit/VerifiedWrite.h"

#include "device/Requests.h"
#include "protocol/ReplyFields.h"

#include <algorithm>

namespace {

// Adjacent channels, so that each run goes out as one request; or each
// channel on its own.
std::vector<std::vector<int>> ChannelRuns(const ChannelWords& words, bool oneChannelPerRequest)
{
    // Channels 1, 2 and 5 give the runs {1, 2} and {5}, or three runs of one channel each when
    // asked.
    std::vector<std::vector<int>> runs;
    for (const auto& [channel, word] : words) {
        // The test for no runs comes first, since back() on an empty vector is undefined.
        if (runs.empty() || oneChannelPerRequest || runs.back().back() + 1 != channel)
            runs.emplace_back();
        runs.back().push_back(channel);
    }
    return runs;
}

// Channels count from 1, words and registers from 0: channel 3 is word 2 of the block.
std::size_t Index(int channel)
{
    return static_cast<std::size_t>(channel - 1);
}

} // namespace

ByteFrame WriteRequest(std::uint8_t station, std::uint16_t address, std::span<const std::uint16_t> values)
{
    return values.size() == 1 ? WriteSingleRequest(station, address, values.front())
                              : WriteMultipleRequest(station, address, values);
}

VerifiedWrite::VerifiedWrite(std::uint8_t station, Block block, const ChannelWords& words, Options options,
                             std::optional<std::vector<std::uint16_t>> before)
    : m_station(station)
    , m_block(block)
    , m_words(words)
    , m_options(options)
    , m_runs(ChannelRuns(words, options.oneChannelPerRequest))
{
    for (const auto& [channel, word] : words)
        m_report.channels.push_back(channel);
    // With the old words in hand the Before step is skipped: TakeBefore moves on at once, so the
    // first request is already a write. m_runs has to be filled by then, as Advance looks at it.
    if (before) {
        // Held words of another length are the caller's slip; every channel
        // still gets a word to show.
        before->resize(BlockInfo(block).RegisterCount());
        TakeBefore(*before);
    }
}

const std::vector<int>& VerifiedWrite::Run() const
{
    // Run returns a reference, so the empty answer has to outlive the call.
    static const std::vector<int> kNone;
    return m_step == WriteStep::Run || m_step == WriteStep::Settle ? m_runs[m_run] : kNone;
}

std::vector<std::uint16_t> VerifiedWrite::RunWords() const
{
    std::vector<std::uint16_t> words;
    for (const int channel : Run())
        words.push_back(m_words.at(channel));
    return words;
}

std::uint16_t VerifiedWrite::RunAddress() const
{
    // Needs a run on the line, as front() of an empty one is undefined; run {3, 4} starts two
    // registers past the block's address.
    return static_cast<std::uint16_t>(BlockInfo(m_block).address + Index(Run().front()));
}

std::optional<ByteFrame> VerifiedWrite::NextRequest() const
{
    const RegisterBlock& info = BlockInfo(m_block);
    switch (m_step) {
    case WriteStep::Before:
    case WriteStep::ReadBack:
        return ReadRequest(m_station, info.address, info.RegisterCount());
    case WriteStep::Run:
        return WriteRequest(m_station, RunAddress(), RunWords());
    case WriteStep::Settle:
        return ReadRequest(m_station, RunAddress(), static_cast<std::uint16_t>(Run().size()));
    case WriteStep::Done:
        break;
    }
    return std::nullopt;
}

void VerifiedWrite::Take(const WriteReply& reply)
{
    // A reply after the end is dropped, so the report stays as it was when the write stopped.
    if (Done())
        return;
    switch (reply.outcome) {
    case WriteOutcome::LineFailed:
        Stop(WriteEnd::LineFailed);
        return;
    case WriteOutcome::Exception:
        m_report.exceptionCode = reply.exceptionCode;
        Stop(WriteEnd::Exception);
        return;
    case WriteOutcome::NoAnswer:
        // The unit may have carried the write out all the same: what it holds
        // tells, before anything else goes out.
        if (m_step == WriteStep::Run)
            m_step = WriteStep::Settle;
        else
            Stop(WriteEnd::NoAnswer);
        return;
    case WriteOutcome::Answer:
        break;
    }
    // For a write the answer alone settles the run; its frame is not looked into here.
    if (m_step == WriteStep::Run) {
        RunSettled();
        return;
    }
    const std::size_t count = m_step == WriteStep::Settle ? Run().size() : BlockInfo(m_block).RegisterCount();
    const auto words = ReplyWords(reply.reply, count);
    if (!words) {
        // An answer without the words asked for answers nothing.
        Stop(WriteEnd::NoAnswer);
        return;
    }
    switch (m_step) {
    case WriteStep::Before: TakeBefore(*words); break;
    case WriteStep::Settle: TakeSettle(*words); break;
    case WriteStep::ReadBack: TakeReadBack(*words); break;
    case WriteStep::Run:
    case WriteStep::Done: break;
    }
}

void VerifiedWrite::TakeBefore(const std::vector<std::uint16_t>& words)
{
    m_report.before = words;
    // RunSettled writes into after by channel index, so it starts as a full copy of the block.
    m_report.after = words;
    Advance(0);
}

void VerifiedWrite::TakeSettle(const std::vector<std::uint16_t>& held)
{
    // Words that already stood there before the write count as taken too.
    if (held == RunWords()) {
        m_report.readBack = true;
        RunSettled();
        return;
    }
    // With sends at 2, a first lost send that did not take leads to a second, and a second one
    // ends in NotTaken. A limit below 1 counts as 1, because one send is already out.
    if (m_report.sends >= std::max(m_options.sends, 1)) {
        m_report.held = held;
        for (std::size_t i = 0; i < held.size(); ++i) {
            const int channel = Run()[i];
            if (held[i] != m_words.at(channel))
                m_report.mismatches.push_back({channel, m_words.at(channel), held[i]});
        }
        Stop(WriteEnd::NotTaken);
        return;
    }
    ++m_report.sends;
    m_step = WriteStep::Run;
}

void VerifiedWrite::TakeReadBack(const std::vector<std::uint16_t>& words)
{
    m_report.after = words;
    // Only the written channels are compared; a change in another one shows in after but is no
    // mismatch.
    for (const auto& [channel, word] : m_words) {
        if (words[Index(channel)] != word)
            m_report.mismatches.push_back({channel, word, words[Index(channel)]});
    }
    Stop(m_report.mismatches.empty() ? WriteEnd::Verified : WriteEnd::Mismatch);
}

void VerifiedWrite::RunSettled()
{
    for (const int channel : Run()) {
        m_report.after[Index(channel)] = m_words.at(channel);
        m_report.written.push_back(channel);
    }
    // Comes last, because Run() follows m_run and would then name the next run.
    Advance(m_run + 1);
}

void VerifiedWrite::Advance(std::size_t run)
{
    if (run < m_runs.size()) {
        m_run = run;
        // Counts the send about to go out, not one already made.
        m_report.sends = 1;
        m_step = WriteStep::Run;
    } else if (m_options.verify) {
        m_step = WriteStep::ReadBack;
    } else {
        // Set here and not through Stop, so that stoppedAt keeps its Done.
        m_report.end = WriteEnd::Written;
        m_step = WriteStep::Done;
    }
}

void VerifiedWrite::Stop(WriteEnd end)
{
    m_report.end = end;
    // The step and the run are noted before m_step becomes Done; afterwards Run() would be empty.
    m_report.stoppedAt = m_step;
    m_report.run = Run();
    m_step = WriteStep::Done;
}
