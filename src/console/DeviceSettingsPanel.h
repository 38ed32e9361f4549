#pragma once

class PanelHost;
class QComboBox;
class QLineEdit;
class QWidget;

// The transmitter's own settings and identity, in six small frames of the
// window: station address (Frame5), baud rate (Frame7), hardware ID
// (Frame11) and the hidden parity (Frame23), stop bits (Frame24) and module
// temperature (Frame6). Kinds 7, 8, 9, 10, 40 and 41; writes set 0.
class DeviceSettingsPanel {
public:
    DeviceSettingsPanel(PanelHost& host, QWidget* window);
    DeviceSettingsPanel(const DeviceSettingsPanel&) = delete;
    DeviceSettingsPanel& operator=(const DeviceSettingsPanel&) = delete;

private:
    void WriteStationAddress();
    void WriteListIndex(QComboBox* list, const char* literal);

    PanelHost& m_host;
    QLineEdit* m_fhGPRSaddr = nullptr;
};
