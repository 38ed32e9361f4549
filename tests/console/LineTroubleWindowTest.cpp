// What the window does when the line or the machine is not as it should be:
// the device goes away under an open port, no port opens because the user
// may not open the devices there, a detection run hands its timer back, and a
// settings store that is no small regular file.
#include "WindowFixture.h"

#include "console/ConsoleSettings.h"
#include "detect/DetectRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QString kLost = QStringLiteral("串口已断开!");
const QString kSent = QStringLiteral("发送: ");

// ---- A device gone under an open port ----

enum class Discovery {
    Poll,        // the next poll tick's read fails
    RefusedSend, // a request is sent before any poll notices
};

struct LossCase {
    const char* name;
    Discovery discovery;
};

void PrintTo(const LossCase& row, std::ostream* out)
{
    *out << row.name;
}

class PortLoss : public WindowFixture, public ::testing::WithParamInterface<LossCase> {
protected:
    void ExpectClosedControls()
    {
        EXPECT_FALSE(window->Comm().PortOpen());
        EXPECT_FALSE(fake.IsOpen(1));
        EXPECT_TRUE(Control<QPushButton>("cmdOpenPort")->isEnabled());
        EXPECT_TRUE(List("ComboPort")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>("cmdClosePort")->isEnabled());
        EXPECT_TRUE(Control<QPushButton>("Command1")->isEnabled());
    }
};

TEST_P(PortLoss, ThePortClosesOneMessageSaysSoAndNothingIsLoggedAsSent)
{
    StartOpen();
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    const int sentBefore = static_cast<int>(Monitor().count(kSent));
    fake.Unplug(1);
    if (GetParam().discovery == Discovery::Poll)
        Poll();
    else
        Click("Command8");

    ExpectClosedControls();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kLost);
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(Monitor().contains(QStringLiteral("串口已断开: COM1\n")));
    EXPECT_EQ(Monitor().count(kSent), sentBefore);

    // Later polls, and a request now, add no second report.
    for (int i = 0; i < 5; ++i)
        Poll();
    Click("Command8");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("串口未打开!"));
    EXPECT_EQ(Monitor().count(kSent), sentBefore);
    EXPECT_TRUE(fake.Written().empty());

    // The adapter back in: "打开" serves it as before.
    fake.SetOpenablePorts({1});
    Click("cmdOpenPort");
    ASSERT_TRUE(window->Comm().PortOpen());
    Click("Command8");
    Receive(WithCrc("01 03 02 00 FD"));
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_EQ(messages.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Window, PortLoss,
                         ::testing::Values(LossCase{"FoundByThePoll", Discovery::Poll},
                                           LossCase{"FoundByARefusedSend", Discovery::RefusedSend}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Detection runs: a port lost under a step, and Timer1 handed back ----

class DetectionHandBack : public WindowFixture {
protected:
    void StartTimed(std::set<std::int32_t> ports)
    {
        Start(std::move(ports));
        clock = std::make_unique<SimulatedTimers>(ticks);
        clock->Track(Timer("timerPCComm"));
        clock->Track(Timer("Timer1"));
    }

    bool RunDetection()
    {
        Click("Command1");
        if (window->AutoComm() == nullptr)
            return false;
        clock->Track(window->AutoComm()->StepTimer());
        return clock->RunUntil([this] { return Monitor().endsWith(QStringLiteral("检测完成!\n")); });
    }

    std::unique_ptr<SimulatedTimers> clock;
};

// A run tries ports that may vanish under it; its step ends in "通讯超时"
// like any other, and a message box would stall the run.
TEST_F(DetectionHandBack, APortLostDuringARunShowsNoMessageAndOneAfterItDoes)
{
    StartTimed({1});
    fake.SetWriteHook([this](std::int32_t port, const ByteFrame&) {
        if (fake.BaudCode(port) == Global::BaudCodeOf(1200))
            fake.Unplug(port);
    });
    ASSERT_TRUE(RunDetection());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Monitor().contains(QStringLiteral("串口已断开")));
    EXPECT_TRUE(Monitor().contains(QString::fromStdString(EndLine(1, 1200, false))));
    EXPECT_FALSE(window->Comm().PortOpen());

    fake.SetWriteHook({});
    fake.SetOpenablePorts({1});
    List("ComboPort")->setCurrentIndex(0);
    List("Combt")->setCurrentText(QStringLiteral("9600"));
    Click("cmdOpenPort");
    ASSERT_TRUE(window->Comm().PortOpen());
    fake.Unplug(1);
    Poll();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kLost);
}

