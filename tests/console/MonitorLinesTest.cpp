// The monitor kept to its newest lines: with a bound of 10 lines the window
// drops the oldest, a line at the top says how many went, a clear starts
// afresh, and 保存监视 saves what is shown.
#include "WindowFixture.h"

#include "console/AdvancedWindows.h"
#include "console/MonitorLines.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class MonitorBound : public WindowFixture {
protected:
    void SetUp() override
    {
        Start();
        bound = window->findChild<MonitorLines*>(QStringLiteral("MonitorLines"));
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(bound->MostLines(), MonitorLines::kMostLines);
        bound->SetMostLines(10);
    }

    void Append(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            window->AppendMonitor(QStringLiteral("L%1").arg(i));
    }

    // The shown lines as the operator reads them.
    QStringList Shown() { return Monitor().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    static QStringList Lines(int from, int to)
    {
        QStringList lines;
        for (int i = from; i <= to; ++i)
            lines << QStringLiteral("L%1").arg(i);
        return lines;
    }

    MonitorLines* bound = nullptr;
};

QString Notice(int dropped)
{
    return QStringLiteral("(监视只保留最新的 10 行: 之前的 %1 行已删除)").arg(dropped);
}

TEST_F(MonitorBound, TheOldestGoAndOneLineSaysHowMany)
{
    // The four lines the window starts with and six more: at the bound.
    Append(1, 6);
    EXPECT_EQ(Shown().size(), 10);
    EXPECT_EQ(Shown().front(), QStringLiteral("本软件不支持43000波特率"));
    // One more: the notice and the newest eight of eleven, three gone.
    Append(7, 7);
    EXPECT_EQ(Shown(), QStringList({Notice(3), QStringLiteral("温度精确到一位小数点")}) + Lines(1, 7));
    Append(8, 8);
    EXPECT_EQ(Shown().size(), 10) << "up to the bound again, the notice included";
    // Past it again: the notice stays one line, its count grows.
    Append(9, 9);
    EXPECT_EQ(Shown(), QStringList {Notice(5)} + Lines(2, 9));
    // Two by two from there: each second line goes past the bound.
    Append(10, 29);
    EXPECT_EQ(Shown(), QStringList {Notice(25)} + Lines(22, 29));
    EXPECT_EQ(bound->Dropped(), 25);
}

TEST_F(MonitorBound, AClearStartsAfresh)
{
    Append(1, 7);
    ASSERT_EQ(Shown().front(), Notice(3));
    Click("Command23");
    EXPECT_EQ(Monitor(), QStringLiteral(" "));
    Append(1, 10);
    EXPECT_EQ(Shown().size(), 10) << "the first runs on from the blank the clear leaves: not yet past it";
    Append(11, 11);
    EXPECT_EQ(Shown(), QStringList {Notice(3)} + Lines(4, 11)) << "counted from the clear";
}

TEST_F(MonitorBound, SavingTheMonitorSavesWhatIsShown)
{
    Append(1, 20);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("monitor.txt"));
    auto* windows = window->findChild<AdvancedWindows*>(QStringLiteral("AdvancedWindows"));
    ASSERT_NE(windows, nullptr);
    windows->SetFileChooser(
        [&folder](const QString&, const QString&) { return folder.filePath(QStringLiteral("monitor.txt")); });
    Click("MonitorSave");
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), Monitor());
    EXPECT_TRUE(Monitor().startsWith(Notice(15) + QLatin1Char('\n'))) << Monitor().toStdString();
}

// Undo would keep every line ever shown, the dropped ones too, and let a
// Ctrl+Z take back what the line brought.
TEST_F(MonitorBound, TheMonitorKeepsNoUndoHistory)
{
    Append(1, 3);
    auto* monitor = Control<QPlainTextEdit>("txtMonitor");
    EXPECT_FALSE(monitor->document()->isUndoAvailable());
    monitor->undo();
    EXPECT_TRUE(Monitor().endsWith(QStringLiteral("L3\n")));
}

} // namespace
