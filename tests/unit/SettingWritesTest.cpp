/*
 * Tests writing channel values and settings to a unit: which frames go out, in what order, and
 * what the caller is told. WriteChannels and WriteSetting run through a real Session over a
 * FakeLine, with a FakeUnit whose fault switches are set before the call. Most tests compare the
 * sent frames with a full expected list, so an extra read or a repeated write fails them as surely
 * as a missing one. Settings that change the station or line mode need the session to follow the
 * unit, or its next request would go unheard.
 */
#include "line/FakeLine.h"
#include "FakeUnit.h"

#include "cli/ProfileCommand.h"
#include "unit/SettingWrites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A session on a fake line with one fake unit at station 1, 9600 8N1.
class Writes : public ::testing::Test {
protected:
    // The responder is installed before the session opens. Open returns an error if there is one,
    // so an empty result means success. EXPECT is used because the ASSERT macros return from the
    // function, which a constructor does not allow.
    Writes()
    {
        m_line.SetResponder(m_unit.Responder());
        EXPECT_FALSE(m_session.Open().has_value());
    }

    // The frames sent, as hex without their CRC.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const auto& written : m_line.Writes()) {
            const ByteFrame body(written.frame.begin(), written.frame.end() - 2);
            sent.push_back(Hex(body));
        }
        return sent;
    }

    static LinkOptions Options()
    {
        LinkOptions options;
        // The expected messages quote this value as "within 100 ms", so changing it means changing
        // them too.
        options.master.timeout = 100ms;
        return options;
    }

    // The order of declaration matters: the line is built from the clock, and the session from
    // both.
    FakeClock m_clock;
    FakeLine m_line {m_clock};
    FakeUnit m_unit;
    Session m_session {m_line, m_clock, PortName {QStringLiteral("/dev/fake"), QStringLiteral("/dev/fake")}, Options()};
};

TEST_F(Writes, ChannelsGoOutOneRequestPerRunAndAreReadBack)
{
    // Channels count from 1, so CH5 is at 0x01F4 + 4 = 0x01F8. CH1 and CH2 are neighbours and
    // share one function 10 request; CH5 stands alone and goes out as function 06. 0xFFCE is -50
    // as a signed word.
    const auto report = WriteChannels(m_session, Block::Offsets, {{1, 50}, {2, 0xFFCE}, {5, 10}}, true);

    ASSERT_TRUE(report) << report.Error().message.toStdString();
    EXPECT_EQ(Sent(), (std::vector<std::string> {
                          "01 03 01 F4 00 08",                   // what is there before
                          "01 10 01 F4 00 02 04 00 32 FF CE",    // CH1 and CH2 together
                          "01 06 01 F8 00 0A",                   // CH5 alone
                          "01 03 01 F4 00 08",                   // read back
                      }));
    EXPECT_TRUE(report->verified);
    EXPECT_EQ(report->channels, (std::vector<int> {1, 2, 5}));
    EXPECT_EQ(report->before, std::vector<std::uint16_t>(8, 0));
    // The report holds the whole block, not just the written channels, so CH5 is found at index 4.
    EXPECT_EQ(report->after, (std::vector<std::uint16_t> {50, 0xFFCE, 0, 0, 10, 0, 0, 0}));
}

TEST_F(Writes, ChannelsTheUnitDoesNotKeepFailToVerify)
{
    // The unit acknowledges the write but keeps its starting value of 3950, so the mismatch shows
    // up in the comparison after the read-back.
    m_unit.storesWrites = false;
    const auto report = WriteChannels(m_session, Block::BValues, {{3, 3435}}, true);

    ASSERT_FALSE(report);
    EXPECT_EQ(report.Error().code, ExitCode::NotVerified);
    EXPECT_EQ(report.Error().message.toStdString(),
              "/dev/fake station 1: bvalues did not verify: CH3 written 3435, holds 3950");
}

TEST_F(Writes, WithoutVerifyNothingIsReadBack)
{
    // A unit that keeps nothing would fail a comparison, so success here shows that none is made.
    // The read of the old values still goes out, and CH8 lands at 0x01F4 + 7 = 0x01FB.
    m_unit.storesWrites = false;
    const auto report = WriteChannels(m_session, Block::Offsets, {{8, 1}}, false);

    ASSERT_TRUE(report);
    EXPECT_FALSE(report->verified);
    EXPECT_EQ(Sent(), (std::vector<std::string> {"01 03 01 F4 00 08", "01 06 01 FB 00 01"}));
}

