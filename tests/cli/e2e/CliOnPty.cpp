/*
 * Starts device programs and runs the tool in the fixture's home folder, each start returning the
 * path that ToolOn passes on as --port.
 */
#include "cli/e2e/CliOnPty.h"

std::string CliOnPty::Start(const char* program, const std::vector<std::string>& args)
{
    // m_devices owns the process, which therefore keeps running after this call.
    m_devices.push_back(std::make_unique<DeviceProcess>(program, args, m_home.Path()));
    const std::string& path = m_devices.back()->SlavePath();
    // A failed start is recorded, but the test goes on with an empty path.
    EXPECT_FALSE(path.empty()) << program << " did not come up";
    return path;
}

std::string CliOnPty::StartSim(const std::vector<std::string>& args)
{
    return Start(TK47_SIM_PATH, args);
}

std::string CliOnPty::StartPeer(const std::vector<std::string>& args)
{
    return Start(TK47_PEER_PATH, args);
}

ToolResult CliOnPty::Tool(const std::vector<std::string>& args)
{
    return RunTool(args, m_home.Path());
}

ToolResult CliOnPty::ToolOn(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<std::string> all {"--port", path};
    all.insert(all.end(), args.begin(), args.end());
    return Tool(all);
}

std::string Describe(const ToolResult& result)
{
    return "exit " + std::to_string(result.exitCode) + "\nstdout:\n" + result.out + "stderr:\n" + result.err;
}
