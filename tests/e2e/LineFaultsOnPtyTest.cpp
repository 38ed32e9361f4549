// Faults on the line between the real window and tk47m-sim: replies spoilt,
// refused, split or far too long, and the device going away under an open
// port. Whatever the line does, nothing is decoded from a frame that is not
// whole and sound, "关闭" and "打开" still work, and a healthy device on the
// same COM number is served afterwards.
#include "ConsoleOnPty.h"
#include "ModbusText.h"

#include "protocol/FrameCodec.h"
#include "serial/cComm.h"
#include "support/QtDriving.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const QStringList kTemperatureBoxes {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"};
const QStringList kBlank(8, QStringLiteral(" "));
// Every channel of a simulator started with no --res.
const QStringList kRoomTemperature(8, QStringLiteral("25"));

const QString kReceived = QStringLiteral("接收: ");
const QString kSent = QStringLiteral("发送: ");

// A flood of 24000 bytes is taken at 1 KiB per 50 ms poll: over a second.
constexpr int kFaultBoundMs = 15000;
constexpr int kExitBoundMs = 10000;

ByteFrame Joined(const std::vector<ByteFrame>& frames)
{
    ByteFrame all;
    for (const ByteFrame& frame : frames)
        all.insert(all.end(), frame.begin(), frame.end());
    return all;
}

QStringList Args(const std::vector<const char*>& flags)
{
    QStringList args;
    for (const char* flag : flags)
        args << QString::fromUtf8(flag);
    return args;
}

// Socket-notifier activations anywhere in the program while it lives: a
// vanished device that is still watched raises them without pause.
class SocketActivity : public QObject {
public:
    SocketActivity() { QCoreApplication::instance()->installEventFilter(this); }
    ~SocketActivity() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::SockAct)
            ++m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    int m_count = 0;
};

class LineFaultsOnPty : public ConsoleOnPty {
protected:
    // What the device under test has put on the line, from its "tx" log lines.
    struct Sent {
        bool complete = false; // the last burst of the reply has gone out
        QString hex;           // empty when the device logged only a size
        qsizetype size = 0;
    };

    // StartOpenOnSimulator, with the reply cycle watched: each frame the
    // window judges, the answer it takes and every frame it drops, is kept in
    // m_taken.
    ::testing::AssertionResult StartWatched(const QStringList& flags)
    {
        if (auto started = StartOpenOnSimulator(flags); !started)
            return started;
        QObject::connect(m_window.get(), &frmMain::ReplyJudged, m_window.get(), [this](const ReplyCheck& check) {
            if (!check.reply.empty())
                m_taken.push_back(check.reply);
        });
        return ::testing::AssertionSuccess();
    }

    Sent SentByDevice()
    {
        static const QRegularExpression burst(QStringLiteral(R"(^\[(\d+)/(\d+)\] )"));
        static const QRegularExpression bySize(QStringLiteral(R"(^(\d+) bytes$)"));
        Sent sent;
        QStringList parts;
        for (QString line : Device().LogLines(QStringLiteral("tx "))) {
            line.remove(0, 3);
            sent.complete = true;
            if (const auto match = burst.match(line); match.hasMatch()) {
                sent.complete = match.captured(1) == match.captured(2);
                line.remove(0, match.capturedLength());
            }
            if (const auto match = bySize.match(line); match.hasMatch()) {
                sent.size += match.captured(1).toLongLong();
            } else {
                parts << line;
                sent.size += line.split(QLatin1Char(' ')).size();
            }
        }
        sent.hex = parts.join(QLatin1Char(' '));
        return sent;
    }

    // Whether the reply cycle has judged all the device sent, so whatever the
    // window makes of it is done.
    bool TookAllSent()
    {
        const Sent sent = SentByDevice();
        if (!sent.complete)
            return false;
        const ByteFrame taken = Joined(m_taken);
        if (!sent.hex.isEmpty())
            return QString::fromStdString(BytesToHexText(taken)) == sent.hex;
        return static_cast<qsizetype>(taken.size()) >= std::min<qsizetype>(sent.size, cComm::kRecvBufferSize);
    }

    QStringList Temperatures() const
    {
        QStringList texts;
        for (const QString& box : kTemperatureBoxes)
            texts << Shown(box.toUtf8().constData());
        return texts;
    }

    // The line the monitor logged after the first line equal to header.
    QString LoggedAfter(const QString& header) const
    {
        const QStringList lines = MonitorLines();
        const qsizetype at = lines.indexOf(header);
        return at >= 0 && at + 1 < lines.size() ? lines[at + 1] : QStringLiteral("<nothing after %1>").arg(header);
    }

    // Socket activations while the port object polls this many times.
    int SocketActivationsOver(int ticks)
    {
        const SocketActivity activity;
        int seen = 0;
        auto* poll = Control<QTimer>("timerPCComm");
        const auto counting = QObject::connect(poll, &QTimer::timeout, poll, [&seen] { ++seen; });
        const bool ticked = WaitFor([&seen, ticks] { return seen >= ticks; }, kFaultBoundMs);
        QObject::disconnect(counting);
        EXPECT_TRUE(ticked) << "the port object stopped polling";
        return activity.Count();
    }

