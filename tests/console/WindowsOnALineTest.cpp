// The bus scan window on a bare LineAccess, no main window behind it: what it
// submits (frame, quiet, deadline from the line's pace and kind), how it reads
// frames judged on the line (only those judged against its own read spoil
// it) and where a chosen station goes. The window cannot tell this line from
// the main window's.
#include "console/LineAccess.h"
#include "console/ScanWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

class BareLine final : public LineAccess {
public:
    struct Submitted {
        ByteFrame frame;
        AnswerHandler done;
        bool quiet = false;
        std::chrono::milliseconds deadline{0};
    };

    bool open = true;
    bool gateway = false;
    LinePace pace;
    std::optional<int> chosen;
    std::vector<Submitted> submitted;
    std::vector<JudgedHandler> judged;
    std::size_t answered = 0;

    bool PortOpen() const override { return open; }
    bool SubmitRequest(const ByteFrame& frame, AnswerHandler done, bool quiet) override
    {
        return SubmitRequest(frame, std::move(done), quiet, 1000ms);
    }
    bool SubmitRequest(const ByteFrame& frame, AnswerHandler done, bool quiet,
                       std::chrono::milliseconds deadline) override
    {
        if (!open)
            return false;
        submitted.push_back({frame, std::move(done), quiet, deadline});
        return true;
    }
    const ByteFrame* FrameOnLine() const override
    {
        return answered < submitted.size() ? &submitted[answered].frame : nullptr;
    }
    QMetaObject::Connection OnJudged(QObject*, JudgedHandler handler) override
    {
        judged.push_back(std::move(handler));
        return {};
    }
    QMetaObject::Connection OnPortOpened(QObject*, std::function<void()>) override { return {}; }
    void ObserveExchanges(ExchangeObserver*) override {}
    bool PortIsGateway() const override { return gateway; }
    LinePace Pace() const override { return pace; }
    std::optional<std::uint8_t> ChosenStation() override { return 1; }
    void ChooseStation(int station) override { chosen = station; }

    // The request on the line without its CRC, which the test does not work out.
    ByteFrame OnLineBody() const
    {
        const ByteFrame* frame = FrameOnLine();
        return frame == nullptr || frame->size() < 2 ? ByteFrame{} : ByteFrame(frame->begin(), frame->end() - 2);
    }
    void Judge(ReplyFault fault)
    {
        for (const JudgedHandler& handler : judged)
            handler(ReplyCheck{fault, {}, false, false, 0});
    }
    // Settles the request on the line with the reply taken (an answer or
    // an exception), or as unanswered; the handler may submit the next.
    void Answer(const std::optional<ReplyCheck>& answer)
    {
        Exchange exchange;
        if (answer) {
            exchange.status = answer->exception ? ExchangeStatus::Exception : ExchangeStatus::Answer;
            exchange.answer = *answer;
            exchange.reply = answer->reply;
        }
        Settle(exchange);
    }
    // Settles the request on the line as the window does when its port is
    // closed or lost under it.
    void Fail()
    {
        Exchange exchange;
        exchange.status = ExchangeStatus::LineFailed;
        Settle(exchange);
    }
    void Settle(const Exchange& exchange)
    {
        ASSERT_LT(answered, submitted.size());
        AnswerHandler done = std::move(submitted[answered].done);
        ++answered;
        done(exchange);
    }
    void AnswerWord(std::uint8_t station, std::uint16_t word)
    {
        // The line judged it already: the window reads the register, not the CRC.
        Answer(ReplyCheck{ReplyFault::None,
                          {station, 0x03, 0x02, static_cast<std::uint8_t>(word >> 8),
                           static_cast<std::uint8_t>(word & 0xFF), 0x00, 0x00},
                          false, false, 0});
    }
};

class ScanOnABareLine : public ::testing::Test {
protected:
    void Scan(int from, int to)
    {
        window.findChild<QSpinBox*>(QStringLiteral("ScanFrom"))->setValue(from);
        window.findChild<QSpinBox*>(QStringLiteral("ScanTo"))->setValue(to);
        window.findChild<QAbstractButton*>(QStringLiteral("ScanStart"))->click();
    }
    QTableWidget& Units() { return *window.findChild<QTableWidget*>(QStringLiteral("ScanUnits")); }
    QString Status() { return window.findChild<QLabel*>(QStringLiteral("ScanStatus"))->text(); }

    BareLine line;
    ScanWindow window{line};
};

