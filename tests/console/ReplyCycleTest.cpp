/*
 * Plays request and reply between the window and a fake serial port: a click puts a request on the
 * line, fed bytes come back as the reply, and the boxes, the monitor log and the timers show what
 * the window made of them. The port must be open before a click can send. Most replies reach the
 * window by polling, one test has the port announce them instead. The last test covers detection,
 * when the window has to leave incoming bytes and Timer1 alone.
 */
#include "WindowFixture.h"

#include <QCoreApplication>

namespace {

using ReplyCycle = WindowFixture;

TEST_F(ReplyCycle, LogsTheFrameSentAndTheReplyAfterDecoding)
{
    StartOpen();
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Click("Command8");
    // Station 1, function 3, start register 0x0028, one register, then the two CRC bytes.
    EXPECT_EQ(LastWritten(), "01 03 00 28 00 01 04 02");
    EXPECT_TRUE(Monitor().endsWith(QStringLiteral("发送: \n01 03 00 28 00 01 04 02\n")));
    // Until an answer arrives the box holds a single space, not an empty string.
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral(" "));

    Receive(WithCrc("01 03 02 00 FD"));
    // 0x00FD is 253, counted in tenths of a degree.
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_TRUE(Monitor().endsWith(QStringLiteral("接收: \n") +
                                   QString::fromStdString(BytesToHexText(WithCrc("01 03 02 00 FD"))) + "\n"));
    EXPECT_FALSE(Timer("Timer1")->isActive());
}

TEST_F(ReplyCycle, TwoBurstsWithinOneWaitAreOneFrame)
{
    StartOpen();
    Click("Command8");
    // The address box is left untouched here, so the request goes to station 0 and the reply
    // carries 00 as well.
    const ByteFrame reply = WithCrc("00 03 02 00 FA");
    // These three bytes end with the byte count 02, so two data bytes and two CRC bytes are still
    // due and the frame cannot be judged yet.
    fake.Feed(ByteFrame(reply.begin(), reply.begin() + 3));
    Poll();
    Poll();
    Poll();
    Poll(); // silence: the first data event starts the reply timer
    ASSERT_TRUE(Timer("Timer1")->isActive());
    fake.Feed(ByteFrame(reply.begin() + 3, reply.end()));
    Poll();
    Poll();
    Poll();
    Poll(); // the second data event restarts it
    FireTimer(Timer("Timer1"));
    // 0x00FA is 250 tenths; a whole number is shown without ".0".
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25"));
}

TEST_F(ReplyCycle, OfTwoWholeFramesTogetherOnlyTheFirstAnswers)
{
    StartOpen();
    Click("Command8");
    ByteFrame both = WithCrc("00 03 02 00 FA");
    // Differs from the first by one tenth, so the box would read 25.1 if the second frame were
    // taken.
    const ByteFrame second = WithCrc("00 03 02 00 FB");
    both.insert(both.end(), second.begin(), second.end());
    const QString before = Monitor();
    Receive(both);
    // The answer ends at its length; what follows is nobody's answer.
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25"));
    EXPECT_EQ(Monitor(), before + QStringLiteral("接收: \n") + QString::fromStdString(BytesToHexText(WithCrc("00 03 02 00 FA"))) + "\n");
}

TEST_F(ReplyCycle, AnAnswerIsTakenTheMomentItIsComplete)
{
    StartOpen();
    Click("Command8");
    const ByteFrame reply = WithCrc("00 03 02 00 FA");
    // Six of the seven bytes: only the last CRC byte is held back.
    fake.Feed(ByteFrame(reply.begin(), reply.end() - 1));
    Poll();
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral(" "));
    fake.Feed(ByteFrame(reply.end() - 1, reply.end()));
    Poll(); // no silence, no reply timer
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25"));
    EXPECT_FALSE(Timer("Timer1")->isActive());
    EXPECT_FALSE(window->RequestOutstanding());
}

// A library that says when bytes come: no timer of the window runs here,
// the answer poll never starts, and the answer, in two bursts, fills its
// box as its last byte is handed over.
TEST_F(ReplyCycle, OnAPortThatSaysWhenBytesComeTheAnswerIsTakenWithoutAPoll)
{
    // Set before StartOpen, so the port already announces arrivals when it is opened.
    fake.AnnounceArrivals(true);
    StartOpen();
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Click("Command8");
    EXPECT_FALSE(Timer("AnswerPoll")->isActive());
    const ByteFrame reply = WithCrc("01 03 02 00 FD");
    fake.Feed(ByteFrame(reply.begin(), reply.begin() + 4));
    // No event loop runs inside the test body, so events posted on arrival are delivered by hand
    // here.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral(" "));
    fake.Feed(ByteFrame(reply.begin() + 4, reply.end()));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_TRUE(Monitor().endsWith(QStringLiteral("接收: \n") + QString::fromStdString(BytesToHexText(reply)) + "\n"));
    EXPECT_FALSE(window->RequestOutstanding());
}

TEST_F(ReplyCycle, ShortOrCorruptRepliesAreDroppedWithoutALine)
{
    StartOpen();
    ByteFrame corrupt = WithCrc("00 03 02 00 FA");
    // Flipping every bit of the last byte always changes it, so the CRC cannot match while the
    // length stays right.
    corrupt.back() ^= 0xFF;
    for (const ByteFrame& bad : {ByteFrame{0x01}, ByteFrame{0x01, 0x03}, corrupt}) {
        Click("Command8");
        // Taken after the click, so whatever the click logs is already included and only a line
        // for the bad reply could make a difference.
        const QString before = Monitor();
        Receive(bad);
        EXPECT_EQ(Box("CH1")->text(), QStringLiteral(" "));
        EXPECT_EQ(Monitor(), before);
    }
}