// A write whose answer is lost is settled by reading it back before anything
// else goes out; it is sent again only once the read-back shows it did not take.
struct LostAnswerCase {
    const char* name;
    bool stores;         // the unit keeps writes
    bool dropWriteReply; // its answers to writes are lost
    int lostWrites;      // the first writes never reach it
    std::vector<std::string> sent;
    ExitCode code;       // Done: written and verified
    bool readBack;       // settled by the read-back, not by an answer
};

void PrintTo(const LostAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

// Reading all eight offsets serves both as the first read and as the final verification, so this
// frame can stand at both ends of a list. The read-back that settles a lost answer covers just the
// register written.
const std::string kBefore = "01 03 01 F4 00 08";
const std::string kWriteCh1 = "01 06 01 F4 00 32";
const std::string kReadBackCh1 = "01 03 01 F4 00 01";

// In the first case the read-back finds 50, so the write is not repeated and the full verification
// follows. In the second it finds 0 both times, and the attempt ends after two writes without a
// final read. In the third the repeated write is answered normally, so readBack is false although
// a read-back took place in between.
const LostAnswerCase kLostAnswers[] = {
    {"KeptThoughTheAnswerWasLost", true, true, 0, {kBefore, kWriteCh1, kReadBackCh1, kBefore}, ExitCode::Done, true},
    {"NotKeptIsSentAgainThenNotVerified", false, true, 0,
     {kBefore, kWriteCh1, kReadBackCh1, kWriteCh1, kReadBackCh1}, ExitCode::NotVerified, false},
    {"LostOnTheWayIsSentAgainAfterTheReadBack", true, false, 1,
     {kBefore, kWriteCh1, kReadBackCh1, kWriteCh1, kBefore}, ExitCode::Done, false},
};

class LostAnswers : public Writes, public ::testing::WithParamInterface<LostAnswerCase> {};

TEST_P(LostAnswers, AreSettledByReadingBack)
{
    const LostAnswerCase& c = GetParam();
    m_unit.storesWrites = c.stores;
    m_unit.dropWriteReply = c.dropWriteReply;
    m_unit.lostWrites = c.lostWrites;
    const auto report = WriteChannels(m_session, Block::Offsets, {{1, 50}}, true);

    EXPECT_EQ(Sent(), c.sent);
    // A failed report has no value to look into, so the checks on its fields are skipped by
    // returning here.
    if (c.code != ExitCode::Done) {
        ASSERT_FALSE(report);
        EXPECT_EQ(report.Error().code, c.code);
        return;
    }
    ASSERT_TRUE(report) << report.Error().message.toStdString();
    EXPECT_TRUE(report->verified);
    EXPECT_EQ(report->readBack, c.readBack);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, LostAnswers, ::testing::ValuesIn(kLostAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Writes, LostAnswerThatDidNotTakeNamesWhatTheUnitHolds)
{
    // Both faults are needed: the lost reply forces the read-back, and the unkept value makes it
    // come out as 0. The raw 50 is shown as 0.5, since the message gives offsets in hundredths.
    m_unit.storesWrites = false;
    m_unit.dropWriteReply = true;
    const auto report = WriteChannels(m_session, Block::Offsets, {{1, 50}}, true);

    ASSERT_FALSE(report);
    EXPECT_EQ(report.Error().message.toStdString(),
              "/dev/fake station 1: write offsets CH1 [01 06 01 F4 00 32 48 11]: no reply within 100 ms (1 attempt); "
              "read back, the unit holds 0, not 0.5: the write did not take (sent 2 times)");
}

TEST_F(Writes, LostAnswerToARunIsReadBackWholeAndNamedWhole)
{
    // Two covers the first write and its one repeat; with 1 the repeat would get through and the
    // write would succeed.
    m_unit.lostWrites = 2; // CH1 and CH2 together never reach the unit, twice
    const auto report = WriteChannels(m_session, Block::Offsets, {{1, 50}, {2, 0xFFCE}}, true);

    ASSERT_FALSE(report);
    EXPECT_EQ(report.Error().code, ExitCode::NotVerified);
    const std::string kWriteRun = "01 10 01 F4 00 02 04 00 32 FF CE";
    const std::string kReadBackRun = "01 03 01 F4 00 02";
    // The read-back asks for two registers, as many as the run wrote, so a run is judged as a
    // whole.
    EXPECT_EQ(Sent(), (std::vector<std::string> {kBefore, kWriteRun, kReadBackRun, kWriteRun, kReadBackRun}));
    EXPECT_EQ(report.Error().message.toStdString(),
              "/dev/fake station 1: write offsets CH1-CH2 [01 10 01 F4 00 02 04 00 32 FF CE 91 23]: no reply within "
              "100 ms (1 attempt); read back, the unit holds 0, 0, not 0.5, -0.5: the write did not take (sent 2 times)");
}

TEST_F(Writes, LostAnswerWhoseReadBackFailsTooIsNoReply)
{
    bool silent = false; // from the write on
    m_line.SetResponder([this, &silent](const ByteFrame& request, const LineSettings& mode) -> std::vector<Arrival> {
        // Latches at the first write: the read before it is answered as usual, and everything from
        // the write on meets silence.
        silent = silent || request[1] == 0x06;
        if (silent)
            return {};
        return m_unit.Responder()(request, mode);
    });
    const auto report = WriteChannels(m_session, Block::Offsets, {{1, 50}}, true);

    ASSERT_FALSE(report);
    EXPECT_EQ(report.Error().code, ExitCode::NoReply);
    const auto sent = Sent();
    // With the read-back unanswered too, nobody knows whether the value took, so the write must
    // not be repeated.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kWriteCh1), 1) << "never sent again unread";
    EXPECT_NE(report.Error().message.indexOf(QStringLiteral("; then read back [01 03 01 F4 00 01")), -1)
        << report.Error().message.toStdString();
}

TEST_F(Writes, NothingIsWrittenToAUnitThatDoesNotAnswer)
{
    // The session asks station 1 while the unit listens at 9, so already the read of the old
    // values fails.
    m_unit.station = 9;
    const auto report = WriteChannels(m_session, Block::Offsets, {{1, 1}}, true);

    ASSERT_FALSE(report);
    EXPECT_EQ(report.Error().code, ExitCode::NoReply);
    // The retry goes out behind a read of another shape (three temperatures),
    // as a late answer to the first would answer the retry too.
    EXPECT_EQ(Sent(), (std::vector<std::string> {"01 03 01 F4 00 08", "01 03 00 28 00 03"}))
        << "the read is asked, then its retry waits for the line in step; the write never goes out";
}

TEST_F(Writes, StationIsFollowedToTheNewAddress)
{
    // The old value is read and the write sent at station 1; the read-back then goes to station 7,
    // because the fake unit answers at its new number from the next request on.
    const auto report = WriteSetting(m_session, Block::Station, 7, true);

    ASSERT_TRUE(report) << report.Error().message.toStdString();
    EXPECT_TRUE(report->verified);
    EXPECT_EQ(m_session.Unit().Station(), 7);
    EXPECT_EQ(Sent(), (std::vector<std::string> {"01 03 00 01 00 01", "01 06 00 01 00 07", "07 03 00 01 00 01"}));
}

TEST_F(Writes, StationWhoseReplyIsLostIsLookedForAtTheNewAddress)
{
    // The unit stores the new station and then says nothing, so the session has no answer to go
    // by. Asking at station 7 settles it, and the write need not be repeated.
    m_unit.dropWriteReply = true;
    const auto report = WriteSetting(m_session, Block::Station, 7, true);

    ASSERT_TRUE(report) << report.Error().message.toStdString();
    EXPECT_TRUE(report->verified);
    EXPECT_TRUE(report->readBack);
    EXPECT_EQ(Sent().back(), "07 03 00 01 00 01");
    const auto sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "01 06 00 01 00 07"), 1) << "the write goes out once";
}

