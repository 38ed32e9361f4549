// The calibration window on the main window's line in driven time: a unit
// whose fine temperatures are what it measures plus its offset register,
// the samples at the interval, nothing written before the operator
// confirms, the read back and the residual, and a unit that falls silent.
#include "DrivenLine.h"

#include "console/AdvancedWindows.h"
#include "console/CalibrationWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QTableWidget>

#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Start addresses of the two register blocks the simulated unit tells apart, eight channels each;
// they appear as 00 3C and 01 F4 in the request bodies.
constexpr std::uint16_t kFineBlock = 0x003C;
constexpr std::uint16_t kOffsetBlock = 0x01F4;
// The raw reading of a channel that measures nothing. It is passed on without the offset, because
// adding one would turn it into an ordinary number.
constexpr int kError = -2048;

// Request bodies as the unit sees them, CRC left off.
const std::string kReadOffsets = "01 03 01 F4 00 08";
const std::string kReadFine = "01 03 00 3C 00 08";

class CalibrationOnTheLine : public DrivenLine {
protected:
    void StartCalibration()
    {
        StartDriven({20, false, false}, true);
        // Installed before the calibration window is opened, so no request can go out unanswered
        // or unrecorded.
        fake.SetWriteHook([this](std::int32_t, const ByteFrame& request) { Answer(request); });
        auto* windows = window->findChild<AdvancedWindows*>(QStringLiteral("AdvancedWindows"));
        ASSERT_NE(windows, nullptr);
        Click("CalibrationOpen");
        calibration = windows->Calibration();
        ASSERT_NE(calibration, nullptr);
        // Readings are in hundredths of a degree. 2500 with no offset equals the reference of
        // 25.00, so a channel the test leaves alone needs no correction.
        for (auto& channel : m_measured)
            channel = {2500};
    }

    void Answer(const ByteFrame& request)
    {
        // Recorded before the unit decides whether to answer, so requests that are lost, refused
        // or met with silence are in the list as well.
        m_frames.push_back(BytesToHexText(ByteFrame(request.begin(), request.end() - 2)));
        m_sentAt.push_back(Now());
        // Without a value the unit answers without limit. With 2, the first two requests count it
        // down to 0 and the third gets nothing.
        if (m_answers && (*m_answers)-- <= 0)
            return;
        const auto address = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
        // Offset registers follow the channels, so 01 F5 gives CH2. The number has no meaning for
        // other blocks and is used only for writes.
        const int channel = address - kOffsetBlock + 1;
        // Starts as a copy of the request, which is already the right answer to a successful
        // single-register write; the other branches replace it.
        ByteFrame answer(request.begin(), request.end() - 2);
        // Returns before the register is touched: the unit never saw this write. In the
        // lost-answer case further down the value is stored first, and to the sender the two look
        // the same.
        if (request[1] == 0x06 && m_lostWrites[channel] > 0) {
            --m_lostWrites[channel];
            return;
        }
        if (request[1] == 0x06 && m_writeRefusal) {
            // An exception answers with the function code plus 0x80, so 06 becomes 86, followed by
            // the code.
            answer = {request[0], 0x86, *m_writeRefusal};
        } else if (request[1] == 0x06) {
            // The echo goes out whether or not the value was stored, so only a read back can
            // reveal a unit that keeps nothing. The cast makes FF FD the negative offset -3.
            if (m_keepsWrites)
                m_offsets.at(address - kOffsetBlock) = static_cast<std::int16_t>(request[4] << 8 | request[5]);
            if (m_lostAnswers[channel] > 0) {
                --m_lostAnswers[channel];
                return;
            }
        } else {
            // The byte count is two per register, so a read of eight announces 16.
            answer = {request[0], 0x03, static_cast<std::uint8_t>(2 * request[5])};
            // Other blocks read each channel's offset as from CH1; a read of
            // offsets may start at any channel.
            const std::size_t first = address >= kOffsetBlock ? address - kOffsetBlock : 0;
            for (std::size_t ch = 0; ch < request[5]; ++ch) {
                int value = m_offsets.at(first + ch);
                if (address == kFineBlock) {
                    // A series is stepped through by the number of fine reads so far, and its last
                    // value repeats once it runs out, so {2490} reads as 24.90 throughout.
                    const int measured = m_measured.at(ch).at(std::min(m_fineReads, m_measured.at(ch).size() - 1));
                    value = measured == kError ? kError : measured + value;
                }
                answer.push_back(static_cast<std::uint8_t>(value >> 8));
                answer.push_back(static_cast<std::uint8_t>(value));
            }
            // Counted after the whole block, so the channels of one read all come from the same
            // sample.
            if (address == kFineBlock)
                ++m_fineReads;
        }
        m_due.push_back({Now() + 20, WithCrc16(answer)});
    }

