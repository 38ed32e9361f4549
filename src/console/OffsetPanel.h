#pragma once

#include "console/ChannelBlock.h"

class PanelHost;
class QGroupBox;

// "偏移值设置": reads and writes each channel's temperature offset in
// hundredths of a degree, one by one or all eight at once, and resets the
// boxes to 0. Kinds OffsetCh1 to OffsetCh8 and Offsets; writes set Write.
class OffsetPanel {
public:
    OffsetPanel(PanelHost& host, QGroupBox* Frame2);

private:
    ChannelBlock m_block;
};
