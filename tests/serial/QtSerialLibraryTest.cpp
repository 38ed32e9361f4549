#include "serial/Global.h"
#include "serial/PortMap.h"
#include "serial/QtSerialLibrary.h"
#include "serial/cComm.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 5s;

// Lets the event loop run until `done` holds or the bound passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kBound)
{
    const QDeadlineTimer deadline(bound);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A pseudo-terminal pair: the test holds the master, the library opens the
// slave as if it were a serial port.
class PtyPair {
public:
    PtyPair()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_slave = QString::fromLocal8Bit(ptsname(m_master));
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Valid() const { return m_master >= 0 && !m_slave.isEmpty(); }
    int Master() const { return m_master; }
    const QString& SlavePath() const { return m_slave; }

    void CloseMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    bool Write(const ByteFrame& bytes) const
    {
        return ::write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Reads until `count` bytes came or the bound passed.
    ByteFrame Read(std::size_t count) const
    {
        ByteFrame got;
        const QDeadlineTimer deadline(kBound);
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd fd{m_master, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                break;
            std::uint8_t chunk[256];
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n <= 0)
                break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

    // The line settings, which master and slave share.
    termios Settings() const
    {
        termios tio{};
        tcgetattr(m_master, &tio);
        return tio;
    }

private:
    int m_master = -1;
    QString m_slave;
};

// The console's serial port object, polled by its own timer on real ticks.
struct Console {
    explicit Console(SerialLibrary& lib) : comm(lib) { comm.InitObject(&pollTimer); }
    QTimer pollTimer;
    cComm comm;
};

// Each test gets its own configuration folder, so the port map it writes is
// the one the library reads.
class PtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(configHome.isValid());
        ASSERT_TRUE(pty.Valid());
        m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        m_hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        ASSERT_EQ(PortMap::UserFolder(), PortsFolder());
    }

    void TearDown() override
    {
        if (m_hadConfigHome)
            qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QString PortsFolder() const { return configHome.path() + "/tk47m-console/ports"; }

    void FileEntry(int port, const QString& device) const
    {
        ASSERT_TRUE(QDir().mkpath(PortsFolder()));
        QFile file(PortsFolder() + QStringLiteral("/com%1").arg(port));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(device.toLocal8Bit() + "\n");
    }

    void LinkEntry(int port, const QString& device) const
    {
        ASSERT_TRUE(QDir().mkpath(PortsFolder()));
        ASSERT_TRUE(QFile::link(device, PortsFolder() + QStringLiteral("/com%1").arg(port)));
    }

    // The library over the user's map; the system's list, when the map is
    // empty, is the pty alone, so nothing else on the machine is touched.
    QtSerialLibrary MakeLibrary() const
    {
        const QString slave = pty.SlavePath();
        return QtSerialLibrary(PortMap(PortMap::UserFolder(), [slave] { return QStringList{slave}; }));
    }

    // True when bytes written at the master come out of the library's port.
    bool CarriesBytesFromMaster(QtSerialLibrary& lib, int port) const
    {
        const ByteFrame probe{0x5A, 0xA5, 0x0D};
        if (!pty.Write(probe))
            return false;
        ByteFrame got;
        WaitUntil([&] {
            char buf[64];
            const std::int32_t n = lib.sio_read(port, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
            return got.size() >= probe.size();
        });
        return got == probe;
    }

    QTemporaryDir configHome;
    PtyPair pty;

private:
    QByteArray m_oldConfigHome;
    bool m_hadConfigHome = false;
};

TEST_F(PtyTest, ConsoleRoundTripOverThePty)
{
    FileEntry(2, pty.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    Console console(lib);
    cComm& comm = console.comm;
    int onComm = 0;
    std::vector<ByteFrame> sent;
    QObject::connect(&comm, &cComm::OnComm, [&] { ++onComm; });
    QObject::connect(&comm, &cComm::OnSend, [&](const ByteFrame& frame) { sent.push_back(frame); });

    ASSERT_EQ(comm.OpenComm(2, 9600, 0, 0), 0);
    ASSERT_TRUE(console.pollTimer.isActive());

    const termios tio = pty.Settings();
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & PARENB, 0u);
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);

    const ByteFrame reply{0x01, 0x03, 0x02, 0x00, 0xFD, 0x78, 0x25};
    ASSERT_TRUE(pty.Write(reply));
    ASSERT_TRUE(WaitUntil([&] { return onComm >= 1; }));
    EXPECT_EQ(onComm, 1);
    EXPECT_EQ(comm.GetData(), reply);

    const ByteFrame request{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    comm.SendData(request);
    EXPECT_EQ(sent, std::vector<ByteFrame>{request});
    EXPECT_EQ(pty.Read(request.size()), request);

    comm.CloseComm();
    EXPECT_FALSE(lib.IsOpen(2));
    EXPECT_FALSE(comm.PortOpen());
}

// No poll timer at all: the port object reads what the pty brings when the
// library says it came, and hears of the far end's closing the same way.
TEST_F(PtyTest, ThePortIsReadWhenBytesArriveWithoutAPoll)
{
    FileEntry(2, pty.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    cComm comm(lib);
    int received = 0;
    int lost = 0;
    QObject::connect(&comm, &cComm::OnReceived, [&] { ++received; });
    QObject::connect(&comm, &cComm::OnLost, [&] { ++lost; });
    ASSERT_EQ(comm.OpenComm(2, 9600, 0, 0), 0);
    EXPECT_TRUE(comm.ReadsOnArrival());

    const ByteFrame reply{0x01, 0x03, 0x02, 0x00, 0xFD, 0x78, 0x25};
    ASSERT_TRUE(pty.Write(reply));
    ByteFrame got;
    ASSERT_TRUE(WaitUntil([&] {
        if (comm.DataLen() > 0)
            for (const std::uint8_t byte : comm.GetData())
                got.push_back(byte);
        return got.size() >= reply.size();
    }));
    EXPECT_EQ(got, reply);
    EXPECT_GE(received, 1);

    pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return lost > 0; }));
    EXPECT_EQ(lost, 1);
    comm.CloseComm();
}

TEST_F(PtyTest, LineCodesBecomeTheSharedLineSettings)
{
    FileEntry(1, pty.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    ASSERT_EQ(lib.sio_open(1), 0);

    const std::pair<std::int32_t, speed_t> rates[] = {{5, B300}, {12, B9600}, {13, B19200}, {16, B115200}};
    for (const auto& [code, speed] : rates) {
        SCOPED_TRACE(code);
        ASSERT_EQ(lib.sio_ioctl(1, code, 3), 0);
        const termios tio = pty.Settings();
        EXPECT_EQ(cfgetospeed(&tio), speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(lib.sio_getbaud(1), Global::BaudRateOfCode(code));
    }
    EXPECT_NE(lib.sio_ioctl(1, 20, 3), 0);  // no such line code
    EXPECT_NE(lib.sio_ioctl(1, 12, 3 | 0x30), 0);  // no such parity bits
    EXPECT_EQ(lib.sio_flowctrl(1, 0), 0);
    EXPECT_NE(lib.sio_flowctrl(1, 3 | 12), 0);  // one kind of flow control at a time
}

TEST_F(PtyTest, NoModemLinesOnAPtyIsNoFault)
{
    FileEntry(1, pty.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    EXPECT_TRUE(SerialTransport::LacksModemLines(pty.SlavePath()));
    EXPECT_NE(lib.sio_DTR(1, 1), 0);  // not open yet
    ASSERT_EQ(lib.sio_open(1), 0);
    EXPECT_EQ(lib.sio_DTR(1, 1), 0);
    EXPECT_EQ(lib.sio_RTS(1, 1), 0);
    EXPECT_TRUE(lib.IsOpen(1));
}

TEST_F(PtyTest, WriteTimeoutsArePerPortAndWritesReachTheMaster)
{
    FileEntry(1, pty.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    std::int32_t timeout = -1;
    EXPECT_NE(lib.sio_GetWriteTimeouts(1, timeout), 0);
    ASSERT_EQ(lib.sio_open(1), 0);
    ASSERT_EQ(lib.sio_GetWriteTimeouts(1, timeout), 0);
    EXPECT_EQ(timeout, QtSerialLibrary::kDefaultWriteTimeoutMs);
    ASSERT_EQ(lib.sio_SetWriteTimeouts(1, 512), 0);
    ASSERT_EQ(lib.sio_GetWriteTimeouts(1, timeout), 0);
    EXPECT_EQ(timeout, 512);

    const ByteFrame frame(300, 0x33);
    EXPECT_EQ(lib.sio_write(1, reinterpret_cast<const char*>(frame.data()), 300), 300);
    EXPECT_EQ(pty.Read(frame.size()), frame);
}

TEST_F(PtyTest, OnePortOpensOnceUntilClosed)
{
    FileEntry(1, pty.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    ASSERT_EQ(lib.sio_open(1), 0);
    EXPECT_NE(lib.sio_open(1), 0);
    EXPECT_EQ(lib.sio_close(1), 0);
    EXPECT_EQ(lib.sio_open(1), 0);
    EXPECT_TRUE(CarriesBytesFromMaster(lib, 1));
}

// Detection probes every port at once: two numbers open side by side, each
// carries its own bytes both ways, and closing one leaves the other open.
TEST_F(PtyTest, SeveralPortsOpenAtOnceEachWithItsOwnLine)
{
    PtyPair second;
    ASSERT_TRUE(second.Valid());
    FileEntry(1, pty.SlavePath());
    FileEntry(2, second.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    ASSERT_EQ(lib.sio_open(1), 0);
    ASSERT_EQ(lib.sio_open(2), 0);

    const ByteFrame toFirst{0x01, 0x11};
    const ByteFrame toSecond{0x02, 0x22, 0x23};
    ASSERT_EQ(lib.sio_write(2, reinterpret_cast<const char*>(toSecond.data()), 3), 3);
    ASSERT_EQ(lib.sio_write(1, reinterpret_cast<const char*>(toFirst.data()), 2), 2);
    EXPECT_EQ(pty.Read(toFirst.size()), toFirst);
    EXPECT_EQ(second.Read(toSecond.size()), toSecond);

    ASSERT_TRUE(second.Write(toSecond));
    EXPECT_TRUE(CarriesBytesFromMaster(lib, 1)) << "the first port brings only its own bytes";
    ASSERT_EQ(lib.sio_close(1), 0);
    EXPECT_FALSE(lib.IsOpen(1));
    EXPECT_TRUE(lib.IsOpen(2));
    ByteFrame got;
    WaitUntil([&] {
        char buf[64];
        const std::int32_t n = lib.sio_read(2, buf, sizeof buf);
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
        return got.size() >= toSecond.size();
    });
    EXPECT_EQ(got, toSecond);
}

// The far end going away must close the port at once: Qt would otherwise
// keep it open and raise read errors from the event loop without pause. The
// port object hears of it once, with no request sent, and keeps the port its
// own until the owner closes it.
TEST_F(PtyTest, FarEndClosingClosesThePortAndIsReportedOnce)
{
    FileEntry(2, pty.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    Console console(lib);
    cComm& comm = console.comm;
    int lost = 0;
    QObject::connect(&comm, &cComm::OnLost, [&] { ++lost; });
    ASSERT_EQ(comm.OpenComm(2, 9600, 0, 0), 0);

    pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return lost > 0; }));
    EXPECT_FALSE(lib.IsOpen(2));
    // More polls, the same one report.
    int polls = 0;
    const auto counting = QObject::connect(&console.pollTimer, &QTimer::timeout, [&] { ++polls; });
    ASSERT_TRUE(WaitUntil([&] { return polls >= 5; }));
    QObject::disconnect(counting);
    EXPECT_EQ(lost, 1);

    char buf[16];
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(lib.sio_read(2, buf, sizeof buf), 0);
    EXPECT_NE(lib.sio_write(2, buf, 1), 0);
    EXPECT_TRUE(comm.PortOpen());
    comm.CloseComm();
    EXPECT_EQ(lib.sio_read(2, buf, sizeof buf), 0);
}

TEST_F(PtyTest, FarEndClosingIsFoundByAReadAlone)
{
    FileEntry(1, pty.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    ASSERT_EQ(lib.sio_open(1), 0);
    pty.CloseMaster();

    // No event loop runs here; the read itself must notice, and say so.
    char buf[16];
    std::int32_t last = 0;
    const QDeadlineTimer deadline(kBound);
    while (lib.IsOpen(1) && !deadline.hasExpired()) {
        last = lib.sio_read(1, buf, sizeof buf);
        EXPECT_LE(last, 0);
    }
    EXPECT_FALSE(lib.IsOpen(1));
    EXPECT_LT(last, 0);
    EXPECT_LT(lib.sio_read(1, buf, sizeof buf), 0);
    EXPECT_EQ(lib.sio_close(1), 0);
    EXPECT_EQ(lib.sio_read(1, buf, sizeof buf), 0);
}

// A sender far faster than the poll: Qt takes in no more than its bound
// between reads, and then the driver holds the sender back.
TEST_F(PtyTest, AFloodIsHeldBackOnceQtHoldsItsBound)
{
    FileEntry(1, pty.SlavePath());
    QtSerialLibrary lib = MakeLibrary();
    ASSERT_EQ(lib.sio_open(1), 0);
    ASSERT_EQ(::fcntl(pty.Master(), F_SETFL, O_NONBLOCK), 0);
    const ByteFrame junk(4096, 0x55);
    std::size_t written = 0;
    // Write whenever the pty takes more and let the event loop's read
    // notifications take in what they may, until the sender is stuck.
    for (int round = 0, stuck = 0; round < 2000 && stuck < 20; ++round) {
        bool took = false;
        for (ssize_t n = 0; (n = ::write(pty.Master(), junk.data(), junk.size())) > 0;) {
            written += static_cast<std::size_t>(n);
            took = true;
        }
        stuck = took ? 0 : stuck + 1;
        WaitUntil([] { return false; }, 2ms);
    }
    // What the driver holds on both sides of the pty comes on top.
    constexpr std::size_t kDriverSlack = 1 << 20;
    EXPECT_GT(written, static_cast<std::size_t>(QtSerialLibrary::kReadBufferBytes));
    EXPECT_LT(written, static_cast<std::size_t>(QtSerialLibrary::kReadBufferBytes) + kDriverSlack);

    // None of it is lost: the driver hands on what it held as Qt is read.
    std::size_t read = 0;
    char buf[1024];
    EXPECT_TRUE(WaitUntil([&] {
        for (std::int32_t n = 0; (n = lib.sio_read(1, buf, sizeof buf)) > 0;)
            read += static_cast<std::size_t>(n);
        return read >= written;
    }));
    EXPECT_EQ(read, written);
}

// ---- Which port numbers open what ----

enum class Map { None, Empty, FileEntry, LinkEntry, FileToMissing, LinkToMissing };

struct MapCase {
    const char* name;
    Map map;
    std::int32_t port;
    bool opensThePty;
};

void PrintTo(const MapCase& row, std::ostream* out)
{
    *out << row.name;
}

class PortNumbers : public PtyTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(PortNumbers, OpenOnlyWhatTheMapOrTheSystemListNames)
{
    const QString missing = configHome.path() + "/no-such-tty";
    switch (GetParam().map) {
    case Map::None: break;
    case Map::Empty: ASSERT_TRUE(QDir().mkpath(PortsFolder())); break;
    case Map::FileEntry: FileEntry(2, pty.SlavePath()); break;
    case Map::LinkEntry: LinkEntry(2, pty.SlavePath()); break;
    case Map::FileToMissing: FileEntry(2, missing); break;
    case Map::LinkToMissing: LinkEntry(2, missing); break;
    }
    QtSerialLibrary lib = MakeLibrary();

    const std::int32_t port = GetParam().port;
    if (!GetParam().opensThePty) {
        EXPECT_NE(lib.sio_open(port), 0);
        EXPECT_FALSE(lib.IsOpen(port));
        return;
    }
    ASSERT_EQ(lib.sio_open(port), 0);
    EXPECT_TRUE(CarriesBytesFromMaster(lib, port));
}

INSTANTIATE_TEST_SUITE_P(
    QtSerial, PortNumbers,
    ::testing::Values(MapCase{"NoMapFolderUsesTheSystemList", Map::None, 1, true},
                      MapCase{"EmptyMapUsesTheSystemList", Map::Empty, 1, true},
                      MapCase{"SystemListHasOnlyOnePort", Map::Empty, 2, false},
                      MapCase{"FileEntry", Map::FileEntry, 2, true},
                      MapCase{"LinkEntry", Map::LinkEntry, 2, true},
                      MapCase{"MapAloneDefinesTheNumbers", Map::FileEntry, 1, false},
                      MapCase{"FileEntryToMissingDevice", Map::FileToMissing, 2, false},
                      MapCase{"LinkEntryToMissingDevice", Map::LinkToMissing, 2, false},
                      MapCase{"MissingDeviceDoesNotFallBack", Map::LinkToMissing, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Why a number did not open ----

enum class Lead { Pty, Missing, Directory, RegularFile, Fifo, NotATerminal, PtyOpenTwice, PtyWithParity, PtyNoRights };

struct FailureCase {
    const char* name;
    Lead lead;
    OpenFailure cause;
};

void PrintTo(const FailureCase& row, std::ostream* out)
{
    *out << row.name;
}

class OpenFailures : public PtyTest, public ::testing::WithParamInterface<FailureCase> {};

// COM1 is mapped to what the row names, and the system lists the pty: a
// number that leads nowhere usable must fail for its own cause, and never
// open the system's device in its place.
TEST_P(OpenFailures, CauseOfTheLastOpenAndNothingElseOpened)
{
    const FailureCase& row = GetParam();
    const QString missing = configHome.path() + "/no-such-tty";
    const QString fifo = configHome.path() + "/fifo";
    QString target = pty.SlavePath();
    switch (row.lead) {
    case Lead::Missing: target = missing; break;
    case Lead::Directory: target = configHome.path(); break;
    case Lead::RegularFile: target = configHome.path() + "/plain"; break;
    case Lead::Fifo:
        ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        target = fifo;
        break;
    case Lead::NotATerminal: target = QStringLiteral("/dev/null"); break;
    case Lead::PtyNoRights:
        if (::geteuid() == 0)
            GTEST_SKIP() << "root opens whatever the rights say";
        ASSERT_EQ(::chmod(pty.SlavePath().toLocal8Bit().constData(), 0), 0);
        break;
    default: break;
    }
    if (row.lead == Lead::RegularFile) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("/dev/ttyS0\n");
    }
    LinkEntry(1, target);
    const QString slave = pty.SlavePath();
    int listings = 0;
    QtSerialLibrary lib(PortMap(PortMap::UserFolder(), [slave, &listings] {
        ++listings;
        return QStringList{slave};
    }));
    EXPECT_EQ(lib.LastOpenFailure(1), OpenFailure::None) << "nothing tried yet";

    bool opened = lib.sio_open(1) == 0;
    if (row.lead == Lead::PtyOpenTwice) {
        ASSERT_TRUE(opened);
        opened = lib.sio_open(1) == 0;
    }
    if (row.lead == Lead::PtyWithParity) {
        ASSERT_TRUE(opened);
        EXPECT_NE(lib.sio_ioctl(1, 12, 3 | 24), 0);
        lib.sio_close(1);
        opened = false;
    }
    EXPECT_EQ(opened, row.cause == OpenFailure::None);
    EXPECT_EQ(lib.LastOpenFailure(1), row.cause);
    EXPECT_EQ(QString::fromStdString(lib.DeviceName(1)), target);
    EXPECT_EQ(listings, 0) << "the map alone numbers the ports";
    if (row.cause != OpenFailure::None && row.lead != Lead::PtyOpenTwice) {
        EXPECT_FALSE(lib.IsOpen(1));
        // The cause outlives the close that follows a failed open.
        lib.sio_close(1);
        EXPECT_EQ(lib.LastOpenFailure(1), row.cause);
    }
}

INSTANTIATE_TEST_SUITE_P(
    QtSerial, OpenFailures,
    ::testing::Values(FailureCase{"PtyOpens", Lead::Pty, OpenFailure::None},
                      FailureCase{"MissingDevice", Lead::Missing, OpenFailure::NoSuchDevice},
                      FailureCase{"Directory", Lead::Directory, OpenFailure::NotASerialPort},
                      FailureCase{"RegularFile", Lead::RegularFile, OpenFailure::NotASerialPort},
                      FailureCase{"FifoNeverBlocks", Lead::Fifo, OpenFailure::NotASerialPort},
                      FailureCase{"CharacterDeviceThatIsNoTerminal", Lead::NotATerminal, OpenFailure::NotASerialPort},
                      FailureCase{"AlreadyOpenHere", Lead::PtyOpenTwice, OpenFailure::Busy},
                      FailureCase{"LineSettingsRefused", Lead::PtyWithParity, OpenFailure::Unsupported},
                      FailureCase{"NoRightsOnTheDevice", Lead::PtyNoRights, OpenFailure::NoPermission}),
    [](const auto& info) { return std::string(info.param.name); });

// Another holder of the device (here a second library, which takes it
// exclusively as any program does) makes it busy. One that lets go while the
// open is retried leaves the port opened, not refused; one that keeps it
// leaves it busy after a bounded number of tries.
TEST_F(PtyTest, ABusyDeviceIsTriedAgainBrieflyBeforeItIsCalledBusy)
{
    LinkEntry(1, pty.SlavePath());
    for (const bool holderLetsGo : {true, false}) {
        SCOPED_TRACE(holderLetsGo ? "the holder lets go" : "the holder keeps it");
        QtSerialLibrary holder(PortMap(PortMap::UserFolder(), [] { return QStringList{}; }));
        ASSERT_EQ(holder.sio_open(1), 0);
        QtSerialLibrary lib(PortMap(PortMap::UserFolder(), [] { return QStringList{}; }));
        int pauses = 0;
        lib.SetBusyRetryPause([&] {
            ++pauses;
            if (holderLetsGo)
                holder.sio_close(1);
        });
        if (holderLetsGo) {
            EXPECT_EQ(lib.sio_open(1), 0);
            EXPECT_EQ(pauses, 1);
            EXPECT_EQ(lib.LastOpenFailure(1), OpenFailure::None);
            lib.sio_close(1);
        } else {
            EXPECT_NE(lib.sio_open(1), 0);
            EXPECT_EQ(pauses, 4);
            EXPECT_EQ(lib.LastOpenFailure(1), OpenFailure::Busy);
        }
    }
}

TEST(QtSerialOpenFailure, ANumberThatNamesNothing)
{
    QtSerialLibrary lib(PortMap("/nonexistent", [] { return QStringList{}; }));
    EXPECT_NE(lib.sio_open(3), 0);
    EXPECT_EQ(lib.LastOpenFailure(3), OpenFailure::NoSuchDevice);
    EXPECT_TRUE(lib.DeviceName(3).empty());
}

// A scan asks the system for its ports once; a device that appears after it
// is found by a plain open and by the next scan.
TEST(QtSerialScan, OneListingPerScanAndLaterDevicesFound)
{
    PtyPair first;
    PtyPair second;
    ASSERT_TRUE(first.Valid());
    ASSERT_TRUE(second.Valid());
    QStringList system{first.SlavePath()};
    int listings = 0;
    QtSerialLibrary lib(PortMap("/nonexistent", [&] {
        ++listings;
        return system;
    }));
    cComm comm(lib);

    std::vector<std::int32_t> ports;
    ASSERT_EQ(comm.GetComPortList(ports), 1);
    EXPECT_EQ(ports.front(), 1);
    EXPECT_EQ(listings, 1);
    EXPECT_NE(lib.sio_open(2), 0);
    EXPECT_EQ(listings, 2);

    system << second.SlavePath();
    ASSERT_EQ(lib.sio_open(2), 0);
    EXPECT_TRUE(lib.IsOpen(2));
    ASSERT_EQ(lib.sio_close(2), 0);

    ASSERT_EQ(comm.GetComPortList(ports), 2);
    EXPECT_EQ(std::vector<std::int32_t>(ports.begin(), ports.begin() + 2), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(listings, 4);
}

TEST(QtSerialClosedPort, EveryRoutineFailsOrBringsNothing)
{
    QtSerialLibrary lib(PortMap("/nonexistent", [] { return QStringList{}; }));
    char buf[4] = {};
    std::int32_t timeout = 0;
    EXPECT_NE(lib.sio_open(1), 0);
    EXPECT_NE(lib.sio_close(1), 0);
    EXPECT_NE(lib.sio_ioctl(1, 12, 3), 0);
    EXPECT_NE(lib.sio_flowctrl(1, 0), 0);
    EXPECT_NE(lib.sio_RTS(1, 1), 0);
    EXPECT_EQ(lib.sio_read(1, buf, 4), 0);
    EXPECT_NE(lib.sio_write(1, buf, 4), 0);
    EXPECT_LE(lib.sio_getbaud(1), 0);
    EXPECT_NE(lib.sio_GetWriteTimeouts(1, timeout), 0);
    EXPECT_NE(lib.sio_SetWriteTimeouts(1, 100), 0);
}

} // namespace

#endif // Q_OS_UNIX