// Timer1 is the window's alone: a run must leave it at its 300 ms, or the
// window would take a reply at the first pause within it and lose both halves.
TEST_F(DetectionHandBack, AfterARunThatFoundNothingAReplyWithAPauseIsWhole)
{
    StartTimed({1});
    ASSERT_TRUE(RunDetection());
    EXPECT_EQ(Timer("Timer1")->interval(), 300);

    List("ComboPort")->setCurrentIndex(0);
    List("Combt")->setCurrentText(QStringLiteral("9600"));
    Click("cmdOpenPort");
    ASSERT_TRUE(window->Comm().PortOpen());
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Click("Command8");
    const ByteFrame reply = WithCrc("01 03 02 00 FD");
    fake.Feed(ByteFrame(reply.begin(), reply.begin() + 3));
    clock->RunFor(200);
    fake.Feed(ByteFrame(reply.begin() + 3, reply.end()));
    clock->RunFor(1000);
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25.3"));
}

// ---- No port at load: why ----

struct Device {
    std::int32_t port;
    OpenFailure cause;
    const char* name;
};

struct LoadCase {
    const char* name;
    std::set<std::int32_t> openable;
    std::vector<Device> devices;
    const char* message; // nullptr: none
};

void PrintTo(const LoadCase& row, std::ostream* out)
{
    *out << row.name;
}

class NoPortFound : public WindowFixture, public ::testing::WithParamInterface<LoadCase> {};

