#pragma once

// The fixture of tk47m's end-to-end tests: simulated transmitters and the
// libmodbus peer on ptys of the test's own, and tk47m run against them as a
// child process, exactly as a technician's script runs it.

#include "cli/e2e/ToolProcess.h"
#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CliOnPty : public ::testing::Test {
protected:
    // Starts tk47m-sim (or the peer) with the arguments; the pty path, or
    // empty (and a failure) when it did not come up.
    std::string StartSim(const std::vector<std::string>& args);
    std::string StartPeer(const std::vector<std::string>& args = {});

    // tk47m with the arguments as given, or with --port path in front.
    ToolResult Tool(const std::vector<std::string>& args);
    ToolResult ToolOn(const std::string& path, const std::vector<std::string>& args);

    DeviceProcess& Device(std::size_t i) { return *m_devices.at(i); }
    const std::filesystem::path& Home() const { return m_home.Path(); }

private:
    std::string Start(const char* program, const std::vector<std::string>& args);

    TempFolder m_home;
    std::vector<std::unique_ptr<DeviceProcess>> m_devices;
};

// A result as a test failure message shows it.
std::string Describe(const ToolResult& result);