TEST_F(Writes, StationThatDidNotTakeIsFoundWhereItWas)
{
    // The write is acknowledged but the unit stays at station 1. The new address is tried first
    // and stays silent, and the old one then answers.
    m_unit.storesWrites = false;
    const auto report = WriteSetting(m_session, Block::Station, 7, true);

    ASSERT_FALSE(report);
    EXPECT_EQ(report.Error().code, ExitCode::NotVerified);
    EXPECT_EQ(Sent().back(), "01 03 00 01 00 01") << "asked where it was after no reply where it should be";
    // Said plainly: where it still is, what it holds there, where it was looked for.
    EXPECT_TRUE(report.Error().message.endsWith(
        QStringLiteral("station 7 did not take: the unit still answers at station 1 at 9600 8N1 and reads back "
                       "station 1 there (nothing answered at station 7 at 9600 8N1)")))
        << report.Error().message.toStdString();
}

TEST_F(Writes, BaudIsFollowedToTheNewRate)
{
    // Code 6 stands for 19200. The unit hears only requests sent in its current mode, so a
    // read-back left at 9600 would get no answer.
    const auto report = WriteSetting(m_session, Block::BaudCode, 6, true);

    ASSERT_TRUE(report) << report.Error().message.toStdString();
    EXPECT_TRUE(report->verified);
    EXPECT_EQ(m_line.Mode().baud, 19200);
    ASSERT_EQ(m_line.Writes().size(), 3U);
    EXPECT_EQ(m_line.Writes()[1].mode.baud, 9600) << "the write goes out at the old rate";
    EXPECT_EQ(m_line.Writes()[2].mode.baud, 19200) << "the read-back at the new";
}