// A user not yet in the dialout group sees every device refuse; "未发现串口!"
// alone would send them looking for a cable fault.
TEST_P(NoPortFound, NamesTheDevicesThatRefusedAndTheirCause)
{
    for (const Device& device : GetParam().devices) {
        fake.SetOpenFailure(device.port, device.cause);
        fake.SetDeviceName(device.port, device.name);
    }
    Start(GetParam().openable);
    if (GetParam().message == nullptr) {
        EXPECT_TRUE(messages.empty());
        return;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(messages[0].title, QStringLiteral("警告"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(List("ComboPort")->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Window, NoPortFound,
    ::testing::Values(
        LoadCase{"NoDeviceAtAll", {}, {}, "未发现串口!"},
        LoadCase{"NoPermission",
                 {},
                 {{1, OpenFailure::NoPermission, "/dev/ttyUSB0"}},
                 "未发现串口!\n/dev/ttyUSB0: 没有访问权限 (请把用户加入 dialout 组并重新登录)"},
        LoadCase{"EveryDeviceRefusingInPortOrder",
                 {},
                 {{3, OpenFailure::Busy, "/dev/ttyACM0"}, {1, OpenFailure::NoPermission, "/dev/ttyUSB0"}},
                 "未发现串口!\n/dev/ttyUSB0: 没有访问权限 (请把用户加入 dialout 组并重新登录)\n"
                 "/dev/ttyACM0: 正被其他程序占用"},
        LoadCase{"ANamelessDeviceByItsNumber",
                 {},
                 {{2, OpenFailure::NoPermission, ""}},
                 "未发现串口!\nCOM2: 没有访问权限 (请把用户加入 dialout 组并重新登录)"},
        // Entries that lead nowhere are no cause the user can act on here.
        LoadCase{"MissingOrUnusableDevicesAddNothing",
                 {},
                 {{1, OpenFailure::NoSuchDevice, "/dev/ttyUSB0"}, {2, OpenFailure::NotASerialPort, "/dev/serial/by-id"}},
                 "未发现串口!"},
        LoadCase{"OnePortOpenedNeedsNoMessage", {4}, {{1, OpenFailure::NoPermission, "/dev/ttyUSB0"}}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The window's own font in the station address box ----

using WindowFont = WindowFixture;

TEST_F(WindowFont, SlaveaddrIsInTheWindowsDefaultFont)
{
    Start();
    EXPECT_DOUBLE_EQ(window->font().pointSizeF(), 14.25);
    EXPECT_DOUBLE_EQ(Box("Slaveaddr")->font().pointSizeF(), 14.25);
}

// ---- A settings store that is no small regular file ----

enum class Store { RegularFile, Fifo, Directory, HugeFile };

struct StoreCase {
    const char* name;
    Store store;
    const char* portShown; // the selection after load
    bool writtenAfterOpen; // the store then holds the two keys
};

void PrintTo(const StoreCase& row, std::ostream* out)
{
    *out << row.name;
}

// Watches a FIFO for a reader: one that opens it for reading would block
// until a writer comes. The watcher comes, so a fault fails the test rather
// than hanging it, and says so.
class FifoWatch {
public:
    explicit FifoWatch(const QString& path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] { Watch(); })
    {
    }
    ~FifoWatch()
    {
        m_done = true;
        m_thread.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;
    bool ReaderSeen() const { return m_readerSeen; }

private:
    void Watch()
    {
        while (!m_done) {
            // Opening the write end without blocking fails unless a reader has it.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_readerSeen = true;
                ::close(fd); // the reader sees the end of the file and goes on
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    QByteArray m_path;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_readerSeen{false};
    std::thread m_thread;
};

class OddStore : public WindowFixture, public ::testing::WithParamInterface<StoreCase> {
protected:
    static void WriteStore(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST_P(OddStore, ReadsAsEmptyNeverBlocksAndIsNotWrittenUnlessAFile)
{
    const QString path = ConsoleSettings::StorePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray saved = "[Config]\nComPort=1\nBaudrate=5\n";
    switch (GetParam().store) {
    case Store::RegularFile: WriteStore(path, saved); break;
    case Store::Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
    case Store::Directory: ASSERT_TRUE(QDir().mkpath(path)); break;
    case Store::HugeFile:
        WriteStore(path, saved + "[Junk]\n" + QByteArray(ConsoleSettings::kLargestStoreBytes, 'x') + "=1\n");
        break;
    }

    std::optional<FifoWatch> watch;
    if (GetParam().store == Store::Fifo)
        watch.emplace(path);
    Start({1, 2});
    EXPECT_EQ(List("ComboPort")->currentText(), QString::fromUtf8(GetParam().portShown));
    List("ComboPort")->setCurrentIndex(1);
    List("Combt")->setCurrentText(QStringLiteral("19200"));
    Click("cmdOpenPort");
    EXPECT_TRUE(window->Comm().PortOpen());
    EXPECT_FALSE(watch && watch->ReaderSeen()) << "the FIFO was opened for reading";

    const QFileInfo after(path);
    EXPECT_EQ(after.isFile(), GetParam().writtenAfterOpen);
    if (GetParam().writtenAfterOpen) {
        EXPECT_LE(after.size(), ConsoleSettings::kLargestStoreBytes);
        EXPECT_EQ(ConsoleSettings::ReadIndex(QStringLiteral("ComPort"), -1), 1);
        EXPECT_EQ(ConsoleSettings::ReadIndex(QStringLiteral("Baudrate"), -1), 6);
    }
    if (GetParam().store == Store::Fifo) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

INSTANTIATE_TEST_SUITE_P(Window, OddStore,
                         ::testing::Values(StoreCase{"RegularFileIsTheStore", Store::RegularFile, "COM2", true},
                                           StoreCase{"FifoIsLeftAlone", Store::Fifo, "COM1", false},
                                           StoreCase{"DirectoryIsLeftAlone", Store::Directory, "COM1", false},
                                           // Nothing in it is worth a stall at every "打开".
                                           StoreCase{"HugeFileIsReplaced", Store::HugeFile, "COM1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
