#pragma once

#include "console/ChannelBlock.h"

class PanelHost;
class QGroupBox;

// "偏移值设置": reads and writes each channel's temperature offset in
// hundredths of a degree, one by one or all eight at once, and resets the
// boxes to 0. Kinds 31 to 38 and 39; writes set 0.
class OffsetPanel {
public:
    OffsetPanel(PanelHost& host, QGroupBox* Frame2);

private:
    ChannelBlock m_block;
};
