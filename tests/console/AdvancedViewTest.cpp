/*
 * Puts the main window's switchable advanced view to the test over a fake serial line: what it
 * shows, what its clicks send, what the monitor reports and how a detection run is stopped.
 * Fixtures derive from AdvancedWindow, whose ClickAt presses a control only where it really lies
 * and whose LinesSince cuts out what the monitor gained afterwards. Start or StartOpen has to come
 * first, because it makes the window the later calls work on; StartedByMain instead gets its
 * window through Main and the splash. Replies are fed and timers fired by hand, so each test
 * decides the order of events.
 */
#include "WindowFixture.h"
#include "app/Main.h"
#include "app/frmSplash.h"
#include "console/ConsoleSettings.h"
#include "detect/DetectRig.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Everything an operator could see of each control, in a fixed order: kind,
// place, visibility, state, texts and tooltips, list entries with theirs.
std::vector<std::string> Looks(QWidget& window)
{
    // The window's size and limits lead the list, so a view that puts the controls back but leaves
    // the window wide still counts as a difference.
    std::vector<std::string> looks{QStringLiteral("window %1x%2 min %3x%4 max %5x%6")
                                       .arg(window.width())
                                       .arg(window.height())
                                       .arg(window.minimumWidth())
                                       .arg(window.minimumHeight())
                                       .arg(window.maximumWidth())
                                       .arg(window.maximumHeight())
                                       .toStdString()};
    // The search goes down through nested children in a fixed order, so two lists can be compared
    // entry by entry as long as both windows create their controls in the same order.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QRect at = widget->geometry();
        // isHidden is the widget's own flag and does not depend on whether the window is on
        // screen, so a window that was never shown can still be compared. The tooltip goes in last
        // because a percent sign in it would otherwise be taken for a place still to be filled.
        QString look = QStringLiteral("%1 %2 %3,%4 %5x%6 hidden=%7 enabled=%8 tip=%9")
                           .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                           .arg(at.x())
                           .arg(at.y())
                           .arg(at.width())
                           .arg(at.height())
                           .arg(widget->isHidden())
                           .arg(widget->isEnabled())
                           .arg(widget->toolTip());
        // The casts are independent of each other and a null result adds nothing, so a kind of
        // widget not named here is compared by place, state and tooltip alone.
        if (const auto* button = qobject_cast<QAbstractButton*>(widget))
            look += QStringLiteral(" text=") + button->text();
        if (const auto* box = qobject_cast<QLineEdit*>(widget))
            look += QStringLiteral(" text=") + box->text();
        if (const auto* frame = qobject_cast<QGroupBox*>(widget))
            look += QStringLiteral(" title=") + frame->title();
        if (const auto* label = qobject_cast<QLabel*>(widget))
            look += QStringLiteral(" text=") + label->text();
        if (const auto* monitor = qobject_cast<QPlainTextEdit*>(widget))
            look += QStringLiteral(" text=") + monitor->toPlainText();
        if (const auto* list = qobject_cast<QComboBox*>(widget)) {
            look += QStringLiteral(" index=%1").arg(list->currentIndex());
            // Entries carry tooltips of their own, which the view sets on the port list; one left
            // behind after switching back would show up here and nowhere else in the line.
            for (int i = 0; i < list->count(); ++i)
                look += QStringLiteral(" [%1|%2]").arg(list->itemText(i), list->itemData(i, Qt::ToolTipRole).toString());
        }
        looks.push_back(look.toStdString());
    }
    return looks;
}

