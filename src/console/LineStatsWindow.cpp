/*
 * Renders a LineFigures object, held by reference and so required to outlive the window, as a
 * table that is rebuilt on each refresh. The timer, a change of the time span and the reset button
 * all end in Refresh, which sizes the table and has FillRow write row 0 for the whole line and one
 * row per station below it. No figures are kept here between refreshes, apart from the texts in
 * the cells.
 */
#include "console/LineStatsWindow.h"

#include "console/LineDiagnostics.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The order is shared by three places: the header labels, and in FillRow the station text followed
// by the seven values of Counters::Columns() and the four of ResponseTimes::Columns(). A new
// column must be added at the same position in all of them; kColumns, last, is the count of 12.
enum Column : std::uint8_t {
    kStation,
    kRequests,
    kAnswers,
    kExceptions,
    kNoAnswers,
    kGarbled,
    kLate,
    kEchoes,
    kMedian,
    kP95,
    kP99,
    kWorst,
    kColumns
};

// Keeps one decimal: 12345 µs becomes 12.345 ms and reads "12.3".
QString Milliseconds(std::chrono::microseconds time)
{
    return QString::number(static_cast<double>(time.count()) / 1000.0, 'f', 1);
}

// "CRC错误 2, 站地址不符 1": the garbled frames' causes, in the monitor's words.
QString GarbleCauses(const Counters& counts)
{
    QStringList causes;
    for (const ReplyFault fault : kGarbleFaults) {
        // Causes with a zero count are left out, so a row without garbled frames gets an empty
        // text and Qt shows no tooltip.
        if (const std::uint64_t n = counts.Garbled(fault); n > 0)
            causes << QStringLiteral("%1 %2").arg(FaultText(fault)).arg(n);
    }
    return causes.join(QStringLiteral(", "));
}

} // namespace

LineStatsWindow::LineStatsWindow(LineFigures& figures, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_figures(figures)
{
    setObjectName(QStringLiteral("LineStatsWindow"));
    setWindowTitle(tr("通讯统计"));
    BuildControls();
    m_refresh = new QTimer(this);
    m_refresh->setObjectName(QStringLiteral("StatsRefresh"));
    m_refresh->setInterval(kRefresh);
    connect(m_refresh, &QTimer::timeout, this, &LineStatsWindow::Refresh);
    m_refresh->start();
    // Fills the table at once; the timer's first tick comes only after a full kRefresh.
    Refresh();
    resize(540, 470);
}

void LineStatsWindow::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("StatsSpan"));
    // FillRow takes index 0 as the recent window, so this entry must stay first.
    m_span->addItem(tr("最近%1次").arg(m_figures.Line().times.Window()));
    m_span->addItem(tr("打开以来"));
    m_reset = new QPushButton(tr("清零"), this);
    m_reset->setObjectName(QStringLiteral("StatsReset"));
    row->addWidget(new QLabel(tr("应答时间"), this));
    row->addWidget(m_span);
    row->addStretch();
    row->addWidget(m_reset);
    layout->addLayout(row);

    m_table = new QTableWidget(0, kColumns, this);
    m_table->setObjectName(QStringLiteral("StatsTable"));
    m_table->setHorizontalHeaderLabels({tr("站地址"), tr("请求"), tr("应答"), tr("异常"), tr("无应答"), tr("乱码"),
                                        tr("迟到"), tr("回显"), tr("中位(ms)"), tr("95%(ms)"), tr("99%(ms)"),
                                        tr("最长(ms)")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_table);
    m_unrequested = new QLabel(this);
    m_unrequested->setObjectName(QStringLiteral("StatsUnrequested"));
    layout->addWidget(m_unrequested);

    // Connected only now because adding the first item moves the combo box from index -1 to 0 and
    // emits this signal, when m_table and m_unrequested would still be null.
    connect(m_span, &QComboBox::currentIndexChanged, this, &LineStatsWindow::Refresh);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_figures.Reset();
        Refresh();
    });
}

void LineStatsWindow::FillRow(int row, const QString& station, const StationFigures& figures)
{
    const Counters& c = figures.counts;
    const ResponseTimes times = m_span->currentIndex() == 0 ? figures.times.Recent() : figures.times.SinceReset();
    // Without samples a time has no meaning, so "-" stands there instead of a misleading 0.0.
    const auto timed = [&times](std::chrono::microseconds time) { return times.samples > 0 ? Milliseconds(time) : QStringLiteral("-"); };
    QStringList texts {station};
    for (const std::uint64_t count : c.Columns())
        texts << QString::number(count);
    for (const std::chrono::microseconds time : times.Columns())
        texts << timed(time);
    for (int column = 0; column < kColumns; ++column) {
        auto* item = new QTableWidgetItem(texts.at(column));
        if (column != kStation)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (column == kGarbled)
            item->setToolTip(GarbleCauses(c));
        // The table takes ownership of the item and deletes the one it replaces, so repeated
        // refreshes do not pile up items.
        m_table->setItem(row, column, item);
    }
}

void LineStatsWindow::Refresh()
{
    const auto& stations = m_figures.Stations();
    // One extra row for the line itself: three stations give four rows. Rows beyond the new count
    // are deleted with their items.
    m_table->setRowCount(static_cast<int>(stations.size()) + 1);
    FillRow(0, tr("全线"), m_figures.Line());
    int row = 1;
    for (const auto& [station, figures] : stations)
        FillRow(row++, QString::number(station), figures);
    m_unrequested->setText(tr("无请求时收到: %1").arg(m_figures.Line().counts.unrequested));
}
