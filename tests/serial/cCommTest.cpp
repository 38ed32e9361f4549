/*
 * Drives cComm without hardware or real time: a fake serial library records calls and supplies
 * bytes, a manual tick count stands in for the clock, and timer ticks are fired by hand. Received
 * bytes go from Feed through a poll tick, or through an arrival notice, into the buffer of cComm,
 * and GetData takes them out. The fixture binds the timer before a port is opened and logs OnComm
 * and OnSend as they come. Its Open helper clears the call log after set-up, so that a test
 * compares only the calls it causes itself.
 */
#include "serial/TickSource.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"
#include "support/QtDriving.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Call = FakeSerialLibrary::Call;
using R = SerialRoutine;

// The poll interval on the driven clock's scale.
constexpr auto kPollMs = static_cast<std::uint32_t>(cComm::kPollInterval.count());

// The calls of a successful set-up on `port` with line code `baud` and `mode`.
std::vector<Call> SetUpCalls(std::int32_t port, std::int32_t baud, std::int32_t mode)
{
    // The order counts, because whole vectors are compared. FailedAfter also cuts this list by
    // position, so a call added in the middle shifts the counts given in kOpenCases, and the
    // ChangeRate test drops the first entry on the understanding that it is the Open.
    return {{R::Open, {port}},   {R::Ioctl, {port, baud, mode}}, {R::FlowCtrl, {port, 0}},
            {R::Dtr, {port, 1}}, {R::Rts, {port, 1}},            {R::GetBaud, {port}},
            {R::SetWriteTimeouts, {port, 100}}};
}

class CommTest : public ::testing::Test {
protected:
    CommTest()
    {
        comm->InitObject(&timer);
        QObject::connect(comm.get(), &cComm::OnComm, [this] { onCommAt.push_back(ticks.GetTickCount()); });
        // Takes the write timeout at the moment OnSend is raised, not after SendData returns, so
        // that a test can tell whether the old timeout was back before the owner heard of the
        // send.
        QObject::connect(comm.get(), &cComm::OnSend, [this](const ByteFrame& frame) {
            sent.push_back(frame);
            timeoutAtOnSend = lib.WriteTimeout(comm->PortNo());
        });
    }

    // Opens with stop bit and parity index 0 and makes `port` the only openable one. The assertion
    // inside ends just this helper when it fails; the calling test runs on.
    void Open(std::int32_t port, std::int32_t baud = 9600)
    {
        lib.SetOpenablePorts({port});
        ASSERT_EQ(comm->OpenComm(port, baud, 0, 0), 0);
        lib.ClearCalls();
    }

    // One poll tick `ms` after the previous one.
    void Tick(std::uint32_t ms = kPollMs)
    {
        // The clock moves before the timer fires, so the tick handler already sees the new time
        // when it measures the silence.
        ticks.Advance(ms);
        FireTimer(&timer);
    }

    // The library, the ticks and the timer are declared before comm and so are destroyed after it.
    // That order is needed: the destructor of comm still closes the port through lib and stops the
    // timer.
    FakeSerialLibrary lib;
    ManualTicks ticks{1000};
    QTimer timer;
    std::unique_ptr<cComm> comm = std::make_unique<cComm>(lib, ticks);
    std::vector<std::uint32_t> onCommAt;
    std::vector<ByteFrame> sent;
    // No write timeout expected in these tests is negative, so -1 shows that OnSend never came.
    std::int32_t timeoutAtOnSend = -1;
};

TEST_F(CommTest, BindingStopsTheTimerAtFiftyMilliseconds)
{
    QTimer busy;
    // Started, and at another interval, so that both the stop and the change to 50 can be seen.
    busy.start(1000);
    comm->InitObject(&busy);
    EXPECT_FALSE(busy.isActive());
    EXPECT_EQ(busy.interval(), 50);
}

// ---- OpenComm: result codes and the calls each open makes ----

struct OpenCase {
    // Used as the suffix of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    std::int32_t baud;
    std::int32_t stopBit;
    std::int32_t parity;
    std::optional<R> failingRoutine;  // set-up call that answers -1
    bool portOpenable;
    // 0: opened. 1: the library refused the port or a set-up call failed. 3: the rate was turned
    // down before any library call. The answer 2, for a port already open, has a test of its own.
    std::int32_t result;
    std::vector<Call> calls;
};

void PrintTo(const OpenCase& row, std::ostream* out)
{
    *out << row.name;
}