// The window over the fake line, with a click at a control's place as the
// operator makes it: whatever lies there gets the press.
class AdvancedWindow : public WindowFixture {
protected:
    ::testing::AssertionResult ClickAt(const char* name)
    {
        // Returns a result instead of asserting, so a test can stop on it with ASSERT_TRUE and
        // still get the reason in the message.
        auto* control = window->findChild<QWidget*>(QString::fromUtf8(name));
        if (control == nullptr)
            return ::testing::AssertionFailure() << "no control " << name;
        const QPoint centre = control->mapTo(window.get(), control->rect().center());
        // childAt gives the topmost visible child at the point. A hidden, covered or cut-off
        // control therefore yields another widget or null, and the click is refused instead of
        // reaching a button the operator could not hit.
        QWidget* there = window->childAt(centre);
        if (there != control)
            return ::testing::AssertionFailure() << "at the centre of " << name << " lies "
                                                 << (there ? there->objectName().toStdString() : "nothing");
        const QPoint local = control->rect().center();
        // The last button argument is the state after the event: left is down after the press and
        // no button is down after the release. The button acts on the release inside its area, so
        // both events are needed, in this order.
        QMouseEvent press(QEvent::MouseButtonPress, local, control->mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, local, control->mapToGlobal(local), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(control, &press);
        QCoreApplication::sendEvent(control, &release);
        return ::testing::AssertionSuccess();
    }

    // Empty lines are dropped, so the counts handed to LinesSince must come from this method too;
    // counting raw line breaks would shift the cut.
    QStringList MonitorLines() { return Monitor().split('\n', Qt::SkipEmptyParts); }

    // The monitor's lines from the first one logged after `before` lines.
    QStringList LinesSince(qsizetype before) { return MonitorLines().mid(before); }

    // Runs the window's reply deadline as the event loop would: only when it
    // has been started.
    void DeadlinePasses()
    {
        // Firing a stopped timer would run its handler at a moment when the event loop never
        // would, and could report a missing reply for a request already settled.
        if (Timer("ReplyDeadline")->isActive())
            FireTimer(Timer("ReplyDeadline"));
    }
};

TEST_F(AdvancedWindow, BackFromTheAdvancedViewIsTheDefaultWindowAgain)
{
    Start({1, 3});
    // Taken before the view is touched, as the measure for the two comparisons below.
    const std::vector<std::string> fresh = Looks(*window);
    ASSERT_FALSE(window->AdvancedViewOn()) << "a new window starts in the default view";

    window->SetAdvancedView(true);
    // Shows that Looks notices the switch at all; without it the equality after switching back
    // would prove nothing.
    ASSERT_NE(Looks(*window), fresh);
    window->SetAdvancedView(false);
    EXPECT_EQ(Looks(*window), fresh);

    // And a window that was never in the advanced view looks the same.
    Start({1, 3});
    EXPECT_EQ(Looks(*window), fresh);
}

// The parameter is both the value handed to Main and the view state expected, so one body covers
// the start with and without the option.
class StartedByMain : public AdvancedWindow, public ::testing::WithParamInterface<bool> {};

// What --advanced asks of the program's start, through the splash's hand-over.
TEST_P(StartedByMain, TheWindowOpensInTheViewAsked)
{
    fake.SetOpenablePorts({1});
    Main(fake, GetParam());
    auto* splash = TopLevel<frmSplash>();
    ASSERT_NE(splash, nullptr);
    // The splash hands over after a number of ticks that the test does not fix. The loop stops as
    // soon as the main window exists, and the limit of 20 turns a hand-over that never comes into
    // a failed assertion instead of an endless loop.
    for (int tick = 0; tick < 20 && TopLevel<frmMain>() == nullptr; ++tick)
        FireTimer(splash->Timer());
    // The pointer takes the window over, so it is destroyed at the end of the test even when a
    // later check fails.
    std::unique_ptr<frmMain> started(TopLevel<frmMain>());
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->AdvancedViewOn(), GetParam());
    EXPECT_EQ(started->maximumSize(), GetParam() ? QSize(1324, 683) : QSize(684, 683));
    // isVisible needs the whole chain of parents to be shown, so in the advanced case this also
    // proves that the window itself was opened.
    EXPECT_EQ(started->findChild<QWidget*>(QStringLiteral("Frame8"))->isVisible(), GetParam());
    // Looked up again instead of using the earlier pointer, because the splash may be gone by now;
    // deleting null does nothing.
    delete TopLevel<frmSplash>();
}