    // "关闭", a healthy simulator as COM1 in place of the one there was, "打开".
    ::testing::AssertionResult ReopenOnHealthyDevice(QStringList flags = {})
    {
        if (auto clicked = ClickAt("cmdClosePort"); !clicked)
            return clicked;
        if (m_window->Comm().PortOpen())
            return ::testing::AssertionFailure() << "关闭 left the port open";
        // A running one takes its port map entry with it when stopped.
        m_devices.clear();
        if (auto started = StartSimulator(flags << QStringLiteral("--port") << QStringLiteral("1")); !started)
            return started;
        return OpenPort(QStringLiteral("COM1"), QStringLiteral("9600"));
    }

    std::vector<ByteFrame> m_taken;
};

// ---------------------------------------------------------------------------
// A read-all answered with a fault on the line.

enum class Outcome {
    Decoded,    // one sound reply: logged and shown
    LoggedOnly, // a sound frame without values: logged, the boxes stay blank
    Dropped,    // no frame with a good CRC: nothing logged, the boxes stay blank
};

struct LineFault {
    const char* name;
    std::vector<const char*> flags;
    std::size_t frames; // frames the reply cycle makes of what the device sends; 0: any
    Outcome outcome;
};

void PrintTo(const LineFault& row, std::ostream* out)
{
    *out << row.name;
}

// An answer is taken at its length, past junk ahead of it and across pauses
// within it; only halves far enough apart that the second comes after the
// one-second deadline (with room for a loaded machine) make two broken
// frames. A flood is dropped in pieces, as much as it takes.
const LineFault kLineFaults[] = {
    {"GarbageBeforeTheReply", {"--garbage", "5"}, 2, Outcome::Decoded},
    {"WrongCrc", {"--bad-crc"}, 1, Outcome::Dropped},
    {"ExceptionInPlaceOfTheReply", {"--exception", "4"}, 1, Outcome::LoggedOnly},
    {"HalvesEightyMsApart", {"--burst-gap", "80"}, 1, Outcome::Decoded},
    {"HalvesTwoHundredMsApart", {"--burst-gap", "200"}, 1, Outcome::Decoded},
    {"HalvesWellPastTheDeadline", {"--burst-gap", "1600"}, 2, Outcome::Dropped},
    {"FloodBeyondTheReceiveBuffer", {"--flood", "24000"}, 0, Outcome::Dropped},
};

class LineFaultOnReadAll : public LineFaultsOnPty, public ::testing::WithParamInterface<LineFault> {};

