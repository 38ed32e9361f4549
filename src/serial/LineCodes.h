#pragma once

#include <cstdint>

// The serial library's line codes, as sio_ioctl and sio_flowctrl take them.
// Written here once: Global's tables, the port object and the backends all
// use these names.
namespace LineCode {

// Baud codes: a rate's place in the list of rates the library knows.
constexpr std::int16_t kBaud50 = 0;
constexpr std::int16_t kBaud75 = 1;
constexpr std::int16_t kBaud110 = 2;
constexpr std::int16_t kBaud134 = 3;
constexpr std::int16_t kBaud150 = 4;
constexpr std::int16_t kBaud300 = 5;
constexpr std::int16_t kBaud600 = 6;
constexpr std::int16_t kBaud1200 = 7;
constexpr std::int16_t kBaud1800 = 8;
constexpr std::int16_t kBaud2400 = 9;
constexpr std::int16_t kBaud4800 = 10;
constexpr std::int16_t kBaud7200 = 11;
constexpr std::int16_t kBaud9600 = 12;
constexpr std::int16_t kBaud19200 = 13;
constexpr std::int16_t kBaud38400 = 14;
constexpr std::int16_t kBaud57600 = 15;
constexpr std::int16_t kBaud115200 = 16;
constexpr std::int16_t kBaud230400 = 17;
constexpr std::int16_t kBaud460800 = 18;
constexpr std::int16_t kBaud921600 = 19;

// A line mode is one data-bit code OR one stop-bit code OR one parity code:
// data bits in bits 0-1, two stop bits in bit 2, parity in bits 3-5.
constexpr std::int16_t kDataBits5 = 0x00;
constexpr std::int16_t kDataBits6 = 0x01;
constexpr std::int16_t kDataBits7 = 0x02;
constexpr std::int16_t kDataBits8 = 0x03;
constexpr std::int16_t kDataBitsMask = 0x03;

constexpr std::int16_t kOneStopBit = 0x00;
constexpr std::int16_t kTwoStopBits = 0x04;
constexpr std::int16_t kStopBitsMask = 0x04;

constexpr std::int16_t kParityNone = 0x00;
constexpr std::int16_t kParityOdd = 0x08;
constexpr std::int16_t kParityEven = 0x18;
constexpr std::int16_t kParityMark = 0x28;
constexpr std::int16_t kParitySpace = 0x38;
constexpr std::int16_t kParityMask = 0x38;

// Flow-control modes for sio_flowctrl, OR-ed: CTS/RTS, XON/XOFF.
constexpr std::int16_t kFlowNone = 0x00;
constexpr std::int16_t kFlowHardware = 0x03;
constexpr std::int16_t kFlowSoftware = 0x0C;

} // namespace LineCode