INSTANTIATE_TEST_SUITE_P(AdvancedView, StartedByMain, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Advanced" : "Default"); });

// One row of the expected layout. The rectangle is in window coordinates even for a control inside
// a frame, so the frame's offset is part of it.
struct Place {
    const char* name;
    QRect inWindow; // left, top relative to the window's client area
};

void PrintTo(const Place& row, std::ostream* out)
{
    *out << row.name;
}

// Where the advanced view shows what the layout created hidden; StopBit,
// Parity and Command1 keep their places in the widened port frame.
const Place kShownPlaces[] = {
    {"Frame8", {680, 136, 193, 300}},   {"Frame24", {680, 440, 193, 57}},  {"Frame23", {880, 440, 209, 59}},
    {"Frame6", {1096, 440, 209, 57}},   {"temp_High", {15 + 112, 135, 65, 19}},
    {"Frame1", {16, 56, 393, 73}},      {"StopBit", {16 + 168, 56 + 16, 81, 22}},
    {"Parity", {16 + 168, 56 + 40, 81, 22}}, {"Command1", {16 + 296, 56 + 16, 89, 49}},
    {"Command4", {418, 63, 57, 33}},
    {"TrendOpen", {680, 64, 89, 33}},   {"MonitorSave", {776, 64, 89, 33}},
    {"BusScanOpen", {872, 64, 89, 33}},
    {"CalibrationOpen", {968, 64, 89, 33}},
    {"LineStatsOpen", {1064, 64, 89, 33}},
};

// One test per row, so a misplaced control fails under its own name and does not hide the rows
// after it.
class ShownInTheAdvancedView : public AdvancedWindow, public ::testing::WithParamInterface<Place> {};

TEST_P(ShownInTheAdvancedView, ShowsWhereTheLayoutPutsIt)
{
    Start();
    auto* control = Control<QWidget>(GetParam().name);
    ASSERT_NE(control, nullptr);
    window->SetAdvancedView(true);
    EXPECT_TRUE(control->isVisibleTo(window.get()));
    // The corner is mapped up through the parents before comparing. StopBit lies at 168,16 inside
    // Frame1, which lies at 16,56, so 184,72 is expected; comparing geometry() directly would give
    // 168,16 and miss a frame that had moved.
    EXPECT_EQ(QRect(control->mapTo(window.get(), QPoint(0, 0)), control->size()), GetParam().inWindow);
}

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AdvancedView, ShownInTheAdvancedView, ::testing::ValuesIn(kShownPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Overlaps that the layout itself has: "CLR" sits on the monitor's top edge.
bool LayoutOverlap(const QWidget* a, const QWidget* b)
{
    // Both names go into one list, so the answer is the same whichever widget comes first. The
    // search below meets each pair from both sides and depends on that.
    const QStringList pair{a->objectName(), b->objectName()};
    return pair.contains(QStringLiteral("Command23")) && pair.contains(QStringLiteral("txtMonitor"));
}

TEST_F(AdvancedWindow, InTheAdvancedViewNothingIsCutOffOrCovered)
{
    Start();
    window->SetAdvancedView(true);
    // Minimum and maximum are equal, so the operator cannot resize the window and the places
    // checked below hold for as long as the view is on.
    EXPECT_EQ(window->minimumSize(), QSize(1324, 683));
    EXPECT_EQ(window->maximumSize(), QSize(1324, 683));

    // Every control the operator can see lies inside its parent (a frame's
    // caption check boxes sit on its top edge, still inside) and clear of
    // its visible siblings.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Unnamed widgets and those whose names begin with qt_ are parts Qt builds inside its own
        // controls, where overlapping is normal.
        if (widget->objectName().isEmpty() || !widget->isVisibleTo(window.get()) ||
            widget->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        QWidget* parent = widget->parentWidget();
        EXPECT_TRUE(parent->rect().contains(widget->geometry())) << widget->objectName().toStdString() << " is cut off";
        // Only children of the same parent are compared, because their geometries share one
        // coordinate system. Rectangles that merely touch do not intersect, so controls may sit
        // edge to edge.
        for (QObject* other : parent->children()) {
            auto* sibling = qobject_cast<QWidget*>(other);
            if (sibling == nullptr || sibling == widget || !sibling->isVisibleTo(window.get()) ||
                sibling->objectName().isEmpty() || LayoutOverlap(widget, sibling))
                continue;
            EXPECT_FALSE(widget->geometry().intersects(sibling->geometry()))
                << widget->objectName().toStdString() << " covers " << sibling->objectName().toStdString();
        }
    }
}

TEST_F(AdvancedWindow, TheDefaultWindowShowsNoneOfIt)
{
    Start();
    EXPECT_EQ(window->maximumSize(), QSize(684, 683));
    for (const Place& place : kShownPlaces) {
        // Frame1 is the one row that shows in both views; it is only narrower here, which the
        // check after the loop covers.
        if (QString::fromUtf8(place.name) != QStringLiteral("Frame1")) {
            EXPECT_FALSE(Control<QWidget>(place.name)->isVisibleTo(window.get())) << place.name;
        }
    }
    EXPECT_EQ(Control<QWidget>("Frame1")->geometry(), QRect(16, 56, 166, 73));
    // The button is hidden here and keeps its layout place at 391. The advanced view has to move
    // it to 418, since Frame1 then reaches from 16 to 409 and would cover its left edge.
    EXPECT_EQ(Control<QWidget>("Command4")->geometry(), QRect(391, 63, 57, 33));
}

TEST_F(AdvancedWindow, OpenUsesTheChosenLineSettingsButEveryStartIs8N1)
{
    Start({1});
    window->SetAdvancedView(true);
    List("ComboPort")->setCurrentIndex(0);
    List("Combt")->setCurrentText(QStringLiteral("19200"));
    List("StopBit")->setCurrentText(QStringLiteral("2"));
    List("Parity")->setCurrentText(QStringLiteral("Even"));
    // Drops the calls made so far, so the single Ioctl counted below can only come from the click
    // on the open button.
    fake.ClearCalls();
    ASSERT_TRUE(ClickAt("cmdOpenPort"));
    // The recorded arguments are the port, the rate's code and the line settings ORed into one
    // number, here 24 | 3 | 4 = 31. Exactly one call means the port is not first set up with the
    // defaults and then changed.
    const auto setUp = fake.CallsTo(SerialRoutine::Ioctl);
    ASSERT_EQ(setUp.size(), 1u);
    // Even parity, 8 data bits, 2 stop bits in the library's codes.
    EXPECT_EQ(setUp.front().args, (std::vector<std::int32_t>{1, Global::BaudCodeOf(19200), 24 | 3 | 4}));

    // A second start after 2 and Even were chosen: settings that outlived the first window would
    // show in the lists now.
    Start({1});
    window->SetAdvancedView(true);
    EXPECT_EQ(List("StopBit")->currentText(), QStringLiteral("1"));
    EXPECT_EQ(List("Parity")->currentText(), QStringLiteral("None"));
    // The store is read directly and its whole key list compared, so a stop bit or parity saved
    // under an extra key fails here even if the window ignores it on loading.
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, ConsoleSettings::ApplicationName(),
                          ConsoleSettings::ApplicationName());
    EXPECT_EQ(store.allKeys(), (QStringList{"Config/Baudrate", "Config/ComPort"}));
}

// One exchange on the line, as the window sees it.
struct LineEvent {
    // Reply and RestOfReply are handled alike in Run; the two names only tell the reader where the
    // bytes fall in relation to the deadline.
    enum Kind { Reply, PartOfReply, RestOfReply, Deadline } kind;
    const char* bytes = ""; // hex; "=" is the request itself; "!" in front: sent as is, no CRC added
};

// One scenario: the events are played in order after a single request, and the lines are the
// complete monitor output they must cause, so an extra line fails as well as a missing one.
struct DiagnosticCase {
    const char* name;
    std::vector<LineEvent> events;
    // The monitor after the request's own "发送: " lines; in the default view
    // the same without the diagnostic lines.
    std::vector<const char*> lines;
};

void PrintTo(const DiagnosticCase& row, std::ostream* out)
{
    *out << row.name;
}

bool IsDiagnostic(const QString& line)
{
    // The first two kinds go on with a reason or bytes and are matched by their beginning; the
    // third is a whole line. The received frame after an exception is not diagnostic, so the
    // default view still shows it.
    return line.startsWith(QStringLiteral("丢弃(")) || line.startsWith(QStringLiteral("异常应答")) ||
           line == QStringLiteral("无应答");
}

class Diagnostics : public AdvancedWindow, public ::testing::WithParamInterface<DiagnosticCase> {
protected:
    // The view on, the port open, station 1, and "读取CH1" of the
    // temperatures clicked: 01 03 00 28 00 01 goes out.
    QStringList Run(bool advanced)
    {
        StartOpen();
        window->SetAdvancedView(advanced);
        Box("Slaveaddr")->setText(QStringLiteral("1"));
        // Counted after the port is open and the view is set, so lines from those steps stay out
        // of the result.
        const qsizetype before = MonitorLines().size();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(ClickAt("Command8"));
        // Has to equal the frame the click sends, since the echo case plays it back as the line's
        // answer.
        const ByteFrame request = WithCrc("01 03 00 28 00 01");
        ByteFrame part;
        for (const LineEvent& event : GetParam().events) {
            const std::string hex = event.bytes;
            // The order of the tests matters: the empty string, as a Deadline has it, must be
            // caught before front() is called on it. A leading exclamation mark keeps the bytes as
            // written, which is how a wrong CRC or half a frame gets onto the line.
            const ByteFrame bytes = hex == "="        ? request
                                    : hex.empty()     ? ByteFrame()
                                    : hex.front() == '!' ? *HexTextToBytes(hex.substr(1))
                                                         : WithCrc(hex);
            switch (event.kind) {
            case LineEvent::Reply:
                Receive(bytes);
                break;
            case LineEvent::PartOfReply:
                // Bytes come in while the deadline passes; the rest follows.
                fake.Feed(bytes);
                // The window has to have taken the first bytes in before the deadline passes;
                // unread bytes would leave it no sign that a reply is on its way.
                Poll();
                break;
            case LineEvent::RestOfReply:
                Receive(bytes);
                break;
            case LineEvent::Deadline:
                // After an accepted answer this may find the timer stopped and do nothing, which
                // is why the cases with a good reply end in a Deadline too: it must add no line.
                DeadlinePasses();
                break;
            }
        }
        // Skips the two lines the request itself writes, its heading and its bytes.
        return LinesSince(before + 2);
    }
};

TEST_P(Diagnostics, TheAdvancedViewSaysWhatBecameOfTheRequest)
{
    QStringList expected;
    for (const char* line : GetParam().lines)
        expected << QString::fromUtf8(line);
    // Each call of Run opens a window afresh, so the two views do not see each other's monitor.
    EXPECT_EQ(Run(true), expected);

    QStringList plain;
    // The default view's lines are derived from the same row. BadCrcThenNothing leaves none, while
    // OtherStationThenTheAnswer keeps the heading and bytes of the good frame.
    for (const QString& line : expected)
        if (!IsDiagnostic(line))
            plain << line;
    EXPECT_EQ(Run(false), plain) << "the default view drops line faults in silence";
}

// A dropped frame does not count as an answer, so the rows that have nothing else still end with
// the line for no reply. WrongLength carries a valid CRC and four data bytes where the one
// register asked for gives two, so only the length can be at fault. In the two split rows the
// halves make one frame, and its CRC decides.
const DiagnosticCase kDiagnosticCases[] = {
    {"AnswerSaysNothingMore",
     {{LineEvent::Reply, "01 03 02 00 FD"}, {LineEvent::Deadline}},
     {"接收: ", "01 03 02 00 FD 79 C5"}},
    {"NoReply", {{LineEvent::Deadline}}, {"无应答"}},
    {"BadCrcThenNothing",
     {{LineEvent::Reply, "!01 03 02 00 FD 00 00"}, {LineEvent::Deadline}},
     {"丢弃(CRC错误): 01 03 02 00 FD 00 00", "无应答"}},
    {"OtherStationThenTheAnswer",
     {{LineEvent::Reply, "02 03 02 00 FD"}, {LineEvent::Reply, "01 03 02 00 FD"}, {LineEvent::Deadline}},
     {"丢弃(站地址不符): 02 03 02 00 FD 3D C5", "接收: ", "01 03 02 00 FD 79 C5"}},
    {"OtherFunction",
     {{LineEvent::Reply, "01 04 02 00 FD"}, {LineEvent::Deadline}},
     {"丢弃(功能码不符): 01 04 02 00 FD 78 B1", "无应答"}},
    {"WrongLength",
     {{LineEvent::Reply, "01 03 04 00 FD 00 FD"}, {LineEvent::Deadline}},
     {"丢弃(长度不符): 01 03 04 00 FD 00 FD AA 42", "无应答"}},
    {"EchoAlone", {{LineEvent::Reply, "="}, {LineEvent::Deadline}},
     {"丢弃(仅有回显): 01 03 00 28 00 01 04 02", "无应答"}},
    {"ExceptionIsAnAnswer",
     {{LineEvent::Reply, "01 83 02"}, {LineEvent::Deadline}},
     {"异常应答: 02 非法数据地址", "接收: ", "01 83 02 C0 F1"}},
    // A slow line: the reply is still coming in when the second is up.
    {"ReplyArrivingAtTheDeadlineIsWaitedFor",
     {{LineEvent::PartOfReply, "!01 03 02"}, {LineEvent::Deadline}, {LineEvent::RestOfReply, "!00 FD 79 C5"}},
     {"接收: ", "01 03 02 00 FD 79 C5"}},
    {"SpoiltReplyArrivingAtTheDeadlineIsNoAnswer",
     {{LineEvent::PartOfReply, "!01 03 02"}, {LineEvent::Deadline}, {LineEvent::RestOfReply, "!00 FD 00 00"}},
     {"丢弃(CRC错误): 01 03 02 00 FD 00 00", "无应答"}},
};

INSTANTIATE_TEST_SUITE_P(AdvancedView, Diagnostics, ::testing::ValuesIn(kDiagnosticCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdvancedWindow, NoReplyIsSaidOnceAndOnlyForARequestThatWentOut)
{
    StartOpen();
    window->SetAdvancedView(true);
    Click("Command8");
    DeadlinePasses();
    // A second passing of the deadline must find the timer stopped; one left running would say the
    // same thing twice.
    DeadlinePasses();
    EXPECT_EQ(MonitorLines().count(QStringLiteral("无应答")), 1);
    EXPECT_FALSE(Timer("ReplyDeadline")->isActive());

    // A request the closed port never sent waits for nothing.
    Click("cmdClosePort");
    Click("Command8");
    messages.clear();
    EXPECT_FALSE(Timer("ReplyDeadline")->isActive());

    // Leaving the view forgets the request it was waiting for.
    Click("cmdOpenPort");
    Click("Command8");
    // Makes sure a request really is being waited for; otherwise the check after leaving the view
    // would pass for the wrong reason.
    ASSERT_TRUE(Timer("ReplyDeadline")->isActive());
    window->SetAdvancedView(false);
    // Fired directly and not through DeadlinePasses, so the handler runs even if leaving the view
    // stopped the timer. The count stays at the one line from the first request.
    FireTimer(Timer("ReplyDeadline"));
    EXPECT_EQ(MonitorLines().count(QStringLiteral("无应答")), 1);
}

struct OpenCase {
    const char* name;
    // The failure given to the fake when the port is opened. The rate can still make the attempt
    // fail with None here, as the last row of the table shows.
    OpenFailure cause; // None: the port opens
    const char* rate;
    const char* line;
};

void PrintTo(const OpenCase& row, std::ostream* out)
{
    *out << row.name;
}

class OpenReport : public AdvancedWindow, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenReport, SaysWhichDeviceOpenedOrWhyNot)
{
    const OpenCase& row = GetParam();
    // The same attempt is made in both views, so each row also proves that the default view writes
    // nothing to the monitor, whether the port opens or not.
    for (const bool advanced : {true, false}) {
        SCOPED_TRACE(advanced ? "advanced view" : "default view");
        Start({1, 2});
        fake.SetDeviceName(2, "/dev/ttyUSB7");
        fake.SetOpenFailure(2, row.cause);
        window->SetAdvancedView(advanced);
        // The second entry of the list, which is COM2, the port given the device name and the
        // failure above.
        List("ComboPort")->setCurrentIndex(1);
        List("Combt")->setCurrentText(QString::fromUtf8(row.rate));
        const qsizetype before = MonitorLines().size();
        ASSERT_TRUE(ClickAt("cmdOpenPort"));
        EXPECT_EQ(LinesSince(before), advanced ? QStringList{QString::fromUtf8(row.line)} : QStringList());
    }
}

const OpenCase kOpenCases[] = {
    {"Opened", OpenFailure::None, "9600", "COM2 = /dev/ttyUSB7"},
    {"Busy", OpenFailure::Busy, "9600", "打开失败: COM2 (/dev/ttyUSB7), 串口被占用"},
    {"NoPermission", OpenFailure::NoPermission, "9600", "打开失败: COM2 (/dev/ttyUSB7), 没有权限"},
    {"DeviceGone", OpenFailure::NoSuchDevice, "9600", "打开失败: COM2 (/dev/ttyUSB7), 设备不存在"},
    // The port object has no line code for 43000 and asks the library nothing.
    {"RateWithoutLineCode", OpenFailure::None, "43000", "打开失败: COM2 (/dev/ttyUSB7), 波特率不支持"},
};

INSTANTIATE_TEST_SUITE_P(AdvancedView, OpenReport, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdvancedWindow, TheRateTheDeviceRefusesIsSaid)
{
    Start({1});
    fake.SetDeviceName(1, "/dev/pts/9");
    // The open itself is left to succeed and only the setting of the line fails. This differs from
    // the rate without a line code, which is refused before the library is asked, and the message
    // is a different one.
    fake.SetResult(SerialRoutine::Ioctl, -1);
    window->SetAdvancedView(true);
    List("Combt")->setCurrentText(QStringLiteral("115200"));
    ASSERT_TRUE(ClickAt("cmdOpenPort"));
    EXPECT_EQ(MonitorLines().last(), QStringLiteral("打开失败: COM1 (/dev/pts/9), 波特率或线路设置不支持"));
}

TEST_F(AdvancedWindow, ThePortListTellsTheDeviceBehindEachEntry)
{
    Start({1, 4});
    fake.SetDeviceName(1, "/dev/ttyS0");
    fake.SetDeviceName(4, "/dev/ttyUSB0");
    auto* ports = List("ComboPort");
    ports->setCurrentIndex(1);
    // Sends the event Qt sends when the pointer rests on a widget, so the tooltip is looked up as
    // it would be for an operator.
    const auto hover = [ports] {
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), ports->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(ports, &help);
    };

    hover();
    EXPECT_TRUE(ports->toolTip().isEmpty()) << "not in the default view";

    window->SetAdvancedView(true);
    // The device changed since the view was entered: a look finds the new one.
    fake.SetDeviceName(4, "/dev/ttyACM3");
    // The tip has to be made at the moment of looking; one filled in when the view was switched on
    // would still name the old device.
    hover();
    EXPECT_EQ(ports->toolTip(), QStringLiteral("COM4 = /dev/ttyACM3"));
    ports->showPopup();
    EXPECT_EQ(ports->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("COM1 = /dev/ttyS0"));
    EXPECT_EQ(ports->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("COM4 = /dev/ttyACM3"));
    ports->hidePopup();

    window->SetAdvancedView(false);
    EXPECT_TRUE(ports->toolTip().isEmpty());
    // Checks that the entry's tip was removed and not just emptied. Looks could not tell the two
    // apart, as both turn into an empty text.
    EXPECT_FALSE(ports->itemData(1, Qt::ToolTipRole).isValid());
}