// Keeps the first `kept` calls, the failing one included, and adds the Close that must follow a
// failure. With 2 kept, the expected calls are Open, Ioctl, Close. The port is fixed at 4, the one
// OpenResults opens.
std::vector<Call> FailedAfter(std::vector<Call> calls, std::size_t kept)
{
    calls.resize(kept);
    calls.push_back({R::Close, {4}});
    return calls;
}

// Each row runs on a fresh object, so the unknown indexes 7 and 9 leave the starting mode 3 in
// place. After an earlier open they would keep that open's settings instead.
const OpenCase kOpenCases[] = {
    {"Plain9600", 9600, 0, 0, std::nullopt, true, 0, SetUpCalls(4, 12, 3)},
    {"TwoStopBitsEvenParity", 19200, 1, 2, std::nullopt, true, 0, SetUpCalls(4, 13, 31)},
    {"OddParity", 300, 0, 1, std::nullopt, true, 0, SetUpCalls(4, 5, 11)},
    {"UnknownIndexesKeepDefaults", 921600, 7, 9, std::nullopt, true, 0, SetUpCalls(4, 19, 3)},
    {"LibraryRefuses", 9600, 0, 0, std::nullopt, false, 1, {{R::Open, {4}}, {R::Close, {4}}}},
    {"IoctlFails", 9600, 0, 0, R::Ioctl, true, 1, FailedAfter(SetUpCalls(4, 12, 3), 2)},
    {"FlowControlFails", 9600, 0, 0, R::FlowCtrl, true, 1, FailedAfter(SetUpCalls(4, 12, 3), 3)},
    {"DtrFails", 9600, 0, 0, R::Dtr, true, 1, FailedAfter(SetUpCalls(4, 12, 3), 4)},
    {"RtsFails", 9600, 0, 0, R::Rts, true, 1, FailedAfter(SetUpCalls(4, 12, 3), 5)},
    {"Rate43000", 43000, 0, 0, std::nullopt, true, 3, {}},
    {"Rate56000", 56000, 0, 0, std::nullopt, true, 3, {}},
};

// Takes its parameter through WithParamInterface because CommTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class OpenResults : public CommTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenResults, ResultCallsAndStateAfterwards)
{
    const OpenCase& c = GetParam();
    lib.SetOpenablePorts(c.portOpenable ? std::set<std::int32_t>{4} : std::set<std::int32_t>{});
    if (c.failingRoutine)
        lib.SetResult(*c.failingRoutine, -1);
    timer.start();  // as left running by an earlier open and close

    EXPECT_EQ(comm->OpenComm(4, c.baud, c.stopBit, c.parity), c.result);

    EXPECT_EQ(lib.Calls(), c.calls);
    EXPECT_EQ(comm->PortOpen(), c.result == 0);
    // The number is kept even when the open fails or the rate is turned down.
    // SendWithNoRateKnownAtAllUsesTheOneMillisecondFloor relies on this to send on port 2.
    EXPECT_EQ(comm->PortNo(), 4);
    EXPECT_EQ(lib.IsOpen(4), c.result == 0);
    // Opened: polling. Failed: stopped. Unknown rate: untouched.
    EXPECT_EQ(timer.isActive(), c.result != 1);
}

INSTANTIATE_TEST_SUITE_P(Comm, OpenResults, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommTest, OpenWhileOpenChangesNothing)
{
    Open(3);
    // Port 4 could be opened now, so the answer 2 can only come from port 3 being open already.
    lib.SetOpenablePorts({3, 4});
    EXPECT_EQ(comm->OpenComm(4, 19200, 1, 2), 2);
    EXPECT_TRUE(lib.Calls().empty());
    EXPECT_EQ(comm->PortNo(), 3);
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_TRUE(timer.isActive());
}

// Detection keeps its ports open from one rate to the next.
TEST_F(CommTest, ChangeRateSetsTheNewCodeWithTheOtherSettingsKept)
{
    lib.SetOpenablePorts({4});
    ASSERT_EQ(comm->OpenComm(4, 9600, 1, 2), 0);
    lib.ClearCalls();
    EXPECT_EQ(comm->ChangeRate(300), 0);
    // The set-up of an open without the open: 300 is code 5, 2 stop bits and
    // even parity 31; 3 bit times at 300 are under the 100 ms floor.
    std::vector<Call> expected = SetUpCalls(4, 5, 31);
    expected.erase(expected.begin());
    EXPECT_EQ(lib.Calls(), expected);
    EXPECT_TRUE(comm->PortOpen());

    lib.ClearCalls();
    EXPECT_EQ(comm->ChangeRate(56000), 3);
    EXPECT_TRUE(lib.Calls().empty());
    lib.SetResult(R::Ioctl, -1);
    EXPECT_EQ(comm->ChangeRate(19200), 1);
    EXPECT_TRUE(comm->PortOpen()) << "the owner closes it";
    // The forced failure is lifted first, so that the last answer of 1 comes from the closed port
    // alone; the empty call log confirms that the library was not asked.
    lib.ClearResult(R::Ioctl);
    comm->CloseComm();
    lib.ClearCalls();
    EXPECT_EQ(comm->ChangeRate(19200), 1);
    EXPECT_TRUE(lib.Calls().empty());
}

