#pragma once

#include "console/PanelKit.h"
#include "console/RequestKind.h"
#include "device/Registers.h"
#include "protocol/ByteFrame.h"

#include <array>
#include <cstddef>
#include <span>

class QGroupBox;
class QLineEdit;

// The shape that the offset and B-value panels share: per channel a box, a
// "设置" button that writes it and a read button that fetches it, plus
// "Reset", "设置所有" and "读取所有", all to the station in Slaveaddr and to
// the registers of the panel's block. Each panel gives its table and its few
// differences; this runs them.

struct ChannelBlockRow {
    const char* box;
    int boxX, boxY;
    const char* writeButton;
    int writeX, writeY;
    const char* readButton;
    const char* readCaption;
    int readX, readY;
    RequestKind kind;
};

struct ChannelBlockSetup {
    Block block; // row n reads and writes the block's channel n
    std::span<const ChannelBlockRow, 8> rows;
    int boxWidth, writeWidth, readWidth; // all 25 high
    const char* boxText;
    const char* boxTooltip; // nullptr: none
    PanelButton reset, writeAll, readAll;
    const char* resetText;
    const char* readBlank;   // what a read leaves in its boxes until the reply
    bool kindBeforeBlank;    // the order of the first two steps of a read
    RequestKind readAllKind;
    ChannelValueRule values;
    void (*show)(PanelHost& host, QLineEdit* box, const ByteFrame& reply, std::size_t pos);
};

class ChannelBlock {
public:
    ChannelBlock(PanelHost& host, QGroupBox* frame, const ChannelBlockSetup& setup);
    ChannelBlock(const ChannelBlock&) = delete;
    ChannelBlock& operator=(const ChannelBlock&) = delete;

private:
    void Read(std::span<QLineEdit* const> boxes, RequestKind kind, RegisterRequest request);
    std::span<QLineEdit* const> Channel(std::size_t channel) const { return {&m_boxes[channel], 1}; }

    PanelHost& m_host;
    const ChannelBlockSetup& m_setup;
    std::array<QLineEdit*, 8> m_boxes{};
};