TEST_F(Writes, ParityIsFollowedToTheNewMode)
{
    // A verified report also shows that the unit switched, as it would not have heard an
    // even-parity read-back otherwise.
    const auto report = WriteSetting(m_session, Block::ParityCode, 2, true);

    ASSERT_TRUE(report) << report.Error().message.toStdString();
    EXPECT_EQ(m_line.Mode().parity, Parity::Even);
}

TEST_F(Writes, ModeThePcCannotFollowToIsRefusedBeforeAnythingIsWritten)
{
    // Code 1 is one and a half stop bits. Verifying needs the line in the new mode, so one the
    // line refuses has to be found out before the first frame: a unit already switched could no
    // longer be reached.
    m_line.Refuse({9600, Parity::None, StopBits::OneAndHalf});
    const auto report = WriteSetting(m_session, Block::StopBitsCode, 1, true);

    ASSERT_FALSE(report);
    EXPECT_EQ(report.Error().code, ExitCode::Usage);
    EXPECT_EQ(Sent(), std::vector<std::string> {}) << "a usage error sends nothing, not even the read of the old value";
    EXPECT_EQ(m_line.Mode(), LineSettings {}) << "the line is left as it was";
}

TEST_F(Writes, ProfileApplyToAModeThePcCannotFollowSendsNothing)
{
    m_line.Refuse({9600, Parity::Even, StopBits::One});
    Profile file;
    // The even parity asked for here is the mode refused above, at the rate and stop bits the line
    // already has.
    file.parityCode = static_cast<std::uint16_t>(Parity::Even);
    file.bValues.fill(3950);
    // The command's output goes to temporary files, which are removed once closed. They are
    // checked before Output is built on them.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    Output output(out, err, false);

    EXPECT_EQ(RunProfileApply(m_session, output, file, true), ExitCode::Usage);
    EXPECT_EQ(Sent(), std::vector<std::string> {}) << "refused before the profile is read from the unit";
    std::fclose(out);
    std::fclose(err);
}

TEST_F(Writes, ModeThePcCannotFollowToIsWrittenWhenNotVerified)
{
    // The same refused mode as above, but without verification the line does not have to follow,
    // so the write is let through.
    m_line.Refuse({9600, Parity::None, StopBits::OneAndHalf});
    const auto report = WriteSetting(m_session, Block::StopBitsCode, 1, false);

    ASSERT_TRUE(report) << report.Error().message.toStdString();
    EXPECT_EQ(Sent().back(), "01 06 00 08 00 01");
    EXPECT_FALSE(report->verified);
}

TEST_F(Writes, ExceptionToTheWriteIsReportedAsIs)
{
    m_line.SetResponder([this](const ByteFrame& request, const LineSettings& mode) -> std::vector<Arrival> {
        // Only the write gets an exception, 0x86 being function 06 with the high bit set; the read
        // of the old value goes to the unit as usual. An exception is a definite answer, reported
        // with its own exit code rather than as a failed verification.
        if (request[1] == 0x06)
            return {{2ms, Frame("01 86 03")}};
        return m_unit.Responder()(request, mode);
    });
    const auto report = WriteSetting(m_session, Block::BaudCode, 6, true);

    ASSERT_FALSE(report);
    EXPECT_EQ(report.Error().code, ExitCode::Exception);
    EXPECT_EQ(report.Error().message.toStdString(),
              "/dev/fake station 1: write baud 19200 [01 06 00 03 00 06 F9 C8]: exception 03 (illegal data value)");
}

TEST(LineAfterWrite, ChangesTheOneSettingItsCodeNames)
{
    const LineSettings start {9600, Parity::None, StopBits::One};
    struct Change {
        Block block;
        std::uint16_t code;
        LineSettings after;
    };
    // Each row starts from 9600 8N1 and changes at most one field. A code outside its list must
    // leave the line as it is rather than give an invalid mode.
    const Change kChanges[] = {
        {Block::BaudCode, 6, {19200, Parity::None, StopBits::One}},
        {Block::ParityCode, 2, {9600, Parity::Even, StopBits::One}},
        {Block::StopBitsCode, 2, {9600, Parity::None, StopBits::Two}},
        {Block::BaudCode, 99, start},   // outside the list: the line stays
        {Block::ParityCode, 3, start},
        {Block::Station, 6, start},     // not a line setting
    };
    for (const Change& change : kChanges) {
        EXPECT_EQ(LineAfterWrite(change.block, change.code, start), change.after)
            << static_cast<int>(change.block) << " code " << change.code;
    }
}

} // namespace
