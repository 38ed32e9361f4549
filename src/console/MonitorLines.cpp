#include "console/MonitorLines.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Marks the notice line, so that a text put in place of the monitor's is
// known to have dropped nothing yet.
constexpr int kNoticeState = 0x4D4C; // "ML"

QString Notice(long long dropped, int most)
{
    return QCoreApplication::translate("MonitorLines", "(监视只保留最新的 %1 行: 之前的 %2 行已删除)").arg(most).arg(dropped);
}

} // namespace

MonitorLines::MonitorLines(QPlainTextEdit& monitor)
    : QObject(&monitor)
    , m_monitor(monitor)
{
    setObjectName(QStringLiteral("MonitorLines"));
    m_monitor.setUndoRedoEnabled(false);
}

void MonitorLines::Trim()
{
    QTextDocument& document = *m_monitor.document();
    // Every line ends with a line break: the empty block after the last is no line.
    const int lines = document.blockCount() - (document.lastBlock().length() <= 1 ? 1 : 0);
    if (lines <= m_most)
        return;
    const bool noticed = document.firstBlock().userState() == kNoticeState;
    if (!noticed)
        m_dropped = 0;
    // The notice and the newest lines, a tenth of the bound below it.
    const int keep = std::max(m_most - m_most / 10, 2) - 1;
    const int from = noticed ? 1 : 0;
    const int drop = lines - from - keep;
    QTextCursor cursor(document.findBlockByNumber(from));
    cursor.setPosition(document.findBlockByNumber(from + drop).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_dropped += drop;

    QTextCursor notice(document.firstBlock());
    if (noticed) {
        notice.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        notice.insertText(Notice(m_dropped, m_most));
    } else {
        notice.insertText(Notice(m_dropped, m_most));
        notice.insertBlock();
        document.firstBlock().setUserState(kNoticeState);
    }
}