// Stop bits and parity are state of the object, not of one open. The second open sets mode 31, and
// the unknown indexes 5 and 5 of the third leave it at 31 rather than going back to 3.
TEST_F(CommTest, LineSettingsOfAnEarlierOpenOutliveUnknownIndexes)
{
    Open(4);
    comm->CloseComm();
    ASSERT_EQ(comm->OpenComm(4, 9600, 1, 2), 0);
    comm->CloseComm();
    lib.ClearCalls();
    ASSERT_EQ(comm->OpenComm(4, 9600, 5, 5), 0);
    EXPECT_EQ(lib.CallsTo(R::Ioctl), (std::vector<Call>{{R::Ioctl, {4, 12, 31}}}));
}

TEST_F(CommTest, PortListProbesAllHundredNumbersAndClosesEach)
{
    lib.SetOpenablePorts({3, 7});
    // Filled beforehand to show that the list is replaced: it comes back with 100 entries, the
    // ports found at the front in ascending order and zeros after them.
    std::vector<std::int32_t> ports{9, 9, 9};

    EXPECT_EQ(comm->GetComPortList(ports), 2);

    std::vector<std::int32_t> expected(100, 0);
    expected[0] = 3;
    expected[1] = 7;
    EXPECT_EQ(ports, expected);
    std::vector<Call> probes;
    // A port is closed before the next is tried, and Close is also called for the 98 numbers that
    // did not open.
    for (std::int32_t n = 1; n <= 100; ++n) {
        probes.push_back({R::Open, {n}});
        probes.push_back({R::Close, {n}});
    }
    EXPECT_EQ(lib.Calls(), probes);
    EXPECT_FALSE(lib.IsOpen(3));
    EXPECT_FALSE(lib.IsOpen(7));
}

TEST_F(CommTest, PortListIsOneScanAndOpeningIsNone)
{
    lib.SetOpenablePorts({3});
    std::vector<std::int32_t> ports;

    ASSERT_EQ(comm->GetComPortList(ports), 1);
    EXPECT_EQ(lib.ScansBegun(), 1);
    EXPECT_EQ(lib.OpensInScan(), 100);
    // The scan must be over when the list is returned, or the open that follows would count as
    // part of it and raise the 100.
    EXPECT_FALSE(lib.InPortScan());

    // An open on its own looks the port up anew.
    ASSERT_EQ(comm->OpenComm(3, 9600, 0, 0), 0);
    EXPECT_EQ(lib.OpensInScan(), 100);
    EXPECT_EQ(lib.ScansBegun(), 1);
}

// Devices that are there but refuse the user explain an empty list; ports
// that name nothing do not.
TEST_F(CommTest, PortListNotesTheDevicesThatRefusedToOpen)
{
    // Port 4 is openable but also set to Busy, and the failure wins until it is cleared: the first
    // scan finds one port, the second two. Port 2 is never openable, so without its cause it is
    // simply absent from both lists.
    lib.SetOpenablePorts({3, 4});
    lib.SetOpenFailure(2, OpenFailure::NoPermission);
    lib.SetDeviceName(2, "/dev/ttyUSB0");
    lib.SetOpenFailure(4, OpenFailure::Busy);
    lib.SetOpenFailure(6, OpenFailure::NotASerialPort);
    std::vector<std::int32_t> ports;

    ASSERT_EQ(comm->GetComPortList(ports), 1);
    EXPECT_EQ(ports.front(), 3);
    const auto& refused = comm->RefusedPorts();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].port, 2);
    EXPECT_EQ(refused[0].cause, OpenFailure::NoPermission);
    EXPECT_EQ(refused[0].device, "/dev/ttyUSB0");
    EXPECT_EQ(refused[1].port, 4);
    EXPECT_EQ(refused[1].cause, OpenFailure::Busy);

    // Each scan tells of its own refusals only.
    lib.SetOpenFailure(2, OpenFailure::None);
    lib.SetOpenFailure(4, OpenFailure::None);
    ASSERT_EQ(comm->GetComPortList(ports), 2);
    EXPECT_TRUE(comm->RefusedPorts().empty());
}

