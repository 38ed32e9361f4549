#pragma once

#include "device/Registers.h"
#include "protocol/ByteFrame.h"

#include <array>
#include <cstddef>

class PanelHost;
class QCheckBox;
class QGroupBox;
class QLineEdit;

// "实时温度(℃)": reads the eight channel temperatures one by one or all at
// once, from the 0.1 °C block or, with the hidden temp_High ticked, from the
// 0.01 °C block. Kinds TemperatureCh1 to TemperatureCh8 and Temperatures.
class TemperaturePanel {
public:
    TemperaturePanel(PanelHost& host, QGroupBox* Frame3);
    TemperaturePanel(const TemperaturePanel&) = delete;
    TemperaturePanel& operator=(const TemperaturePanel&) = delete;

private:
    bool FineBlock() const;
    Block ReadBlock() const;
    void ReadChannel(std::size_t channel);
    void ReadAll();
    void ShowValue(QLineEdit* box, const ByteFrame& reply, std::size_t pos, bool markRange);

    PanelHost& m_host;
    QCheckBox* m_temp_High = nullptr;
    std::array<QLineEdit*, 8> m_boxes{};
};
