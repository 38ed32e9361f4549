#pragma once

// tk47m run as a child on the test's ptys, as a script would run it: its
// arguments, its own config home (so COMn names the test's port map), and
// what it printed and returned.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Generous: a run takes milliseconds; the bound only ends a hung one.
inline constexpr auto kToolBound = 30s;

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;

    // stdout split into lines, without their newlines.
    std::vector<std::string> Lines() const;
};

class ToolProcess {
public:
    ToolProcess(const std::vector<std::string>& args, const std::filesystem::path& configHome);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Waits until stdout holds at least this many whole lines.
    bool WaitForLines(std::size_t lines, std::chrono::milliseconds bound = kToolBound);
    // Waits until stderr holds this text.
    bool WaitForError(const std::string& text, std::chrono::milliseconds bound = kToolBound);
    void Signal(int signal) const;
    // Waits for the exit and everything it printed; exitCode -1 past the bound.
    ToolResult Finish(std::chrono::milliseconds bound = kToolBound);

private:
    bool Pump(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    ToolResult m_result;
};

ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& configHome);