// ---- A device that goes away under an open port ----

class LostDevice : public CommTest {
protected:
    LostDevice()
    {
        QObject::connect(comm.get(), &cComm::OnLost, [this] { ++lost; });
    }
    int lost = 0;
};

TEST_F(LostDevice, ReportedAtTheNextPollOnceAndThePortLeftToTheOwner)
{
    Open(1);
    Tick();
    EXPECT_EQ(lost, 0);
    lib.Unplug(1);
    Tick();
    EXPECT_EQ(lost, 1);
    // The port stays open and is polled on, so the loss is met again at these ticks; it must not
    // be told again.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(comm->PortOpen());

    comm->CloseComm();
    lib.SetOpenablePorts({1});
    ASSERT_EQ(comm->OpenComm(1, 9600, 0, 0), 0);
    // The new open starts with its report unused, but a working port must not spend it: the count
    // stays at 1 until the second unplugging.
    Tick();
    EXPECT_EQ(lost, 1);
    lib.Unplug(1);
    Tick();
    EXPECT_EQ(lost, 2) << "each open reports its own loss";
}

TEST_F(LostDevice, BytesTakenBeforeTheLossStillEndTheirFrame)
{
    Open(1);
    lib.Feed({0x01, 0x03});
    Tick();
    lib.Unplug(1);
    // This one tick meets both the loss and a silence of more than 100 ms. The loss must not cut
    // the end-of-frame check short: OnComm is still raised and the two bytes stay readable.
    Tick(200);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(onCommAt.size(), 1u);
    EXPECT_EQ(comm->GetData(), (ByteFrame{0x01, 0x03}));
}

TEST_F(LostDevice, AClosedPortIsNeverLost)
{
    Open(1);
    comm->CloseComm();
    // The timer runs on after a close, so the tick itself has to pass over a closed port;
    // otherwise this forced read failure would be reported as a loss.
    lib.SetResult(R::Read, -1);
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(lost, 0);
}

// ---- SendData: the temporary write timeout ----

struct WriteTimeoutCase {
    std::int32_t baud;          // rate opened at
    std::int32_t reportedRate;  // sio_getbaud's answer; 0: the fake's own
    std::int32_t timeout;       // in force during the write
};

void PrintTo(const WriteTimeoutCase& row, std::ostream* out)
{
    *out << row.baud << " bit/s, library reports " << row.reportedRate;
}

class WriteTimeouts : public CommTest, public ::testing::WithParamInterface<WriteTimeoutCase> {};

TEST_P(WriteTimeouts, SetForTheWriteThenRestoredBeforeOnSend)
{
    const WriteTimeoutCase& c = GetParam();
    Open(2, c.baud);
    if (c.reportedRate != 0)
        lib.SetResult(R::GetBaud, c.reportedRate);
    // The timeout is back at 100 once SendData returns, so only a hook inside the write can see
    // the temporary one.
    std::int32_t duringWrite = -1;
    lib.SetWriteHook([&](std::int32_t port, const ByteFrame&) { duringWrite = lib.WriteTimeout(port); });
    const ByteFrame frame{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};

    comm->SendData(frame);

    EXPECT_EQ(duringWrite, c.timeout);
    // The old timeout must be read before the new one is set, or there would be nothing to
    // restore. The Write entry holds the port and the 8 bytes of the frame.
    const std::vector<Call> expected{{R::GetWriteTimeouts, {2}}, {R::GetBaud, {2}},
                                     {R::SetWriteTimeouts, {2, c.timeout}}, {R::Write, {2, 8}},
                                     {R::SetWriteTimeouts, {2, 100}}};
    EXPECT_EQ(lib.Calls(), expected);
    EXPECT_EQ(lib.Written(), std::vector<ByteFrame>{frame});
    EXPECT_EQ(sent, std::vector<ByteFrame>{frame});
    EXPECT_EQ(timeoutAtOnSend, 100);
}

INSTANTIATE_TEST_SUITE_P(Comm, WriteTimeouts,
                         ::testing::Values(WriteTimeoutCase{300, 0, 1707}, WriteTimeoutCase{600, 0, 853},
                                           WriteTimeoutCase{1200, 0, 512}, WriteTimeoutCase{9600, 0, 512},
                                           WriteTimeoutCase{134, 0, 3821}, WriteTimeoutCase{50, 0, 10240},
                                           // A rate the library cannot tell: that of the line code.
                                           WriteTimeoutCase{300, -1, 1707}, WriteTimeoutCase{600, std::numeric_limits<std::int32_t>::min(), 853}));

