#pragma once

#include "device/Registers.h"

class PanelHost;
class QComboBox;
class QLineEdit;
class QWidget;

// The transmitter's own settings and identity, in six small frames of the
// window: station address (Frame5), baud rate (Frame7), hardware ID
// (Frame11) and the hidden parity (Frame23), stop bits (Frame24) and module
// temperature (Frame6). Kinds Station, Baud, HardwareId, Parity, StopBits
// and ModuleTemperature; writes set Write.
class DeviceSettingsPanel {
public:
    DeviceSettingsPanel(PanelHost& host, QWidget* window);
    DeviceSettingsPanel(const DeviceSettingsPanel&) = delete;
    DeviceSettingsPanel& operator=(const DeviceSettingsPanel&) = delete;

private:
    void WriteStationAddress();
    void WriteListIndex(QComboBox* list, Block block);

    PanelHost& m_host;
    QLineEdit* m_fhGPRSaddr = nullptr;
};