// Detection in the window, its timers and the run's own in simulated time,
// a transmitter on COM2 at 19200.
class StoppableDetection : public AdvancedWindow {
protected:
    void StartDetection()
    {
        Start({1, 2, 3});
        window->SetAdvancedView(true);
        clock = std::make_unique<SimulatedTimers>(ticks);
        clock->Track(Timer("timerPCComm"));
        clock->Track(Timer("Timer1"));
        // The fake answers only a write to port 2 while that port is set to 19200, so a run finds
        // the transmitter at this one combination and hears nothing before it.
        fake.SetWriteHook([this](std::int32_t port, const ByteFrame&) {
            if (port == 2 && fake.BaudCode(port) == Global::BaudCodeOf(19200))
                fake.Feed(port, kReply);
        });
        // COM3 at 4800 is deliberately not the transmitter's setting. The lists afterwards then
        // show whether a run kept the operator's choice or took over what it found.
        List("ComboPort")->setCurrentIndex(2);
        List("Combt")->setCurrentText(QStringLiteral("4800"));
        Click("Command23");
    }

    bool RunUntilLine(const QString& line)
    {
        // Looks through the whole monitor, so the line must not be there yet; one left from an
        // earlier run would end the wait at once.
        return clock->RunUntil([&] { return MonitorLines().contains(line); });
    }

