/*
 * Runs a device program as a child process and talks to it over the pty whose path it prints first
 * on stdout. DeviceTest::Start launches the child, takes that path and opens it as the line; Ask
 * then sends a request and reads the reply. Pipes and pty are read through ReadSome, which polls
 * up to a deadline, so a silent device fails a test instead of hanging it. Stderr gathers in one
 * log, which WaitForLog searches and WaitForExit goes on filling.
 */
#include "sim/SimHarness.h"

#include "protocol/FrameCodec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// POSIX has the program declare this variable itself.
extern char** environ;

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time as waiting for ever. Part of a millisecond is
// cut off: 0.6 ms left gives 0.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

namespace {

// Appends what is readable on fd within the time left; false at end of file
// or once the deadline has passed with nothing.
bool ReadSome(int fd, std::string& into, Clock::time_point deadline)
{
    pollfd wait {fd, POLLIN, 0};
    // With no time left poll still looks once, so bytes already waiting are read even after the
    // deadline.
    if (poll(&wait, 1, MillisecondsLeft(deadline)) <= 0)
        return false;
    char chunk[512];
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count <= 0)
        return false;
    into.append(chunk, static_cast<std::size_t>(count));
    return true;
}

} // namespace

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tk47m-sim-test-XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's in place. If it fails, m_path stays empty
    // and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

TempFolder::~TempFolder()
{
    // The overload with an error code does not throw on a file it cannot remove, which matters in
    // a destructor.
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

SpawnedChild SpawnChild(const char* program, const std::vector<std::string>& args,
    const std::filesystem::path& configHome)
{
    SpawnedChild child;
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return child;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return child;
    }
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The 16 characters include the equals sign. The inherited entry is left out so that the
        // child finds only the one added below.
        if (std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0)
            env.emplace_back(*entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + configHome.string());
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    // envp points into the strings of env, so env must not change from here until the child has
    // been spawned. The same goes for argStrings and argv.
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argStrings.size() + 1);
    for (auto& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 are not closed on exec, unlike the pipe ends themselves, so the
    // child keeps just its stdout and stderr.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The program is taken as a path and not looked up in PATH. On failure the read ends are still
    // handed to the caller, who closes them.
    if (posix_spawn(&child.pid, program, &actions, nullptr, argv.data(), envp.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // As long as the parent held a write end, reading the pipe would never come to an end of file.
    close(out[1]);
    close(err[1]);
    child.out = out[0];
    child.err = err[0];
    return child;
}

DeviceProcess::DeviceProcess(const char* program, const std::vector<std::string>& args,
    const std::filesystem::path& configHome)
{
    const SpawnedChild child = SpawnChild(program, args, configHome);
    m_pid = child.pid;
    m_stdout = child.out;
    m_stderr = child.err;
    if (m_pid > 0)
        ReadFirstLine();
}

DeviceProcess::~DeviceProcess()
{
    // Once m_status is set the child has been reaped and its pid may belong to another process, so
    // nothing is signalled then.
    if (m_pid > 0 && !m_status) {
        Signal(SIGTERM);
        if (!WaitForExit()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_stdout >= 0)
        close(m_stdout);
    if (m_stderr >= 0)
        close(m_stderr);
}

void DeviceProcess::ReadFirstLine()
{
    const auto deadline = Clock::now() + kStartBound;
    std::string text;
    // One read can bring more than the first line. What follows the newline is kept in
    // m_stdoutRest, where NextLine looks before it reads again.
    while (text.find('\n') == std::string::npos && ReadSome(m_stdout, text, deadline)) {
    }
    const auto end = text.find('\n');
    if (end != std::string::npos) {
        m_slavePath = text.substr(0, end);
        m_stdoutRest = text.substr(end + 1);
    }
}

std::string DeviceProcess::NextLine(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (m_stdoutRest.find('\n') == std::string::npos && ReadSome(m_stdout, m_stdoutRest, deadline)) {
    }
    const auto end = m_stdoutRest.find('\n');
    // Half a line stays in m_stdoutRest, so a later call can still complete it.
    if (end == std::string::npos)
        return {};
    std::string line = m_stdoutRest.substr(0, end);
    m_stdoutRest.erase(0, end + 1);
    return line;
}

bool DeviceProcess::WaitForLog(std::string_view text, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (true) {
        // A match counts only once its line has ended. The search then moves past that line, so a
        // second text on the same line is not found by the next call; after a failed wait it stays
        // where it was.
        const auto found = m_log.find(text, m_logSearchFrom);
        if (found != std::string::npos) {
            const auto lineEnd = m_log.find('\n', found);
            if (lineEnd != std::string::npos) {
                m_logSearchFrom = lineEnd + 1;
                return true;
            }
        }
        if (!ReadSome(m_stderr, m_log, deadline))
            return false;
    }
}

void DeviceProcess::Signal(int signal) const
{
    if (m_pid > 0)
        kill(m_pid, signal);
}

std::optional<int> DeviceProcess::WaitForExit(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (!m_status && m_pid > 0) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else if (done < 0 || Clock::now() >= deadline)
            break;
        else // keep draining stderr so a verbose child never blocks on a full pipe
            ReadSome(m_stderr, m_log, std::min(deadline, Clock::now() + 20ms));
    }
    if (m_status) {
        // What it said before it went; the pipe ends when it has all been read.
        while (ReadSome(m_stderr, m_log, Clock::now() + kReplyBound)) {
        }
    }
    return m_status;
}

SerialEnd::SerialEnd(const std::string& path, speed_t speed)
    : m_fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    // O_NONBLOCK lets the open return without waiting for a carrier. A line that cannot be set up
    // is closed again, so IsOpen also means the settings were taken.
    if (m_fd >= 0 && !SetLine(speed)) {
        close(m_fd);
        m_fd = -1;
    }
}

SerialEnd::~SerialEnd()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool SerialEnd::SetLine(speed_t speed, bool twoStopBits)
{
    termios settings {};
    if (tcgetattr(m_fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    // Cleared first, so that a later call without twoStopBits goes back to one stop bit.
    settings.c_cflag &= ~CSTOPB;
    if (twoStopBits)
        settings.c_cflag |= CSTOPB;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return tcsetattr(m_fd, TCSANOW, &settings) == 0;
}

void SerialEnd::Send(const ByteFrame& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // The line is non-blocking, so a write may take only part of the bytes or none. When it is
        // full, poll waits up to 100 ms for room before the next try; any other error ends the
        // sending without a report.
        const ssize_t count = write(m_fd, bytes.data() + sent, bytes.size() - sent);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
        } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd wait {m_fd, POLLOUT, 0};
            poll(&wait, 1, 100);
        }
    }
}

