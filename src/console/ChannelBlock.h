#pragma once

#include "console/PanelKit.h"
#include "protocol/ByteFrame.h"

#include <array>
#include <cstddef>
#include <span>

class QGroupBox;
class QLineEdit;

// The shape that the offset and B-value panels share: per channel a box, a
// "设置" button that writes it and a read button that fetches it, plus
// "Reset", "设置所有" and "读取所有", all to the station in Slaveaddr. Each
// panel gives its table and its few differences; this runs them.

struct ChannelBlockRow {
    const char* box;
    int boxX, boxY;
    const char* writeButton;
    int writeX, writeY;
    const char* readButton;
    const char* readCaption;
    int readX, readY;
    int kind;
    const char* readLiteral;  // after the station digits
    const char* writeLiteral; // between the station digits and HH LL
};

struct ChannelBlockSetup {
    std::span<const ChannelBlockRow, 8> rows;
    int boxWidth, writeWidth, readWidth; // all 25 high
    const char* boxText;
    const char* boxTooltip; // nullptr: none
    PanelButton reset, writeAll, readAll;
    const char* resetText;
    const char* readBlank;   // what a read leaves in its boxes until the reply
    bool kindBeforeBlank;    // the order of the first two steps of a read
    int readAllKind;
    const char* readAllLiteral; // after the station digits
    const char* writeAllLiteral;
    RegisterEncoder encode;
    const char* badValue; // message, %1 = channel number
    void (*show)(PanelHost& host, QLineEdit* box, const ByteFrame& reply, std::size_t pos);
};

class ChannelBlock {
public:
    ChannelBlock(PanelHost& host, QGroupBox* frame, const ChannelBlockSetup& setup);
    ChannelBlock(const ChannelBlock&) = delete;
    ChannelBlock& operator=(const ChannelBlock&) = delete;

private:
    void Read(std::span<QLineEdit* const> boxes, int kind, const char* literal);
    void Write(std::span<QLineEdit* const> boxes, int firstChannel, const char* literal);
    std::span<QLineEdit* const> Channel(std::size_t channel) const { return {&m_boxes[channel], 1}; }

    PanelHost& m_host;
    const ChannelBlockSetup& m_setup;
    std::array<QLineEdit*, 8> m_boxes{};
};