    template <typename T>
    T* In(const char* name)
    {
        auto* control = calibration->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // The line's timers as DrivenLine runs them, and the sampling interval
    // from the moment its timer starts.
    void RunCalibration(std::uint32_t ms)
    {
        QTimer* timer = In<QTimer>("CalibTimer");
        for (std::uint32_t i = 0; i < ms; ++i) {
            // Noted before the millisecond runs, because an answer arriving in it may start the
            // timer; the interval must then count from that moment.
            const bool wasActive = timer->isActive();
            Run(1);
            if (!timer->isActive())
                continue;
            if (!wasActive) {
                m_calibDue = Now() + static_cast<std::uint32_t>(timer->interval());
            } else if (Now() >= m_calibDue) {
                // Adds to the due time and not to the present, so the samples keep their distance
                // however the steps fall.
                m_calibDue += static_cast<std::uint32_t>(timer->interval());
                FireTimer(timer);
            }
        }
    }

    void Choose(int samples, double seconds, int channels)
    {
        In<QSpinBox>("CalibSamples")->setValue(samples);
        In<QDoubleSpinBox>("CalibInterval")->setValue(seconds);
        auto* table = In<QTableWidget>("CalibTable");
        // Only unticks rows from the given count on, so it relies on them being ticked at the
        // start and cannot widen an earlier choice.
        for (int row = channels; row < 8; ++row)
            table->item(row, 0)->setCheckState(Qt::Unchecked);
    }

    // Channels count from 1 as on the screen, rows from 0.
    QString Cell(int channel, int column) { return In<QTableWidget>("CalibTable")->item(channel - 1, column)->text(); }
    QStringList Row(int channel)
    {
        // Leaves out the tick box and the reference, so index 0 of the result is the mean and
        // index 4 the status.
        QStringList cells;
        for (int column = 2; column < 9; ++column)
            cells << Cell(channel, column);
        return cells;
    }
    QString Status() { return In<QLabel>("CalibStatus")->text(); }

    std::vector<std::uint32_t> SentAt(const std::string& body) const
    {
        std::vector<std::uint32_t> at;
        // Pairs each frame with its time by position, so a test that clears one of the two lists
        // must clear the other before asking here.
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            if (m_frames[i] == body)
                at.push_back(m_sentAt[i]);
        }
        return at;
    }
    std::size_t Writes() const
    {
        // The function code is the second byte of the text, at characters 3 and 4.
        return static_cast<std::size_t>(
            std::count_if(m_frames.begin(), m_frames.end(), [](const std::string& f) { return f.substr(3, 2) == "06"; }));
    }

    CalibrationWindow* calibration = nullptr;
    std::array<std::vector<int>, 8> m_measured;
    // In hundredths like the readings: 5 is an offset of 0.05, added to what the channel measures.
    std::array<std::int16_t, 8> m_offsets{};
    std::size_t m_fineReads = 0;
    std::optional<int> m_answers; // requests answered before it falls silent
    bool m_keepsWrites = true;
    std::optional<std::uint8_t> m_writeRefusal; // the exception a write gets
    std::map<int, int> m_lostWrites;  // by channel: its next writes never reach the unit
    std::map<int, int> m_lostAnswers; // by channel: its next writes are kept, their answers lost
    std::vector<std::string> m_frames;
    std::uint32_t m_calibDue = 0;
};