void SerialEnd::SendRequest(std::string_view hex)
{
    Send(Request(hex));
}

ByteFrame SerialEnd::Receive(std::size_t count, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    std::string bytes;
    // ReadSome takes up to 512 bytes at a time, so the result can be longer than count: with 9
    // bytes waiting and 7 asked for, all 9 come back and a comparison shows the surplus.
    while (bytes.size() < count && ReadSome(m_fd, bytes, deadline)) {
    }
    return ByteFrame(bytes.begin(), bytes.end());
}

ByteFrame SerialEnd::ReceiveChunk(std::chrono::milliseconds bound)
{
    std::string bytes;
    ReadSome(m_fd, bytes, Clock::now() + bound);
    return ByteFrame(bytes.begin(), bytes.end());
}

bool SerialEnd::WaitForHangup(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (true) {
        pollfd wait {m_fd, POLLIN, 0};
        if (poll(&wait, 1, MillisecondsLeft(deadline)) <= 0)
            return false;
        if (wait.revents & POLLHUP)
            return true;
        // Waiting bytes are read away, or poll would return at once for them each time round.
        char discard[256];
        const ssize_t count = read(m_fd, discard, sizeof discard);
        if (count == 0 || (count < 0 && errno == EIO))
            return true;
    }
}

ByteFrame Request(std::string_view hex)
{
    return BuildRequestFrame(hex).value_or(ByteFrame {});
}

std::string ReplyBody(const ByteFrame& reply)
{
    // The good frame 01 03 02 00 FA 38 07 gives "01 03 02 00 FA".
    if (!CheckFrameCrc(reply, static_cast<std::int16_t>(reply.size())))
        return "bad CRC: " + BytesToHexText(reply);
    return BytesToHexText(ByteFrame(reply.begin(), reply.end() - 2));
}

::testing::AssertionResult DeviceTest::Start(const std::vector<std::string>& args)
{
    // An earlier child is stopped first, as emplace destroys the old value before it builds the
    // new one.
    m_device.emplace(m_program, args, m_home.Path());
    if (m_device->SlavePath().empty())
        return ::testing::AssertionFailure() << "no pty path on stdout; stderr: " << m_device->LogSoFar();
    m_line.emplace(m_device->SlavePath());
    if (!m_line->IsOpen())
        return ::testing::AssertionFailure() << "cannot open " << m_device->SlavePath();
    return ::testing::AssertionSuccess();
}

std::string DeviceTest::Ask(std::string_view request, std::size_t replyLength)
{
    // Start must have succeeded, since m_line is used unchecked. The length includes the CRC: 7
    // for a reply with one register, 3 bytes before the data, 2 of data and 2 of CRC.
    m_line->SendRequest(request);
    return ReplyBody(m_line->Receive(replyLength));
}

std::filesystem::path DeviceTest::PortLink(int port) const
{
    return m_home.Path() / "tk47m-console" / "ports" / ("com" + std::to_string(port));
}
