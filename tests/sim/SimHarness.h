#pragma once

// Drives tk47m-sim and tk47m-peer from tests: a child process with its own
// config home, and the console's end of the pty set up with plain termios.

#include "protocol/ByteFrame.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace std::chrono_literals;

// Generous bounds: they only matter when something is already wrong.
inline constexpr auto kReplyBound = 3s;
inline constexpr auto kStartBound = 10s;
inline constexpr auto kExitBound = 10s;

// What is left of the time to the deadline, for poll; 0 once it has passed.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline);

// A folder under the system's temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A child started with its stdout and stderr on pipes (read ends, closed on
// exec) and XDG_CONFIG_HOME set to a folder of the test's; pid -1 when it
// could not be started.
struct SpawnedChild {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};
SpawnedChild SpawnChild(const char* program, const std::vector<std::string>& args,
    const std::filesystem::path& configHome);

// A device program run as a child, with XDG_CONFIG_HOME pointing at a folder
// of the test's. Stopped with SIGTERM (then SIGKILL) when destroyed.
class DeviceProcess {
public:
    DeviceProcess(const char* program, const std::vector<std::string>& args, const std::filesystem::path& configHome);
    ~DeviceProcess();
    DeviceProcess(const DeviceProcess&) = delete;
    DeviceProcess& operator=(const DeviceProcess&) = delete;

    // The first line of its stdout; empty when none came within the bound.
    const std::string& SlavePath() const { return m_slavePath; }
    // The next line of its stdout after the first (a listener's address);
    // empty when none came within the bound.
    std::string NextLine(std::chrono::milliseconds bound = kStartBound);

    // Waits for a stderr line containing text, after the last one found.
    bool WaitForLog(std::string_view text, std::chrono::milliseconds bound = kReplyBound);
    const std::string& LogSoFar() const { return m_log; }

    void Signal(int signal) const;
    // The exit status once the process has ended, nullopt past the bound.
    std::optional<int> WaitForExit(std::chrono::milliseconds bound = kExitBound);

private:
    void ReadFirstLine();

    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    std::string m_slavePath;
    std::string m_stdoutRest; // read past the first line
    std::string m_log;
    std::size_t m_logSearchFrom = 0;
    std::optional<int> m_status;
};

// The console's side of the pty: raw, 8 data bits, no parity.
class SerialEnd {
public:
    explicit SerialEnd(const std::string& path, speed_t speed = B9600);
    ~SerialEnd();
    SerialEnd(const SerialEnd&) = delete;
    SerialEnd& operator=(const SerialEnd&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool SetLine(speed_t speed, bool twoStopBits = false);

    void Send(const ByteFrame& bytes);
    // Request hex text without CRC, e.g. "01 03 00 28 00 01".
    void SendRequest(std::string_view hex);

    // Reads until `count` bytes have come or the bound has passed.
    ByteFrame Receive(std::size_t count, std::chrono::milliseconds bound = kReplyBound);
    // What the first read after the line becomes readable returns.
    ByteFrame ReceiveChunk(std::chrono::milliseconds bound = kReplyBound);
    // True once the other end has closed: poll reports a hang-up.
    bool WaitForHangup(std::chrono::milliseconds bound = kReplyBound);

private:
    int m_fd = -1;
};

// A request frame from hex text, CRC appended.
ByteFrame Request(std::string_view hex);
// A reply's hex text without its CRC, or "bad CRC: <all bytes>" when the CRC
// does not hold, so that one comparison shows both.
std::string ReplyBody(const ByteFrame& reply);

// A device program started for one test, with its line open at 9600 8N1.
class DeviceTest : public ::testing::Test {
protected:
    explicit DeviceTest(const char* program)
        : m_program(program)
    {
    }

    ::testing::AssertionResult Start(const std::vector<std::string>& args);

    // Sends a request (hex text without CRC) and returns ReplyBody of the
    // replyLength bytes that come back.
    std::string Ask(std::string_view request, std::size_t replyLength);

    std::filesystem::path PortLink(int port) const;

    const char* m_program;
    TempFolder m_home;
    std::optional<DeviceProcess> m_device;
    std::optional<SerialEnd> m_line;
};