TEST_F(CalibrationOnTheLine, MeasuresShowsTheTableAndWritesOnlyWhenConfirmed)
{
    StartCalibration();
    // CH1 24.90, 24.92, 24.94, then 24.92 on; CH2 measures 25.13 with 0.05 in
    // force and has a reference of its own; CH3 open; CH4 does not settle
    // (24.90, 25.00); CH5 reads its reference; CH6 to CH8 not chosen.
    m_measured[0] = {2490, 2492, 2494, 2492};
    m_measured[1] = {2513};
    m_measured[2] = {kError};
    m_measured[3] = {2490, 2500, 2490};
    m_offsets[1] = 5;
    Choose(3, 1.0, 5);
    In<QTableWidget>("CalibTable")->item(1, 1)->setText(QStringLiteral("25.10"));

    Click("CalibMeasure");
    // Enough for the samples at about 0, 1 and 2 seconds and the last answer.
    RunCalibration(2500);
    EXPECT_EQ(m_frames, (std::vector<std::string>{kReadOffsets, kReadFine, kReadFine, kReadFine}));
    const auto fineAt = SentAt(kReadFine);
    ASSERT_EQ(fineAt.size(), 3U);
    EXPECT_EQ(fineAt[1] - fineAt[0], 1000U);
    EXPECT_EQ(fineAt[2] - fineAt[1], 1000U);

    // mean, spread, offset, new offset, status, after, residual
    EXPECT_EQ(Row(1), (QStringList{"24.920", "0.04", "0.00", "0.08", "待写入", "", ""}));
    // The mean already contains the offset in force: 25.13 + 0.05 = 25.18. Against the reference
    // 25.10 the new offset is 0.05 + 25.10 - 25.18 = -0.03. A formula that forgot the old offset
    // would give -0.08.
    EXPECT_EQ(Row(2), (QStringList{"25.180", "0.00", "0.05", "-0.03", "待写入", "", ""}));
    EXPECT_EQ(Row(3), (QStringList{"错误", "-", "0.00", "-", "错误", "", ""}));
    // Samples of 24.90, 25.00 and 24.90 spread by 0.10 and count as unsettled, where the 0.04 of
    // CH1 is accepted. A mean is shown, but no offset is derived from it.
    EXPECT_EQ(Row(4), (QStringList{"24.933", "0.10", "0.00", "-", "未稳定", "", ""}));
    EXPECT_EQ(Row(5), (QStringList{"25.000", "0.00", "0.00", "0.00", "无需修改", "", ""}));
    EXPECT_EQ(Row(6), (QStringList{"", "", "", "", "", "", ""}));
    EXPECT_TRUE(In<QAbstractButton>("CalibWrite")->isEnabled());
    EXPECT_EQ(Status(), QStringLiteral("站1: 测量完成, 未写入; 确认新偏移值后点击 写入"));

    RunCalibration(5000);
    EXPECT_EQ(Writes(), 0U) << "nothing goes out until the operator confirms";

    m_frames.clear();
    m_sentAt.clear();
    Click("CalibWrite");
    RunCalibration(4000);
    // Only the two channels with a changed offset are written, 8 as 00 08 and -3 as FF FD. The
    // read back and a fresh set of samples follow.
    EXPECT_EQ(m_frames, (std::vector<std::string>{"01 06 01 F4 00 08", "01 06 01 F5 FF FD", kReadOffsets, kReadFine,
                                                  kReadFine, kReadFine}));
    EXPECT_EQ(m_offsets, (std::array<std::int16_t, 8>{8, -3, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(m_sentAt.size(), 6U);
    EXPECT_GE(m_sentAt[3] - m_sentAt[2], 1000U) << "the unit measures with its new offset first";
    EXPECT_EQ(Row(1), (QStringList{"24.920", "0.04", "0.00", "0.08", "已写入", "25.000", "0.000"}));
    // With the new offset the unit reports 25.13 - 0.03 = 25.10, this channel's own reference, so
    // the residual is zero.
    EXPECT_EQ(Row(2), (QStringList{"25.180", "0.00", "0.05", "-0.03", "已写入", "25.100", "0.000"}));
    EXPECT_EQ(Row(3).mid(5), (QStringList{"错误", "-"}));
    // An unsettled channel is measured again as well but keeps its status, and its residual is
    // 24.90 - 25.00 = -0.100.
    EXPECT_EQ(Row(4).mid(4), (QStringList{"未稳定", "24.900", "-0.100"}));
    EXPECT_EQ(Status(), QStringLiteral("站1: 校准完成, 偏移值已写入并校验"));
    EXPECT_FALSE(In<QAbstractButton>("CalibWrite")->isEnabled());
}

TEST_F(CalibrationOnTheLine, AUnitThatFallsSilentWhileSampledIsNotWritten)
{
    StartCalibration();
    m_measured[0] = {2490};
    m_answers = 2; // the offsets and the first sample
    Choose(3, 1.0, 1);

    Click("CalibMeasure");
    RunCalibration(5000);
    EXPECT_EQ(m_frames, (std::vector<std::string>{kReadOffsets, kReadFine, kReadFine}))
        << "the third sample is not asked for after the second went unanswered";
    EXPECT_EQ(Status(), QStringLiteral("站1: 采样: 无应答, 未写入"));
    EXPECT_FALSE(In<QAbstractButton>("CalibWrite")->isEnabled());
    EXPECT_TRUE(In<QAbstractButton>("CalibMeasure")->isEnabled());
    EXPECT_EQ(Cell(1, 5), QString()) << "no new offset is offered";
}

TEST_F(CalibrationOnTheLine, StopEndsTheRunAndALateAnswerChangesNothing)
{
    StartCalibration();
    m_measured[0] = {2490};
    Choose(2, 1.0, 1); // the answer on the line would complete the measurement
    Click("CalibMeasure");
    // A stop at this point leaves one answer under way, which then arrives while no run is there
    // to take it.
    RunCalibration(1030); // the second sample is on the line, its answer 20 ms off
    ASSERT_EQ(m_frames, (std::vector<std::string>{kReadOffsets, kReadFine, kReadFine}));
    Click("CalibStop");
    RunCalibration(3000);
    EXPECT_EQ(m_frames.size(), 3U) << "nothing after the stop";
    EXPECT_EQ(Status(), QStringLiteral("站1: 已停止, 未写入"));
    EXPECT_EQ(Cell(1, 2), QString()) << "the answer that came after the stop is not taken";
    EXPECT_FALSE(In<QAbstractButton>("CalibWrite")->isEnabled());
}

TEST_F(CalibrationOnTheLine, AClickBetweenSamplesTakesItsTurnOnTheLine)
{
    StartCalibration();
    Choose(2, 1.0, 1);
    Click("CalibMeasure");
    RunCalibration(500);
    Click("Command8"); // 读取CH1 of the main window
    RunCalibration(1000);
    // The other request fits between the samples, and its answer is not mistaken for a sample: the
    // calibration still sends its second read and completes.
    EXPECT_EQ(m_frames, (std::vector<std::string>{kReadOffsets, kReadFine, "01 03 00 28 00 01", kReadFine}));
    EXPECT_EQ(Status(), QStringLiteral("站1: 测量完成, 没有需要写入的偏移值"));
}

TEST_F(CalibrationOnTheLine, AWriteTheUnitDoesNotKeepIsCaughtByTheReadBack)
{
    StartCalibration();
    m_measured[0] = {2490};
    m_keepsWrites = false;
    Choose(1, 1.0, 1);
    Click("CalibMeasure");
    RunCalibration(100);
    Click("CalibWrite");
    RunCalibration(3000);
    EXPECT_EQ(m_frames.back(), kReadOffsets) << "no residual is measured for a write that did not take";
    // The value wanted is 25.00 - 24.90 = 0.10, while the register still reads 0 although the
    // write was acknowledged.
    EXPECT_EQ(Status(), QStringLiteral("站1: 写入未生效: CH1 写入 0.10, 读回 0.00"));
    EXPECT_EQ(Cell(1, 6), QStringLiteral("待写入"));
}

TEST_F(CalibrationOnTheLine, AWriteRefusedWithAnExceptionEndsTheRunNamingItsCode)
{
    StartCalibration();
    m_measured[0] = {2490};
    m_writeRefusal = 0x0B;
    Choose(1, 1.0, 1);
    Click("CalibMeasure");
    RunCalibration(100);
    Click("CalibWrite");
    RunCalibration(3000);
    // A refusal is an answer, so it ends the run at once; only a write that got no answer is read
    // back and possibly repeated.
    EXPECT_EQ(Writes(), 1U) << "a refused write is not sent again";
    EXPECT_EQ(Status(), QStringLiteral("站1: 写入 CH1: 异常应答 0B, 偏移值可能已部分写入, 请读回确认"));
}

// A write whose answer is lost is read back before the next goes out, and
// sent again only when it did not take. CH1 is to get 0.10, CH2 0.20.
struct LostWriteCase {
    const char* name;
    // Channel to number of losses: {1, 2} loses both the first write to CH1 and its repetition.
    std::map<int, int> lostWrites;
    std::map<int, int> lostAnswers;
    std::vector<std::string> frames; // from 写入 on
    const char* status;
};

void PrintTo(const LostWriteCase& c, std::ostream* os)
{
    *os << c.name;
}

// Offsets in hundredths: 0.10 is 10, sent as 00 0A, and 0.20 is 20, sent as 00 14.
const std::string kWriteCh1 = "01 06 01 F4 00 0A";
const std::string kWriteCh2 = "01 06 01 F5 00 14";
// Reads the one register in doubt, unlike the read of all eight that closes a completed run.
const std::string kReadCh1 = "01 03 01 F4 00 01";
const std::string kReadCh2 = "01 03 01 F5 00 01";
const char* const kCalibrated = "站1: 校准完成, 偏移值已写入并校验";

// The last two rows fail in the same way but end in different messages. When CH1 never took, the
// unit is unchanged; when CH2 fails, CH1 already has its new offset, so the operator is told to
// look.
const LostWriteCase kLostWrites[] = {
    {"AnswerLostButKeptIsNotSentAgain", {}, {{1, 1}}, {kWriteCh1, kReadCh1, kWriteCh2, kReadOffsets, kReadFine},
     kCalibrated},
    {"NeverReachedIsSentAgainAfterTheReadBack", {{1, 1}}, {},
     {kWriteCh1, kReadCh1, kWriteCh1, kWriteCh2, kReadOffsets, kReadFine}, kCalibrated},
    {"NeverReachedTwiceStopsBeforeTheNextChannel", {{1, 2}}, {}, {kWriteCh1, kReadCh1, kWriteCh1, kReadCh1},
     "站1: 写入未生效: CH1 写入 0.10, 读回 0.00"},
    {"ALaterChannelThatNeverTookLeavesTheOperatorToLook", {{2, 2}}, {},
     {kWriteCh1, kWriteCh2, kReadCh2, kWriteCh2, kReadCh2},
     "站1: 写入未生效: CH2 写入 0.20, 读回 0.00, 偏移值可能已部分写入, 请读回确认"},
};

class LostWrites : public CalibrationOnTheLine, public ::testing::WithParamInterface<LostWriteCase> {};

TEST_P(LostWrites, AreSettledByReadingBack)
{
    const LostWriteCase& c = GetParam();
    StartCalibration();
    m_measured[0] = {2490};
    m_measured[1] = {2480};
    m_lostWrites = c.lostWrites;
    m_lostAnswers = c.lostAnswers;
    Choose(1, 1.0, 2);
    Click("CalibMeasure");
    RunCalibration(100);
    // Checks that the second write is really due before it is confirmed; otherwise a shorter frame
    // list could have another cause.
    ASSERT_EQ(Row(2).mid(3, 2), (QStringList {"0.20", "待写入"}));
    m_frames.clear();
    Click("CalibWrite");
    RunCalibration(10000);
    EXPECT_EQ(m_frames, c.frames);
    EXPECT_EQ(Status(), QString::fromUtf8(c.status));
}

INSTANTIATE_TEST_SUITE_P(CalibrationOnTheLine, LostWrites, ::testing::ValuesIn(kLostWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibrationOnTheLine, ReferencesAndStationAreCheckedBeforeAnythingIsSent)
{
    StartCalibration();
    struct Refusal {
        const char* station;
        const char* reference;
        const char* maxSpread;
        const char* status;
    };
    // Each row spoils one field and keeps the other two valid, so the status shows which check
    // refused. A negative spread is turned down with the same words as text that is no number.
    const Refusal kRefusals[] = {
        {"1", "warm", "0.05", "CH1 的参考值不是数字: warm"},
        {"1", "25", "-1", "最大离散不是数字: -1"},
        {"0", "25", "0.05", "校准需要单元自己的站地址(1-247), 站0会写入线上所有单元"},
    };
    for (const Refusal& refusal : kRefusals) {
        // The fields are set anew in each round, so a bad value from the row before cannot cause
        // the refusal.
        Box("Slaveaddr")->setText(QString::fromLatin1(refusal.station));
        In<QLineEdit>("CalibReference")->setText(QString::fromLatin1(refusal.reference));
        In<QLineEdit>("CalibMaxSpread")->setText(QString::fromLatin1(refusal.maxSpread));
        Click("CalibMeasure");
        RunCalibration(100);
        EXPECT_EQ(Status(), QString::fromUtf8(refusal.status));
    }
    // Checked after the last round, so it covers the rows together: not even the reading of the
    // offsets went out.
    EXPECT_EQ(m_frames, std::vector<std::string>{});
}

} // namespace