TEST_P(LineFaultOnReadAll, ShowsOnlyWhatASoundFrameCarriesAndServesAHealthyDeviceAfter)
{
    const LineFault& row = GetParam();
    ASSERT_TRUE(StartWatched(Args(row.flags)));

    ASSERT_TRUE(ClickAt("Command12"));
    ASSERT_TRUE(WaitFor([this] { return TookAllSent(); }, kFaultBoundMs)) << Trace();

    const Sent sent = SentByDevice();
    if (row.frames != 0) {
        EXPECT_EQ(m_taken.size(), row.frames) << Trace();
    }
    // What the receive buffer cannot hold is dropped, never written past it.
    const auto judged = static_cast<qsizetype>(Joined(m_taken).size());
    EXPECT_LE(judged, sent.size);
    EXPECT_GE(judged, std::min<qsizetype>(sent.size, cComm::kRecvBufferSize));
    if (row.outcome == Outcome::Dropped) {
        EXPECT_EQ(MonitorCount(kReceived), 0) << Trace();
    } else {
        EXPECT_EQ(MonitorCount(kReceived), 1) << Trace();
        // The answer alone, without the junk ahead of it.
        EXPECT_TRUE(sent.hex.endsWith(LoggedAfter(kReceived))) << Trace();
        EXPECT_EQ(LoggedAfter(kReceived), QString::fromStdString(BytesToHexText(m_taken.back())));
    }
    EXPECT_EQ(Temperatures(), row.outcome == Outcome::Decoded ? kRoomTemperature : kBlank);

    const int logged = MonitorCount(kReceived);
    ASSERT_TRUE(ReopenOnHealthyDevice());
    ASSERT_TRUE(Exchange("Command12"));
    EXPECT_EQ(Temperatures(), kRoomTemperature);
    EXPECT_EQ(MonitorCount(kReceived), logged + 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, LineFaultOnReadAll, ::testing::ValuesIn(kLineFaults),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineFaultsOnPty, AStationAddressTheDeviceWouldRefuseNeverLeavesAndTheDeviceKeepsItsOwn)
{
    ASSERT_TRUE(StartOpenOnSimulator({}));

    // 300 does not fit a station: the window says so and sends nothing.
    Type("fhGPRSaddr", QStringLiteral("300"));
    ASSERT_TRUE(ClickAt("Command21"));
    EXPECT_EQ(MonitorCount(kSent), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, QStringLiteral("设置的站地址必须是1到247之间的整数!"));
    m_messages.clear();

    ASSERT_TRUE(Exchange("Command20"));
    EXPECT_EQ(Shown("fhGPRSaddr"), QStringLiteral("1"));
    EXPECT_EQ(Device().LogLines(QStringLiteral("rx ")).size(), 1) << Trace();
    ASSERT_TRUE(Exchange("Command12"));
    EXPECT_EQ(Temperatures(), kRoomTemperature);
}

// ---------------------------------------------------------------------------
// The device going away while the port is open, and another coming back as
// the same COM number.

enum class Departure {
    OnItsOwn,   // --exit-after: it closes the line itself once it has answered
    KilledIdle, // killed with nothing asked of it
    KilledBusy, // killed while a reply is due
};

struct Vanishing {
    const char* name;
    std::vector<const char*> flags;
    Departure departure;
};

void PrintTo(const Vanishing& row, std::ostream* out)
{
    *out << row.name;
}

const Vanishing kVanishings[] = {
    {"ExitsAfterItsReply", {"--exit-after", "1"}, Departure::OnItsOwn},
    {"KilledWhileIdle", {}, Departure::KilledIdle},
    {"KilledWithAReplyDue", {"--delay", "60000"}, Departure::KilledBusy},
};

// A device still watched after its hang-up raises an error at every poll at
// least (each read looks at the line), or without pause; one let go raises none.
constexpr int kQuietTicks = 10;
constexpr int kMostActivations = kQuietTicks / 2;
// The loss is seen at the first poll after the hang-up, 50 ms apart; the
// bound only matters when it is not.
constexpr int kLossBoundMs = 3000;

const QString kLost = QStringLiteral("串口已断开!");
const QString kNotOpen = QStringLiteral("串口未打开!");

class DeviceVanishing : public LineFaultsOnPty, public ::testing::WithParamInterface<Vanishing> {
protected:
    // The message boxes shown since the last call, taken off the list that
    // TearDown would report.
    QStringList TakeMessages()
    {
        QStringList texts;
        for (const Message& message : m_messages)
            texts << message.text;
        m_messages.clear();
        return texts;
    }
};

TEST_P(DeviceVanishing, ThePortClosesWithOneMessageAndANewDeviceIsServedAfterReopening)
{
    const Vanishing& row = GetParam();
    ASSERT_TRUE(StartWatched(Args(row.flags)));

    if (row.departure == Departure::KilledBusy) {
        ASSERT_TRUE(ClickAt("Command12"));
        ASSERT_TRUE(WaitFor([this] { return !Device().LogLines(QStringLiteral("rx ")).isEmpty(); }, kReplyBoundMs))
            << Trace();
    } else {
        ASSERT_TRUE(Exchange("Command12"));
        EXPECT_EQ(Temperatures(), kRoomTemperature);
    }
    const std::size_t taken = m_taken.size();
    const int sentBefore = MonitorCount(kSent);
    if (row.departure != Departure::OnItsOwn)
        Device().Kill();
    ASSERT_TRUE(Device().WaitForExit(kExitBoundMs)) << Trace();
    // A killed one leaves its entry behind, and with tests side by side its
    // pty number may already belong to another's device: clear it, as the
    // simulator asks when it finds the COM number taken.
    if (row.departure != Departure::OnItsOwn)
        std::filesystem::remove(std::filesystem::path(m_config.path().toStdString()) / "tk47m-console/ports/com1");

    // Seen with no request sent: the port closes, "打开" is back, one message.
    auto* open = Control<QWidget>("cmdOpenPort");
    ASSERT_TRUE(WaitFor([&] { return open->isEnabled(); }, kLossBoundMs)) << Trace();
    EXPECT_FALSE(m_window->Comm().PortOpen());
    EXPECT_FALSE(Control<QWidget>("cmdClosePort")->isEnabled());
    EXPECT_EQ(MonitorCount(QStringLiteral("串口已断开: COM1")), 1) << Trace();

    // The backend leaves the line alone: no busy loop, no second report.
    EXPECT_FALSE(m_library->IsOpen(1));
    EXPECT_LE(SocketActivationsOver(kQuietTicks), kMostActivations);
    EXPECT_EQ(TakeMessages(), QStringList{kLost});
    char byte = 0;
    EXPECT_EQ(m_library->sio_read(1, &byte, 1), 0);
    EXPECT_EQ(m_taken.size(), taken) << Trace();
    EXPECT_EQ(Temperatures(), row.departure == Departure::KilledBusy ? kBlank : kRoomTemperature);

    // A request now says the port is closed and logs nothing as sent.
    ASSERT_TRUE(ClickAt("Command12"));
    EXPECT_EQ(TakeMessages(), QStringList{kNotOpen});
    EXPECT_EQ(MonitorCount(kSent), sentBefore);

    ASSERT_TRUE(ReopenOnHealthyDevice({"--id", "2222"}));
    ASSERT_TRUE(Exchange("Command58"));
    EXPECT_EQ(Shown("random_ID"), QStringLiteral("2222"));
    ASSERT_TRUE(Exchange("Command12"));
    EXPECT_EQ(Temperatures(), kRoomTemperature);
}

INSTANTIATE_TEST_SUITE_P(Departures, DeviceVanishing, ::testing::ValuesIn(kVanishings),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
