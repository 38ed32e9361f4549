#pragma once

#include <array>
#include <cstddef>

class PanelHost;
class QCheckBox;
class QGroupBox;
class QLineEdit;

// "NTC阻值(Ω)" (hidden frame): reads each channel's NTC resistance in ohms,
// from one 16-bit register or, with H_RES ticked, from two registers holding
// 32 bits. Kinds ResistanceCh1 to ResistanceCh8 and Resistances, and
// Resistance32Ch1 to Resistance32Ch8 and Resistances32.
class ResistancePanel {
public:
    ResistancePanel(PanelHost& host, QGroupBox* Frame8);
    ResistancePanel(const ResistancePanel&) = delete;
    ResistancePanel& operator=(const ResistancePanel&) = delete;

private:
    bool HighRange() const;
    void ReadChannel(std::size_t channel);
    void ReadAll();

    PanelHost& m_host;
    QCheckBox* m_H_RES = nullptr;
    std::array<QLineEdit*, 8> m_boxes{};
};
