// "通讯统计" on the main window's line in driven time: the operator's reads
// answered at known delays, spoilt or too late, and the window's rows as
// worked out by hand; "清零" and a new "打开" start them over.
#include "DrivenLine.h"

#include "console/AdvancedWindows.h"
#include "console/LineStatsWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include <deque>
#include <optional>

namespace {

// CH1's read at station 1 and its answer, CRCs worked out apart from the
// console's codec; the spoilt one has its last byte changed.
const char* const kReadCh1 = "01 03 00 28 00 01 04 02";
const char* const kAnswer = "01 03 02 00 FD 79 C5";
const char* const kSpoilt = "01 03 02 00 FD 79 C6";

class LineStatsOnTheLine : public DrivenLine {
protected:
    struct Reply {
        std::uint32_t afterMs;
        const char* bytes;
    };

    void StartStats()
    {
        StartDriven({}, true);
        fake.SetWriteHook([this](std::int32_t, const ByteFrame& request) {
            m_frames.push_back(BytesToHexText(request));
            if (m_replies.empty())
                return;
            const Reply reply = m_replies.front();
            m_replies.pop_front();
            m_due.push_back({Now() + reply.afterMs, *HexTextToBytes(reply.bytes)});
        });
        windows = window->findChild<AdvancedWindows*>(QStringLiteral("AdvancedWindows"));
        ASSERT_NE(windows, nullptr);
        Click("LineStatsOpen");
        stats = windows->LineStats();
        ASSERT_NE(stats, nullptr);
    }

    // The operator reads CH1 and waits until the line is free again.
    void ReadCh1(std::optional<Reply> reply)
    {
        if (reply)
            m_replies.push_back(*reply);
        Click("Command8");
        for (std::uint32_t ms = 0; ms < 5000 && (window->RequestOutstanding() || Timer("LineGuard")->isActive()); ++ms)
            Run(1);
        ASSERT_FALSE(window->RequestOutstanding());
    }

    std::vector<std::vector<QString>> Rows()
    {
        FireTimer(ControlIn<QTimer>(stats, "StatsRefresh"));
        return TableTexts(*ControlIn<QTableWidget>(stats, "StatsTable"));
    }

    AdvancedWindows* windows = nullptr;
    LineStatsWindow* stats = nullptr;
    std::deque<Reply> m_replies;
    std::vector<std::string> m_frames;
};

std::vector<QString> Texts(std::initializer_list<const char*> texts)
{
    std::vector<QString> row;
    for (const char* text : texts)
        row.push_back(QString::fromUtf8(text));
    return row;
}

// At 9600 8N1 the read is 8.334 ms on the wire and its answer 7.292 ms: an
// answer whole 20 ms after the send (the clock and the answer poll both on
// even milliseconds) began 4.374 ms after the read's last bit, one whole at
// 30 ms 14.374 ms after. The spoilt answer is station 1's garbled reply;
// the answer at 1100 ms comes after the 1000 ms deadline and is dropped
// late while the line is kept quiet, taken by the 50 ms poll at once:
// 1084.374 ms. Sorted 4.374, 14.374, 1084.374: median the 2nd by nearest
// rank, 95th, 99th and worst the 3rd.
TEST_F(LineStatsOnTheLine, RowsShowTheFiguresWorkedOutAndStartOver)
{
    StartStats();
    ASSERT_EQ(Now() % 2, 0U);
    ReadCh1(Reply {20, kAnswer});
    ReadCh1(Reply {20, kSpoilt});
    // Sent on a 50 ms poll, the late answer is taken on one.
    while (Now() % 50 != 0)
        Run(1);
    ReadCh1(Reply {1100, kAnswer});
    while (Now() % 2 != 0)
        Run(1);
    ReadCh1(Reply {30, kAnswer});
    ASSERT_EQ(m_frames, std::vector<std::string>(4, kReadCh1));

    const auto station1 = Texts({"1", "4", "2", "0", "2", "1", "1", "0", "14.4", "1084.4", "1084.4", "1084.4"});
    auto line = station1;
    line.front() = QStringLiteral("全线");
    EXPECT_EQ(Rows(), (std::vector<std::vector<QString>> {line, station1}));
    auto* table = ControlIn<QTableWidget>(stats, "StatsTable");
    EXPECT_EQ(table->item(1, 5)->toolTip(), QStringLiteral("CRC错误 1"));
    EXPECT_EQ(ControlIn<QLabel>(stats, "StatsUnrequested")->text(), QStringLiteral("无请求时收到: 0"));

    // Since the port opened: the same two answers.
    ControlIn<QComboBox>(stats, "StatsSpan")->setCurrentIndex(1);
    EXPECT_EQ(Rows(), (std::vector<std::vector<QString>> {line, station1}));

    const auto none = Texts({"全线", "0", "0", "0", "0", "0", "0", "0", "-", "-", "-", "-"});
    ControlIn<QAbstractButton>(stats, "StatsReset")->click();
    EXPECT_EQ(Rows(), (std::vector<std::vector<QString>> {none}));

    // Kept current while the operator works; a new "打开" starts over too.
    ReadCh1(Reply {20, kAnswer});
    EXPECT_EQ(Rows().size(), 2U);
    Click("cmdClosePort");
    Click("cmdOpenPort");
    ASSERT_TRUE(window->Comm().PortOpen());
    EXPECT_EQ(Rows(), (std::vector<std::vector<QString>> {none}));
}

TEST_F(LineStatsOnTheLine, OpensOnceAndOnlyInTheAdvancedView)
{
    StartStats();
    Click("LineStatsOpen");
    EXPECT_EQ(window->findChildren<LineStatsWindow*>().size(), 1U);
    window->SetAdvancedView(false);
    EXPECT_FALSE(Control<QWidget>("LineStatsOpen")->isVisibleTo(window.get()));
}

} // namespace
