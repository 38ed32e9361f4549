/*
 * Checks the line PortDeviceText builds for port number 3 from a PortDescription, one table row
 * per test, comparing the whole UTF-8 text.
 */
#include "console/PortDevices.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct DeviceCase {
    const char* name;
    PortDescription device;
    const char* text;
};

// gtest finds this by argument type and prints the row's name in failures; without it the row's
// raw bytes would be dumped.
void PrintTo(const DeviceCase& row, std::ostream* out)
{
    *out << row.name;
}

class PortDeviceTexts : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(PortDeviceTexts, NameTheDeviceAndWhatTheSystemKnowsOfIt)
{
    EXPECT_EQ(PortDeviceText(3, GetParam().device).toStdString(), GetParam().text);
}

// The arrow appears only when the second path is filled and differs from the first. Empty fields
// drop out with their commas, and with none left the brackets go too. The two numeric ids of the
// first row never show in the text.
const DeviceCase kDeviceCases[] = {
    {"UsbAdapter",
     {"/dev/ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI", 0x0403, 0x6001},
     "COM3 = /dev/ttyUSB0 (FT232R USB UART, FTDI, 序列号 A50285BI)"},
    {"PortMapLinkShowsWhereItLeads",
     {"/dev/serial/by-id/usb-FTDI-if00", "/dev/ttyUSB1", "FT232R USB UART", "FTDI", "", {}, {}},
     "COM3 = /dev/serial/by-id/usb-FTDI-if00 → /dev/ttyUSB1 (FT232R USB UART, FTDI)"},
    {"OnlyASerialNumber", {"/dev/ttyACM0", "/dev/ttyACM0", "", "", "0042", {}, {}}, "COM3 = /dev/ttyACM0 (序列号 0042)"},
    {"BuiltInPortKnowsNothingMore", {"/dev/ttyS0", "/dev/ttyS0", "", "", "", {}, {}}, "COM3 = /dev/ttyS0"},
    {"GoneDeviceKeepsItsPath", {"/dev/ttyUSB5", "", "", "", "", {}, {}}, "COM3 = /dev/ttyUSB5"},
    {"NumberLeadsNowhere", {"", "", "", "", "", {}, {}}, "COM3 = 设备未知"},
};

INSTANTIATE_TEST_SUITE_P(PortDevices, PortDeviceTexts, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
