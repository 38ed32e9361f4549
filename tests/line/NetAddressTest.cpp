/*
 * Tables of port texts and command-line settings are run through the gateway parsing and refusal
 * rules, one test per row. The first table sends each text through IsNetworkPort and then
 * ParseNetAddress. The second gives RefuseThroughGateway a port, the detect flag with its port
 * list, and the line options in use. In both, the row says whether a refusal is due: a refusal
 * must carry ExitCode::Usage and a message containing the row's fragment, so the rest of the
 * wording may change freely.
 */
#include "line/GatewayRules.h"
#include "line/NetAddress.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Framing = NetAddress::Framing;

// A row with taken set is compared by framing, host and port, and its why is not read. In a
// refused row only text and why count, so the framing, host and port there are fillers.
struct AddressCase {
    const char* text;
    bool taken;
    Framing framing;
    const char* host;
    std::uint16_t port;
    const char* why; // part of the refusal
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddressCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const AddressCase& row, std::ostream* out)
{
    *out << row.text;
}

class GatewayAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(GatewayAddress, IsTakenApartOrRefusedWithTheReason)
{
    const AddressCase& row = GetParam();
    EXPECT_TRUE(IsNetworkPort(QString::fromUtf8(row.text)));
    const auto address = ParseNetAddress(QString::fromUtf8(row.text));
    // Ends the test on a mismatch, since the code below reads either the value or the error. The
    // message makes the same choice: a row accepted against expectation has no error to print.
    ASSERT_EQ(static_cast<bool>(address), row.taken) << (address ? "" : address.Error().message.toStdString());
    if (row.taken) {
        EXPECT_EQ(*address, (NetAddress {row.framing, QString::fromUtf8(row.host), row.port}));
        return;
    }
    EXPECT_EQ(address.Error().code, ExitCode::Usage);
    EXPECT_TRUE(address.Error().message.contains(QString::fromUtf8(row.why))) << address.Error().message.toStdString();
    // The refusal has to quote the address as it was typed.
    EXPECT_TRUE(address.Error().message.contains(QString::fromUtf8(row.text)));
}

INSTANTIATE_TEST_SUITE_P(Ports, GatewayAddress,
    ::testing::Values(
        AddressCase {"tcp://192.168.1.20", true, Framing::ModbusTcp, "192.168.1.20", 502, ""},
        AddressCase {"tcp://127.0.0.1:1502", true, Framing::ModbusTcp, "127.0.0.1", 1502, ""},
        AddressCase {"TCP://gw-3.plant.example:502", true, Framing::ModbusTcp, "gw-3.plant.example", 502, ""},
        AddressCase {"tcp://[::1]", true, Framing::ModbusTcp, "::1", 502, ""},
        AddressCase {"tcp://[fe80::1]:65535", true, Framing::ModbusTcp, "fe80::1", 65535, ""},
        AddressCase {"rtu+tcp://localhost:4001", true, Framing::RtuOverTcp, "localhost", 4001, ""},
        AddressCase {"rtu+tcp://[::1]:1", true, Framing::RtuOverTcp, "::1", 1, ""},
        AddressCase {"rtu+tcp://10.0.0.7", false, Framing::RtuOverTcp, "", 0, "port must be given"},
        AddressCase {"tcp://", false, Framing::ModbusTcp, "", 0, "no host"},
        AddressCase {"tcp://:502", false, Framing::ModbusTcp, "", 0, "no host"},
        AddressCase {"tcp://host:", false, Framing::ModbusTcp, "", 0, "no port after the colon"},
        AddressCase {"tcp://[::1]:", false, Framing::ModbusTcp, "", 0, "no port after the colon"},
        AddressCase {"tcp://host:0", false, Framing::ModbusTcp, "", 0, "not from 1 to 65535"},
        AddressCase {"tcp://host:65536", false, Framing::ModbusTcp, "", 0, "not from 1 to 65535"},
        AddressCase {"tcp://host:5o2", false, Framing::ModbusTcp, "", 0, "not from 1 to 65535"},
        AddressCase {"tcp://host:+502", false, Framing::ModbusTcp, "", 0, "not from 1 to 65535"},
        AddressCase {"tcp://::1", false, Framing::ModbusTcp, "", 0, "in brackets"},
        AddressCase {"tcp://[::1", false, Framing::ModbusTcp, "", 0, "closing ]"},
        AddressCase {"tcp://[10.0.0.1]:502", false, Framing::ModbusTcp, "", 0, "not an IPv6 address"},
        AddressCase {"tcp://[::1]x", false, Framing::ModbusTcp, "", 0, "after the address"},
        AddressCase {"tcp://host:502/unit/1", false, Framing::ModbusTcp, "", 0, "no path"}));

TEST(GatewayAddress, SerialPortsAreNotNetworkPorts)
{
    for (const char* text : {"COM3", "/dev/ttyUSB0", "tcp", "tcp:/host", "udp://host:502", "rtu://host:1"})
        EXPECT_FALSE(IsNetworkPort(QString::fromUtf8(text))) << text;
}

// The name becomes the end of the test's name, so it must be unique in the table and made of
// letters and digits.
struct RefusalCase {
    const char* name;
    const char* port;
    bool detect;
    const char* detectPorts;
    QStringList lineOptions;
    const char* why; // "" when the command line is fine
};

void PrintTo(const RefusalCase& row, std::ostream* out)
{
    *out << row.name;
}

class GatewayRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(GatewayRefusals, OnlyWhatASerialPortAloneCanDo)
{
    const RefusalCase& row = GetParam();
    const auto refusal = RefuseThroughGateway(QString::fromUtf8(row.port), row.detect, QString::fromUtf8(row.detectPorts),
                                              row.lineOptions);
    if (std::string(row.why).empty()) {
        // The streamed message is evaluated only when the expectation fails, which is when refusal
        // holds a value.
        EXPECT_FALSE(refusal.has_value()) << refusal->message.toStdString();
        return;
    }
    // Must stop the test here, as the lines below dereference refusal.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->code, ExitCode::Usage);
    EXPECT_TRUE(refusal->message.contains(QString::fromUtf8(row.why))) << refusal->message.toStdString();
}

// The same --baud passes with COM1 and is refused with a gateway. Several options are named
// together in one refusal, in the order given. A gateway is also caught as the second entry of the
// detect list while the port itself is serial, and a bad address is refused even with no options
// or detection.
INSTANTIATE_TEST_SUITE_P(CommandLines, GatewayRefusals,
    ::testing::Values(
        RefusalCase {"SerialReadWithRate", "COM1", false, "1-16", {"--baud"}, ""},
        RefusalCase {"SerialDetect", "COM1", true, "1-16", {}, ""},
        RefusalCase {"GatewayRead", "tcp://127.0.0.1", false, "1-16", {}, ""},
        RefusalCase {"GatewayWithRate", "tcp://127.0.0.1", false, "1-16", {"--baud"}, "--baud is for a serial port only"},
        RefusalCase {"GatewayWithModes", "rtu+tcp://h:1", false, "1-16", {"--parity", "--stopbits"},
            "--parity, --stopbits is for a serial port only"},
        RefusalCase {"DetectWithGatewayPort", "tcp://127.0.0.1", true, "1-16", {}, "detect probes serial ports only"},
        RefusalCase {"DetectListingGateway", "COM1", true, "/dev/ttyUSB0, rtu+tcp://h:1", {}, "detect probes serial ports only"},
        RefusalCase {"BadGatewayAddress", "rtu+tcp://h", false, "1-16", {}, "port must be given"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