TEST_F(CommTest, SendWithNoRateKnownAtAllUsesTheOneMillisecondFloor)
{
    // The refused rate leaves no line code to fall back on, and GetBaud answers 0, so neither
    // source gives a rate. SendData still writes to port 2 and raises OnSend.
    EXPECT_EQ(comm->OpenComm(2, 43000, 0, 0), 3);
    lib.SetResult(R::GetBaud, 0);
    comm->SendData({0x55});
    EXPECT_EQ(lib.CallsTo(R::SetWriteTimeouts).front(), (Call{R::SetWriteTimeouts, {2, 512}}));
    EXPECT_EQ(sent.size(), 1u);
}

// ---- Poll tick: collecting bytes and the end-of-frame silence ----

struct Burst {
    std::uint32_t atMs;  // arrival, from the first tick
    ByteFrame bytes;
};

struct TimelineCase {
    const char* name;
    // Must be in ascending order of atMs, because the test walks them with one index that never
    // goes back.
    std::vector<Burst> bursts;
    std::vector<std::uint32_t> onCommAtMs;  // ticks that raise OnComm
};

void PrintTo(const TimelineCase& row, std::ostream* out)
{
    *out << row.name;
}

class Timelines : public CommTest, public ::testing::WithParamInterface<TimelineCase> {};

// Replays a second of poll ticks. Bursts that are due are fed before the tick fires, so one that
// falls on a tick is read by that tick and one between two ticks by the later. Nothing is taken
// out on the way, so at the end the buffer must hold all bursts joined in order.
TEST_P(Timelines, OneOnCommPerQuietSpell)
{
    const TimelineCase& c = GetParam();
    Open(1);
    const std::uint32_t start = ticks.GetTickCount();
    ByteFrame all;
    std::size_t next = 0;
    for (std::uint32_t now = 0; now <= 1000; now += kPollMs) {
        for (; next < c.bursts.size() && c.bursts[next].atMs <= now; ++next) {
            lib.Feed(c.bursts[next].bytes);
            all.insert(all.end(), c.bursts[next].bytes.begin(), c.bursts[next].bytes.end());
        }
        ticks.Set(start + now);
        FireTimer(&timer);
    }

    std::vector<std::uint32_t> at;
    for (std::uint32_t tick : onCommAt)
        at.push_back(tick - start);
    EXPECT_EQ(at, c.onCommAtMs);
    EXPECT_EQ(comm->DataLen(), static_cast<std::int32_t>(all.size()));
    // GetData on an empty buffer answers one byte, not an empty frame, so the comparison would
    // fail for the row without bursts.
    if (!all.empty()) {
        EXPECT_EQ(comm->GetData(), all);
    }
}

