#pragma once

#include "calib/Calibration.h"
#include "protocol/ReplyCheck.h"
#include "unit/VerifiedWrite.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class LineAccess;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

// "校准": trims the offsets of the station in the main window's address box
// so that each chosen channel reads its reference. "测量" reads the offsets
// and then the fine temperatures at the interval and shows what each
// channel's new offset would be; nothing is written until the operator
// confirms with "写入", after which the offsets are read back and the
// temperatures read again for the residual; a write whose answer is lost is
// read back before the next goes out, and sent again only if it did not take
// (VerifiedWrite). Every request takes its turn on the main window's line
// (LineAccess::SubmitRequest).
class CalibrationWindow : public QWidget {
    Q_OBJECT

public:
    explicit CalibrationWindow(LineAccess& line, QWidget* parent = nullptr);

    void Measure();
    void Write();
    void Stop();

    // The trims of the last measurement, for the table and the tests.
    const std::vector<calib::ChannelTrim>& Trims() const { return m_trims; }

private:
    enum class Phase : std::uint8_t { Idle, Offsets, Before, Writing, ReadBack, After };
    using Answer = std::optional<ReplyCheck>;

    void BuildControls();
    void BuildTable();
    std::optional<calib::Settings> ChosenSettings();
    bool Submit(const ByteFrame& frame, void (CalibrationWindow::*then)(const Answer&));
    void OffsetsRead(const Answer& answer);
    void StartSampling(Phase phase);
    void Tick();
    void Sampled(const Answer& answer);
    void SamplingDone();
    void WriteNext();
    void Written(const Answer& answer);
    void WriteDone();
    void ShowTrims();
    void ShowResiduals();
    void Abort(const QString& why);
    void Finish(const QString& status);
    void Report(const QString& text);
    void SetCell(int row, int column, const QString& text);
    static std::optional<std::vector<std::uint16_t>> Words(const Answer& answer, std::size_t count);

    LineAccess& m_line;
    Phase m_phase = Phase::Idle;
    // Answers to requests of a run that was stopped are dropped.
    unsigned m_run = 0;
    std::uint8_t m_station = 1;
    calib::Settings m_settings;
    int m_samplesWanted = 0;
    bool m_readOut = false;
    std::vector<std::uint16_t> m_offsets;
    std::vector<calib::Sample> m_samples;
    std::vector<calib::ChannelTrim> m_trims;
    std::optional<VerifiedWrite> m_writing; // the confirmed offsets' write and its read back

    QLineEdit* m_reference = nullptr;
    QSpinBox* m_sampleCount = nullptr;
    QDoubleSpinBox* m_interval = nullptr;
    QLineEdit* m_maxSpread = nullptr;
    QPushButton* m_measure = nullptr;
    QPushButton* m_write = nullptr;
    QPushButton* m_stop = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_timer = nullptr;
};
