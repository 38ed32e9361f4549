/*
 * Runs the tool as a child process and gathers its output and exit code. The constructor spawns
 * it, Pump moves whatever the pipes hold into m_result, and the waiting methods call Pump until
 * their condition holds or the deadline passes. Output therefore builds up over successive calls.
 * An exitCode below zero means the child has not been reaped yet; Finish and the destructor both
 * go by it.
 */
#include "cli/e2e/ToolProcess.h"

#include "sim/SimHarness.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// A blank line is kept as an empty string, but the final newline adds none.
std::vector<std::string> ToolResult::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

ToolProcess::ToolProcess(const std::vector<std::string>& args, const std::filesystem::path& configHome)
{
    const SpawnedChild child = SpawnChild(TK47M_PATH, args, configHome);
    m_pid = child.pid;
    m_out = child.out;
    m_err = child.err;
}

ToolProcess::~ToolProcess()
{
    if (m_pid > 0 && m_result.exitCode < 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
    if (m_err >= 0)
        close(m_err);
}

// One round of polling. True means progress, either bytes or the end of a pipe; false means both
// pipes are closed, the time is up or poll failed.
bool ToolProcess::Pump(Clock::time_point deadline)
{
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    const nfds_t count = m_err >= 0 ? 2 : 1;
    if (m_out < 0 && m_err < 0)
        return false;
    if (poll(fds, count, MillisecondsLeft(deadline)) <= 0)
        return false;
    bool any = false;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        char chunk[4096];
        const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
        if (got > 0) {
            (i == 0 ? m_result.out : m_result.err).append(chunk, static_cast<std::size_t>(got));
            any = true;
        } else {
            // End of that pipe: stop polling it.
            close(fds[i].fd);
            (i == 0 ? m_out : m_err) = -1;
            fds[i].fd = -1;
            any = true;
        }
    }
    return any;
}

bool ToolProcess::WaitForLines(std::size_t lines, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (static_cast<std::size_t>(std::count(m_result.out.begin(), m_result.out.end(), '\n')) < lines) {
        // Once stdout has closed no further line can come, even if stderr is still open.
        if (m_out < 0 || !Pump(deadline))
            return false;
    }
    return true;
}

bool ToolProcess::WaitForError(const std::string& text, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (m_result.err.find(text) == std::string::npos) {
        if (m_err < 0 || !Pump(deadline))
            return false;
    }
    return true;
}

void ToolProcess::Signal(int signal) const
{
    if (m_pid > 0)
        kill(m_pid, signal);
}

ToolResult ToolProcess::Finish(std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    // Both pipes are emptied before the exit is awaited, because a child blocked on a full pipe
    // would never exit.
    while ((m_out >= 0 || m_err >= 0) && Pump(deadline)) {
    }
    if (m_pid > 0 && m_result.exitCode < 0) {
        int status = 0;
        while (Clock::now() < deadline) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // Death by a signal is given as a shell gives it: SIGKILL, 9, becomes 137.
                m_result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            pollfd none {-1, 0, 0};
            poll(&none, 0, 5); // the pipes have closed; the exit follows within moments
        }
    }
    return m_result;
}

ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& configHome)
{
    ToolProcess process(args, configHome);
    return process.Finish();
}