TEST_F(ReplyCycle, ASecondClickWaitsItsTurnAndEachAnswerFillsItsOwnBoxes)
{
    StartOpen();
    Click("Command12"); // all temperatures, kind 6
    Click("Command2");  // offset of CH1, kind 31, before the first reply came
    ASSERT_EQ(fake.Written().size(), 1u) << "one request on the line at a time";
    EXPECT_EQ(window->QueuedRequests(), 1u);
    // The byte count 0x10 is 16, two bytes for each of eight registers; CH1 takes the first.
    Receive(WithCrc("00 03 10 00 FD 00 FD 00 FD 00 FD 00 FD 00 FD 00 FD 00 FD"));
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_EQ(Box("just1")->text(), QStringLiteral(" "));
    // Its turn came with the first answer.
    ASSERT_EQ(fake.Written().size(), 2u);
    EXPECT_EQ(LastWritten(), BytesToHexText(WithCrc("00 03 01 F4 00 01")));

    Receive(WithCrc("00 03 02 00 FD"));
    // The same 0x00FD that gave 25.3 as a temperature is 2.53 as an offset: the scale follows the
    // request that was answered, not the bytes.
    EXPECT_EQ(Box("just1")->text(), QStringLiteral("2.53"));
    // The request is answered: a later frame of the same shape is not.
    const QString answered = Monitor();
    Receive(WithCrc("00 03 02 00 0A"));
    EXPECT_EQ(Box("just1")->text(), QStringLiteral("2.53"));
    EXPECT_EQ(Monitor(), answered);
    // The kind stays after its answer, so it does not tell whether a request is still open;
    // RequestOutstanding does.
    EXPECT_EQ(window->PendingKind(), 31);
}

TEST_F(ReplyCycle, WriteRepliesAreOnlyLogged)
{
    StartOpen();
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Box("just1")->setText(QStringLiteral("1.5"));
    Click("Command3");
    EXPECT_EQ(window->PendingKind(), 0);
    // The offset goes out in hundredths: 1.5 becomes 150, which is 0x0096, written to register
    // 0x01F4.
    EXPECT_EQ(LastWritten(), BytesToHexText(WithCrc("01 06 01 F4 00 96")));
    Receive(WithCrc("01 06 01 F4 00 96"));
    // A lone copy may yet be the echo: it is settled at the deadline.
    PassDeadline();
    EXPECT_EQ(Box("just1")->text(), QStringLiteral("1.5"));
    EXPECT_TRUE(Monitor().endsWith(QStringLiteral("接收: \n") +
                                   QString::fromStdString(BytesToHexText(WithCrc("01 06 01 F4 00 96"))) + "\n"));
}

TEST_F(ReplyCycle, ClosedPortTellsTheOperatorAndKeepsTheKind)
{
    Start();
    const QString before = Monitor();
    Click("Command9");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("串口未打开!"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(fake.Written().empty());
    EXPECT_EQ(Monitor(), before);
    // The kind changes although nothing was sent, so it names the last button used and not a
    // request on the line.
    EXPECT_EQ(window->PendingKind(), 3);
}

TEST_F(ReplyCycle, StationDigitsComeFromTheAddressBox)
{
    StartOpen();
    const QString notANumber = QStringLiteral("站地址不是数字!");
    const QString outOfRange = QStringLiteral("站地址必须是0到247之间的整数!");
    struct Case {
        const char* address;
        const char* frameStart; // nullptr: nothing may be sent
        const QString* message;
    };
    // The number is sent as one byte, so 31 becomes 1F. Spaces around it are ignored, 300 is
    // refused rather than cut down to its low byte, and 1e3 counts as no number instead of as
    // 1000.
    for (const Case c : {Case{"1", "01 03", nullptr}, Case{"31", "1F 03", nullptr}, Case{"0", "00 03", nullptr},
                         Case{"300", nullptr, &outOfRange}, Case{" 5 ", "05 03", nullptr},
                         Case{"abc", nullptr, &notANumber}, Case{"", nullptr, &notANumber},
                         Case{"1e3", nullptr, &notANumber}}) {
        // Without this, a row that must send nothing would find the frame of the row before.
        fake.ClearWritten();
        messages.clear();
        Box("Slaveaddr")->setText(QString::fromUtf8(c.address));
        Click("Command8");
        // No reply is fed in this loop. Letting the deadline pass ends the request; otherwise the
        // next row's click would wait its turn behind it and send nothing.
        PassDeadline();
        if (c.frameStart) {
            // Five characters are the first two bytes in hex with the space between: station and
            // function.
            EXPECT_EQ(LastWritten().substr(0, 5), c.frameStart) << c.address;
            EXPECT_TRUE(messages.empty()) << c.address;
        } else {
            EXPECT_TRUE(fake.Written().empty()) << c.address;
            ASSERT_EQ(messages.size(), 1u) << c.address;
            EXPECT_EQ(messages[0].text, *c.message);
        }
    }
}

TEST_F(ReplyCycle, IgnoresDataEventsAndLeavesTheTimerAloneDuringDetection)
{
    StartOpen();
    // While this kind is set, received bytes belong to the detection run and not to a request of
    // the window.
    window->SetPendingKind(RequestKind::Detection);
    fake.Feed(WithCrc("00 03 02 00 FA"));
    Poll();
    Poll();
    Poll();
    Poll();
    EXPECT_FALSE(Timer("Timer1")->isActive());
    // A tick that detection armed must survive the window's own handler.
    Timer("Timer1")->start(10);
    FireTimer(Timer("Timer1"));
    EXPECT_TRUE(Timer("Timer1")->isActive());
    // All seven bytes of the frame are still in the buffer, left for detection to read.
    EXPECT_EQ(window->Comm().DataLen(), 7);
}

} // namespace