    bool ClickDetect()
    {
        if (!ClickAt("Command1") || window->AutoComm() == nullptr)
            return false;
        // The run's own timer exists only once the run has started, so it cannot be tracked in
        // StartDetection. Untracked, it would not move with simulated time and the run would stand
        // still.
        clock->Track(window->AutoComm()->StepTimer());
        return true;
    }

    std::unique_ptr<SimulatedTimers> clock;
};

TEST_F(StoppableDetection, StopEndsTheRunAfterTheCurrentStep)
{
    StartDetection();
    ASSERT_TRUE(ClickDetect());
    ASSERT_TRUE(RunUntilLine(QString::fromStdString(EndLine(3, 600, false))));
    ASSERT_TRUE(clock->Step()); // the 1200 step's probes are out
    // Proves that the stop falls in the middle of a step, with ports open that the run still has
    // to close.
    ASSERT_TRUE(fake.IsOpen(2));
    ASSERT_TRUE(ClickAt("Command4"));
    ASSERT_TRUE(RunUntilLine(QString::fromStdString(kAllOKLine)));

    const QStringList lines = MonitorLines();
    QStringList tail{QStringLiteral("停止检测: 本步完成后结束")};
    // The step at 1200 is expected on all three ports although the stop came during it. The
    // transmitter answers at 19200, a rate this run does not reach, so the step ends without a
    // find.
    const Lines lastStep = Expect().Step(1200, {1, 2, 3}).Over().lines();
    for (const std::string& line : lastStep)
        tail << QString::fromStdString(line);
    // Compares exactly as many lines from the end as are expected, so another step or a stray line
    // after the stop would push the stop line out of place.
    EXPECT_EQ(lines.mid(lines.size() - tail.size()), tail);
    for (int port : {1, 2, 3})
        EXPECT_FALSE(fake.IsOpen(port)) << port;
    EXPECT_FALSE(window->Comm().PortOpen());
    // Nothing was found, so the operator's own port and rate must stand in the lists again.
    EXPECT_EQ(List("ComboPort")->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(List("Combt")->currentText(), QStringLiteral("4800"));
    EXPECT_TRUE(Control<QPushButton>("Command1")->isEnabled());
    EXPECT_EQ(window->AutoComm(), nullptr);

    // The run is over: nothing more is tried.
    const auto opens = fake.CallsTo(SerialRoutine::Open).size();
    // Runs simulated time well past the end; a step timer left running would open ports again and
    // raise the count.
    clock->RunFor(60000);
    EXPECT_EQ(fake.CallsTo(SerialRoutine::Open).size(), opens);
}

TEST_F(StoppableDetection, OutsideARunStopDoesNothing)
{
    StartDetection();
    const QString before = Monitor();
    fake.ClearCalls();
    ASSERT_TRUE(ClickAt("Command4"));
    EXPECT_EQ(Monitor(), before);
    // The click must not reach the serial library either, which an unchanged monitor alone would
    // not show.
    EXPECT_TRUE(fake.Calls().empty());

    // After a run that found the transmitter, too; and the next run is whole.
    ASSERT_TRUE(ClickDetect());
    ASSERT_TRUE(RunUntilLine(QString::fromStdString(kAllOKLine)));
    // The run got as far as the transmitter, so the earlier idle stop left nothing behind that
    // would have ended it early, and the lists now show what was found.
    EXPECT_EQ(List("ComboPort")->currentText(), QStringLiteral("COM2"));
    EXPECT_EQ(List("Combt")->currentText(), QStringLiteral("19200"));
    const QString after = Monitor();
    ASSERT_TRUE(ClickAt("Command4"));
    EXPECT_EQ(Monitor(), after);
}

} // namespace