// Silence counts from the tick that read the bytes. The burst at 80 is read at 100; at 200 exactly
// 100 ms have passed, which is not enough, so OnComm comes at 250. With the bursts 200 apart the
// first frame ends at 150, and the second, read at 200, at 350.
INSTANTIATE_TEST_SUITE_P(Comm, Timelines,
                         ::testing::Values(
                             TimelineCase{"BurstsEightyApart", {{0, {0x01, 0x03}}, {80, {0x02, 0x00, 0x19}}}, {250}},
                             TimelineCase{"BurstsTwoHundredApart", {{0, {0x01, 0x03}}, {200, {0x02, 0x00, 0x19}}}, {150, 350}},
                             TimelineCase{"StreamKeepsTheFrameOpen",
                                          {{0, {1}}, {50, {2}}, {100, {3}}, {150, {4}}, {200, {5}}}, {350}},
                             TimelineCase{"NothingArrives", {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SilenceCase {
    std::uint32_t lastByteAt;
    std::uint32_t quietMs;
    bool raises;
};

void PrintTo(const SilenceCase& row, std::ostream* out)
{
    *out << "last byte at " << row.lastByteAt << ", quiet " << row.quietMs << " ms";
}

class Silence : public CommTest, public ::testing::WithParamInterface<SilenceCase> {};

// Strictly more than 100 ms, measured as an unsigned 32-bit difference so
// that it holds across the wrap of the tick count.
TEST_P(Silence, EndsTheFrameOnlyAfterMoreThanTheGap)
{
    const SilenceCase& c = GetParam();
    Open(1);
    lib.Feed({0x7E});
    ticks.Set(c.lastByteAt);
    // This tick reads the byte, so the silence is measured from lastByteAt.
    FireTimer(&timer);
    ASSERT_TRUE(onCommAt.empty());

    Tick(c.quietMs);
    EXPECT_EQ(onCommAt.size(), c.raises ? 1u : 0u);
    // Long enough to end the frame in the rows that had not raised yet, and to show in the others
    // that OnComm does not repeat.
    Tick(1000);
    EXPECT_EQ(onCommAt.size(), 1u);
}

// 0xFFFFFFF0 is 16 below the wrap, so 101 ms later the count stands at 85. The unsigned difference
// is still 101, while a plain comparison of the two counts would take the later one for the
// earlier.
INSTANTIATE_TEST_SUITE_P(Comm, Silence,
                         ::testing::Values(SilenceCase{1000, 100, false}, SilenceCase{1000, 101, true},
                                           SilenceCase{0xFFFFFFF0u, 100, false}, SilenceCase{0xFFFFFFF0u, 101, true},
                                           SilenceCase{0xFFFFFFFFu, 101, true}));

// ---- GetData ----

TEST_F(CommTest, GetDataWhenEmptyAnswersTheFirstBufferByte)
{
    EXPECT_EQ(comm->GetData(), ByteFrame{0x00});

    Open(1);
    lib.Feed({0x11, 0x22, 0x33});
    Tick();
    EXPECT_EQ(comm->GetData(), (ByteFrame{0x11, 0x22, 0x33}));
    EXPECT_EQ(comm->DataLen(), 0);
    // Taking the data sets the length to 0 but leaves the bytes in place, so the first byte of the
    // last frame is answered again each time. A caller has to look at DataLen to tell this from
    // real data.
    EXPECT_EQ(comm->GetData(), ByteFrame{0x11});
    EXPECT_EQ(comm->GetData(), ByteFrame{0x11});
}

// OnComm only announces a frame. What the owner does not take remains, and the next GetData
// returns both frames joined with no mark between them.
TEST_F(CommTest, UntakenBytesStayInFrontOfTheNextFrame)
{
    Open(1);
    lib.Feed({0xA1, 0xA2});
    Tick();
    Tick(200);
    ASSERT_EQ(onCommAt.size(), 1u);
    lib.Feed({0xB1});
    Tick();
    Tick(200);
    EXPECT_EQ(onCommAt.size(), 2u);
    EXPECT_EQ(comm->GetData(), (ByteFrame{0xA1, 0xA2, 0xB1}));
}

// The pending OnComm does not depend on the buffer's contents, so an owner must expect the signal
// with DataLen already 0.
TEST_F(CommTest, TakingTheDataDoesNotCancelADueOnComm)
{
    Open(1);
    lib.Feed({0x01});
    Tick();
    EXPECT_EQ(comm->GetData(), ByteFrame{0x01});
    Tick(101);
    EXPECT_EQ(onCommAt.size(), 1u);
}

// ---- The receive buffer's bound ----

// Bytes left unread pile up in the library below while a flood lasts, and
// keep the port deaf long after it; a tick takes in all that waits.
TEST_F(CommTest, ATickTakesAllThatWaits)
{
    Open(1);
    lib.Feed(ByteFrame(3000, 0x5A));
    Tick();
    EXPECT_EQ(comm->DataLen(), 3000);
    EXPECT_EQ(lib.PendingBytes(), 0u);
}

TEST_F(CommTest, ATickReadsNoMoreThanItsBound)
{
    Open(1);
    lib.Feed(ByteFrame(cComm::kMostReadPerTick + 5000, 0x5A));
    Tick();
    EXPECT_EQ(lib.PendingBytes(), 5000u);
    // Bytes beyond the buffer are still read from the library and dropped, which is why the buffer
    // is full while exactly 5000 bytes wait for the next tick.
    EXPECT_EQ(comm->DataLen(), cComm::kRecvBufferSize);
    Tick();
    EXPECT_EQ(lib.PendingBytes(), 0u);
}

// Junk far beyond the buffer, then quiet: once the junk is taken, the next
// frame comes whole and alone.
TEST_F(CommTest, AfterAFloodTheNextFrameIsTakenWhole)
{
    Open(1);
    // The ticks are one poll interval apart, too short a gap to end a frame, so the whole flood
    // raises a single OnComm after the 200 ms of quiet.
    for (int burst = 0; burst < 8; ++burst) {
        lib.Feed(ByteFrame(std::size_t{3} * cComm::kRecvBufferSize, 0xEE));
        Tick();
    }
    Tick(200);
    ASSERT_EQ(onCommAt.size(), 1u);
    // Taking the full buffer is what makes room; without it the reply below would be dropped as
    // surplus.
    EXPECT_EQ(comm->GetData().size(), static_cast<std::size_t>(cComm::kRecvBufferSize));

    const ByteFrame reply{0x01, 0x03, 0x02, 0x00, 0xFD, 0x78, 0x25};
    lib.Feed(reply);
    Tick();
    Tick(200);
    ASSERT_EQ(onCommAt.size(), 2u);
    EXPECT_EQ(comm->GetData(), reply);
}

TEST_F(CommTest, SurplusOverTheBufferIsDroppedAndTheFirstBytesKeptInOrder)
{
    Open(1);
    ByteFrame flood(cComm::kRecvBufferSize + 3000);
    // The pattern repeats only every 251 bytes, so a kept byte that was lost, doubled or moved
    // shows up in the comparison with the start of the flood.
    for (std::size_t i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<std::uint8_t>(i * 7 % 251);
    lib.Feed(flood);
    while (lib.PendingBytes() > 0)
        Tick();

    EXPECT_EQ(comm->DataLen(), cComm::kRecvBufferSize);
    const ByteFrame kept = comm->GetData();
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), flood.begin(), flood.begin() + cComm::kRecvBufferSize));
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(cComm::kRecvBufferSize));

    // Emptied, it takes bytes again; the dropped ones are gone for good.
    lib.Feed({0xAB, 0xCD});
    Tick();
    EXPECT_EQ(comm->GetData(), (ByteFrame{0xAB, 0xCD}));
    Tick(200);
    EXPECT_EQ(onCommAt.size(), 1u);
}

TEST_F(CommTest, ALibraryClaimingMoreThanAskedCannotOverrunTheBuffers)
{
    Open(1);
    // The read answers 1048576 whatever was asked for. The fill count must stop at kRecvBufferSize
    // all the same, on the first tick and on the many that find the buffer full.
    lib.SetResult(R::Read, 1 << 20);
    for (int i = 0; i < 40; ++i)
        Tick();
    EXPECT_EQ(comm->DataLen(), cComm::kRecvBufferSize);
}

// ---- Close and destruction ----

TEST_F(CommTest, CloseKeepsPollingAndADueOnCommStillComes)
{
    Open(6);
    lib.Feed({0x10, 0x20});
    Tick();
    comm->CloseComm();

    EXPECT_EQ(lib.Calls(), (std::vector<Call>{{R::Close, {6}}}));
    EXPECT_FALSE(comm->PortOpen());
    // The timer has to go on, because the frame read before the close can only be ended by a later
    // tick. Its two bytes also outlast the close, while the 0x30 fed afterwards is not read.
    EXPECT_TRUE(timer.isActive());

    lib.Feed({0x30});  // a closed port brings nothing
    Tick(101);
    EXPECT_EQ(onCommAt.size(), 1u);
    EXPECT_EQ(comm->GetData(), (ByteFrame{0x10, 0x20}));
}

TEST_F(CommTest, OpenAgainAfterCloseOnAnotherPort)
{
    Open(6);
    comm->CloseComm();
    lib.SetOpenablePorts({6, 8});
    lib.ClearCalls();
    EXPECT_EQ(comm->OpenComm(8, 115200, 0, 0), 0);
    // A second open goes through the whole set-up again, with nothing taken over from port 6.
    EXPECT_EQ(lib.Calls(), SetUpCalls(8, 16, 3));
}

TEST_F(CommTest, DestructionStopsTheTimerAndClosesThePort)
{
    Open(6);
    // No CloseComm came before this, so the one Close in the log is the destructor's own.
    comm.reset();
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(lib.Calls(), (std::vector<Call>{{R::Close, {6}}}));
}

TEST(CommLifetime, OutlivingTheLentTimerIsSafe)
{
    FakeSerialLibrary lib;
    ManualTicks ticks;
    cComm comm(lib, ticks);
    {
        // Destroyed at the end of this block with port 1 still open. The calls after it run with
        // no timer bound, so comm must have let go of the pointer: the port still counts as open
        // and answers 2, and a close and a new open work without polling.
        QTimer timer;
        comm.InitObject(&timer);
        lib.SetOpenablePorts({1});
        ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    }
    lib.SetOpenablePorts({1, 2});
    EXPECT_EQ(comm.OpenComm(2, 9600, 0, 0), 2);
    comm.CloseComm();
    EXPECT_EQ(comm.OpenComm(2, 9600, 0, 0), 0);
}

// A port whose library says when bytes come: no poll tick runs in these
// tests. The port is read inside the library's notice, and the owner told
// from the event loop (posted events run here by hand), never inside it.
class Arrivals : public CommTest {
protected:
    Arrivals()
    {
        QObject::connect(comm.get(), &cComm::OnReceived, [this] { ++received; });
        QObject::connect(comm.get(), &cComm::OnLost, [this] { ++lost; });
    }
    static void RunPosted() { QCoreApplication::sendPostedEvents(); }
    int received = 0;
    int lost = 0;
};

TEST_F(Arrivals, AreReadAtOnceAndToldFromTheEventLoopOnlyWhereTheLibraryCanSay)
{
    for (const bool announces : {true, false}) {
        SCOPED_TRACE(announces ? "announcing library" : "polled library");
        received = 0;
        lib.AnnounceArrivals(announces);
        Open(1);
        EXPECT_EQ(comm->ReadsOnArrival(), announces);
        lib.Feed({0x01, 0x03, 0x02});
        EXPECT_EQ(lib.PendingBytes(), announces ? 0u : 3u) << "read inside the notice";
        EXPECT_EQ(received, 0) << "never told inside it";
        RunPosted();
        EXPECT_EQ(received, announces ? 1 : 0);
        EXPECT_EQ(comm->DataLen(), announces ? 3 : 0);
        comm->CloseComm();
        EXPECT_FALSE(comm->ReadsOnArrival());
        // Empties the buffer, because bytes already told outlast the close and the three of the
        // first round would be counted in the second.
        comm->GetData();
    }
}

// A look out of turn (before a request, at a deadline) hands over what was
// read on arrival and not yet told, once: the later report finds it told.
TEST_F(Arrivals, ALookBeforeTheReportHandsTheBytesOverOnce)
{
    lib.AnnounceArrivals(true);
    Open(1);
    lib.Feed({0x01, 0x03});
    comm->PollNow();
    // PollNow raises OnReceived itself, before the event posted by the arrival has run.
    EXPECT_EQ(received, 1);
    RunPosted();
    EXPECT_EQ(received, 1);
    EXPECT_EQ(comm->GetData(), (ByteFrame{0x01, 0x03}));
}

// An adapter's echo comes while the frame is still being handed over: it
// is read once the write is done, not from inside the library's write.
TEST_F(Arrivals, BytesThatComeDuringAWriteAreReadAfterIt)
{
    lib.AnnounceArrivals(true);
    Open(1);
    const ByteFrame request {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    std::size_t pendingInWrite = 0;
    // Feeds the request back as its own echo from inside the write. All 8 bytes must still be
    // waiting then; they are read before SendData returns, but the owner hears of them only when
    // the posted events run.
    lib.SetWriteHook([&](std::int32_t port, const ByteFrame& written) {
        lib.Feed(port, written);
        pendingInWrite = lib.PendingBytes(port);
    });
    ASSERT_TRUE(comm->SendData(request));
    EXPECT_EQ(pendingInWrite, request.size());
    EXPECT_EQ(lib.PendingBytes(1), 0u);
    EXPECT_EQ(received, 0);
    RunPosted();
    EXPECT_EQ(received, 1);
    EXPECT_EQ(comm->GetData(), request);
}

// Read on arrival, closed before anyone was told: those bytes go with the
// port, as they would have from the device, and nothing is told later.
TEST_F(Arrivals, BytesNobodyWasToldOfGoWithTheClosedPort)
{
    lib.AnnounceArrivals(true);
    Open(1);
    lib.Feed({0x01, 0x03});
    // Unlike bytes read by a poll tick, which can still be taken after a close, these are
    // discarded, and the report already posted must find nothing to tell.
    comm->CloseComm();
    RunPosted();
    EXPECT_EQ(received, 0);
    EXPECT_EQ(comm->DataLen(), 0);
}

TEST_F(Arrivals, ALostDeviceIsToldOnceWithoutAPoll)
{
    lib.AnnounceArrivals(true);
    Open(1);
    lib.Unplug(1);
    EXPECT_EQ(lost, 0);
    RunPosted();
    EXPECT_EQ(lost, 1);
    // Another look at the same lost port; the loss was told from the event loop and counts for the
    // polling path too.
    comm->PollNow();
    RunPosted();
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(comm->PortOpen()) << "left to the owner";
}

} // namespace
