#include "line/OwedLedger.h"

#include "protocol/FrameCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

ByteFrame Hex(const std::string& text)
{
    return HexTextToBytes(text, " ").value();
}

constexpr const char* kReadCh1 = "01 03 00 28 00 01 04 02";
constexpr const char* kReadAll = "01 03 00 28 00 08 C4 04";

// A wall clock the test sets, in milliseconds since the epoch.
struct Wall {
    std::int64_t now = 1'800'000'000'000;
    OwedLedger::WallClock Clock()
    {
        return [this] { return now; };
    }
};

class Ledger : public ::testing::Test {
protected:
    QTemporaryDir m_folder;
    Wall m_wall;
    // A path that is no device: its identity is its name alone.
    OwedLedger Of(const QString& line) { return OwedLedger(line, m_folder.path(), m_wall.Clock()); }
};

TEST_F(Ledger, WhatOneProgramOwesTheNextReadsOnItsOwnTimeScale)
{
    const OwedLedger first = Of(QStringLiteral("rtu+tcp://127.0.0.1:4001"));
    // The first program's clock stands at 50 s; it sent the reads 2 s and
    // 1 s before.
    first.Store({{Hex(kReadCh1), 48s}, {Hex(kReadAll), 49s}}, 50s);
    ASSERT_TRUE(QFile::exists(first.Path()));

    // The next one starts 3 s later, its own clock at 7 s: the reads were
    // sent 5 and 4 s ago.
    m_wall.now += 3000;
    const std::vector<OwedAnswer> owed = Of(QStringLiteral("rtu+tcp://127.0.0.1:4001")).Load(7s);
    ASSERT_EQ(owed.size(), 2u);
    EXPECT_EQ(BytesToHexText(owed[0].request), kReadCh1);
    EXPECT_EQ(owed[0].sent, 2s);
    EXPECT_EQ(BytesToHexText(owed[1].request), kReadAll);
    EXPECT_EQ(owed[1].sent, 3s);

    // Another line owes nothing of it.
    EXPECT_TRUE(Of(QStringLiteral("rtu+tcp://127.0.0.1:4002")).Load(7s).empty());
}

TEST_F(Ledger, AnswersOlderThanTheLatestAreNoLongerOwed)
{
    const OwedLedger ledger = Of(QStringLiteral("rtu+tcp://gw:4001"));
    ledger.Store({{Hex(kReadCh1), 0s}, {Hex(kReadAll), 10s}}, 10s);
    m_wall.now += 6000; // the first is 16 s old, past the 15 s any answer takes
    const std::vector<OwedAnswer> owed = ledger.Load(100s);
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(BytesToHexText(owed[0].request), kReadAll);
    EXPECT_EQ(owed[0].sent, 94s);
}

TEST_F(Ledger, NothingOwedLeavesNoFile)
{
    const OwedLedger ledger = Of(QStringLiteral("rtu+tcp://gw:4001"));
    ledger.Store({{Hex(kReadCh1), 0s}}, 1s);
    ASSERT_TRUE(QFile::exists(ledger.Path()));
    ledger.Store({}, 2s);
    EXPECT_FALSE(QFile::exists(ledger.Path()));
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 0) << "no temporary left either";
}

TEST_F(Ledger, ABrokenFileIsReadAsFarAsItMakesSense)
{
    const OwedLedger ledger = Of(QStringLiteral("rtu+tcp://gw:4001"));
    ledger.Store({{Hex(kReadCh1), 9s}}, 10s);
    QFile file(ledger.Path());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // A line without a time, one with a time in the future, hex that is none.
    file.write("01 03 00 28\n99999999999999 01 03 00 28 00 01 04 02\n1800000000000 zz 03\n");
    file.close();
    const std::vector<OwedAnswer> owed = ledger.Load(10s);
    ASSERT_EQ(owed.size(), 1u);
    EXPECT_EQ(BytesToHexText(owed[0].request), kReadCh1);
}

TEST(LedgerDevice, ANewDeviceUnderTheSameNameOwesNothingOfTheOld)
{
    // A pseudo-terminal's node is made anew for each one opened: the same
    // path later is another device.
    QTemporaryDir folder;
    Wall wall;
    const QString pty = QStringLiteral("/dev/ptmx");
    const OwedLedger ledger(pty, folder.path(), wall.Clock());
    ledger.Store({{Hex(kReadCh1), 0s}}, 1s);
    ASSERT_EQ(ledger.Load(1s).size(), 1u) << "the same node: still owed";
    QFile file(ledger.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // As written by a program that opened the node before it was made again.
    text.replace(0, text.indexOf('\n'), QByteArray("/dev/ptmx 1281 1.0"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    EXPECT_TRUE(ledger.Load(1s).empty());
}

TEST(LedgerFolder, OnlyAFolderOfTheUsersOwnIsUsed)
{
    QTemporaryDir base;
    const QString open = base.path() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_TRUE(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther |
                                                QFile::ExeOther | QFile::ReadOther));
    const QString link = base.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(base.path(), link));

    struct Case {
        QString chosen;
        bool used;
    };
    const Case cases[] = {
        {base.path() + QStringLiteral("/new"), true}, // made, for the user alone
        {open, false},                                // others may write there
        {link, false},                                // a link may lead anywhere
    };
    for (const Case& c : cases) {
        qputenv("TK47_LINE_STATE", c.chosen.toLocal8Bit());
        EXPECT_EQ(OwedLedger::DefaultFolder().isEmpty(), !c.used) << c.chosen.toStdString();
    }
    qunsetenv("TK47_LINE_STATE");
    EXPECT_EQ(QFile::permissions(base.path() + QStringLiteral("/new")) & (QFile::WriteOther | QFile::WriteGroup),
              QFile::Permissions());
}

TEST(LedgerLines, KeptForSerialDevicesAndRtuGatewaysOnly)
{
    EXPECT_TRUE(OwedLedger::KeptFor(QStringLiteral("/dev/ptmx")));
    EXPECT_TRUE(OwedLedger::KeptFor(QStringLiteral("rtu+tcp://127.0.0.1:4001")));
    EXPECT_FALSE(OwedLedger::KeptFor(QStringLiteral("tcp://127.0.0.1:502"))) << "Modbus TCP numbers its answers";
    EXPECT_FALSE(OwedLedger::KeptFor(QStringLiteral("/etc/hostname"))) << "a regular file is no line";
    EXPECT_FALSE(OwedLedger::KeptFor(QStringLiteral("/no/such/device")));
}

} // namespace
