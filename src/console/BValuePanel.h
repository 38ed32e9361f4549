#pragma once

#include "console/ChannelBlock.h"

class PanelHost;
class QGroupBox;

// "传感器B值设置": reads and writes each channel's NTC B value, one by one or
// all eight at once, and resets the boxes to 3950. Written as signed 16 bits
// but never 0, shown unsigned. Kinds BValueCh1 to BValueCh8 and BValues;
// writes set Write.
class BValuePanel {
public:
    BValuePanel(PanelHost& host, QGroupBox* Frame4);

private:
    ChannelBlock m_block;
};