// Station 7 answers its station register and then its hardware ID, 700.
TEST_F(ScanOnABareLine, AsksTheLineQuietlyAtItsPaceAndChoosesThroughIt)
{
    // Two stop bits and even parity: 12 bits a character at 9600. The read's
    // 8 characters take 10 ms, the answer's 7 another 8.75, the turnaround
    // 50: 68.75, so 69 ms; through a gateway 200 more.
    line.pace = {12.0, 9600};
    line.gateway = true;
    Scan(7, 7);
    ASSERT_EQ(line.submitted.size(), 1U);
    EXPECT_EQ(line.OnLineBody(), (ByteFrame{7, 0x03, 0x00, 0x01, 0x00, 0x01}));
    EXPECT_TRUE(line.submitted[0].quiet);
    EXPECT_EQ(line.submitted[0].deadline, 269ms);
    line.AnswerWord(7, 7);
    // Then the hardware ID, as often as the scan asks for it.
    for (int read = 0; read < 4 && line.FrameOnLine() != nullptr; ++read) {
        ASSERT_EQ(line.OnLineBody(), (ByteFrame{7, 0x03, 0x00, 0x21, 0x00, 0x01}));
        line.AnswerWord(7, 700);
    }
    EXPECT_FALSE(window.Running());

    ASSERT_EQ(Units().rowCount(), 1);
    EXPECT_EQ(Units().item(0, 0)->text(), QStringLiteral("7"));
    EXPECT_EQ(Units().item(0, 1)->text(), QStringLiteral("700"));
    EXPECT_FALSE(line.chosen);
    Units().selectRow(0);
    EXPECT_EQ(line.chosen, 7);
}

// A spoilt frame judged while the scan's own read is on the line is that
// station's trouble, asked again and again spoilt: two units at one address.
// One judged against another caller's request says nothing of the station.
TEST_F(ScanOnABareLine, OnlyFramesJudgedAgainstItsOwnReadSpoilIt)
{
    Scan(2, 3);
    for (int read = 0; read < 8 && line.OnLineBody().at(0) == 2; ++read) {
        line.Judge(ReplyFault::BadCrc);
        line.Answer(std::nullopt);
    }
    ASSERT_EQ(Units().rowCount(), 1);
    EXPECT_EQ(Units().item(0, 0)->text(), QStringLiteral("2"));
    EXPECT_EQ(Units().item(0, 2)->text(), QStringLiteral("两台同地址? (应答错乱)"));

    // Station 3's read waits behind a click: what is judged against the click
    // is not station 3's.
    line.submitted.insert(line.submitted.begin() + static_cast<std::ptrdiff_t>(line.answered),
                          BareLine::Submitted{{1, 0x03, 0x00, 0x28, 0x00, 0x01, 0x00, 0x00}, [](const auto&) {}});
    line.Judge(ReplyFault::BadCrc);
    line.Answer(std::nullopt);
    ASSERT_EQ(line.OnLineBody().at(0), 3);
    line.Answer(std::nullopt);
    EXPECT_EQ(Units().rowCount(), 1) << "station 3 stays silent";
    EXPECT_EQ(Status(), QStringLiteral("扫描完成: 0 台, 1 处冲突"));
}

// The port closed under station 2's ID read: the scan ends there, and says
// so; station 2 is neither a unit without an ID nor silent, and nothing
// more is asked.
TEST_F(ScanOnABareLine, APortLostUnderItEndsTheScanAndTakesNothingForSilence)
{
    Scan(1, 5);
    line.Answer(std::nullopt);
    ASSERT_EQ(line.OnLineBody(), (ByteFrame{2, 0x03, 0x00, 0x01, 0x00, 0x01}));
    line.AnswerWord(2, 2);
    ASSERT_EQ(line.OnLineBody(), (ByteFrame{2, 0x03, 0x00, 0x21, 0x00, 0x01}));
    line.Fail();
    EXPECT_FALSE(window.Running());
    EXPECT_EQ(line.submitted.size(), line.answered) << "nothing asked after the port went";
    EXPECT_EQ(Units().rowCount(), 0);
    EXPECT_EQ(Status(), QStringLiteral("串口未打开或正在自动查找: 扫描中止"));
}

TEST_F(ScanOnABareLine, SendsNothingOnAClosedLine)
{
    line.open = false;
    Scan(1, 5);
    EXPECT_TRUE(line.submitted.empty());
    EXPECT_EQ(Status(), QStringLiteral("请先打开串口"));
}

} // namespace
