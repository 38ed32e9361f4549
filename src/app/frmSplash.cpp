#include "app/frmSplash.h"

#include "app/ModOpenFile.h"
#include "app/StartUp.h"
#include "console/ControlFactory.h"
#include "tk47/Branding.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace {

constexpr QSize kSplashSize(801, 712);
constexpr std::uint32_t kLinkLit = 0x00FF0000;
constexpr std::uint32_t kLinkDark = 0x00000000;

} // namespace

frmSplash::frmSplash(std::function<void()> showMainWindow, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_showMainWindow(std::move(showMainWindow))
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Form1"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kSplashSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kSplashSize.width() / 2, kSplashSize.height() / 2));

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(100);
    connect(m_Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);

    m_Frame1 = MakeFrame(this, "Frame1", tr("版权信息"), {0, 642, 802, 67}, 9);
    // The strip is drawn in the window colour over the picture, like a frame
    // of the form it stands in.
    m_Frame1->setAutoFillBackground(true);
    m_Label1 = MakeLabel(m_Frame1, "Label1", QStringLiteral("Label1"), {9, 18, 484, 19}, 9);
    m_labURL = MakeLabel(m_Frame1, "labURL", QStringLiteral(TK47_WEB_ADDRESS), {346, 36, 144, 12}, 9);
    m_labURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label sizes itself to its text, keeping its right edge in place.
    const QRect urlRect = m_labURL->geometry();
    m_labURL->adjustSize();
    m_labURL->move(urlRect.right() + 1 - m_labURL->width(), urlRect.top());
    m_labURL->setCursor(Qt::PointingHandCursor);
    SetTextColour(m_labURL, BgrColor(kLinkDark));

    m_labURL->setMouseTracking(true);
    m_Frame1->setMouseTracking(true);
    m_labURL->installEventFilter(this);
    m_Frame1->installEventFilter(this);

    m_Label1->setText(tr("TK47M-V 温度变送模块调试软件 %1 V1.0").arg(QStringLiteral(TK47_COMPANY_NAME)));
}

bool frmSplash::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        if (StartingUp)
            m_Timer1->start();
        else
            m_Timer1->stop();
    }
    return QWidget::event(event);
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        // Taken here, or the label's move would go on to the frame and
        // darken the link again at once.
        if (watched == m_labURL) {
            SetTextColour(m_labURL, BgrColor(kLinkLit));
            return true;
        }
        if (watched == m_Frame1)
            SetTextColour(m_labURL, BgrColor(kLinkDark));
    } else if (event->type() == QEvent::MouseButtonPress && watched == m_labURL) {
        ModOpenFile::ShellOpen(m_labURL->text(), QString(), 4);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmSplash::mousePressEvent(QMouseEvent* event)
{
    // Only a click on the picture itself lands here; the frame and its
    // labels take their own clicks.
    m_Timer1->stop();
    Unload();
    event->accept();
}

void frmSplash::Timer1_Timer()
{
    ++SplashTicks;
    if (SplashTicks == kShowMainTick) {
        StartingUp = false;
        if (m_showMainWindow)
            m_showMainWindow();
    } else if (SplashTicks == kCloseTick) {
        m_Timer1->stop();
        SplashTicks = 0;
        Unload();
    }
}

void frmSplash::Unload()
{
    close();
}

void frmSplash::paintEvent(QPaintEvent*)
{
    // The picture: a dark blue field, eight channel traces and the product
    // name, drawn here so no image file has to travel with the program.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(10, 40, 90));
    sky.setColorAt(1, QColor(20, 110, 170));
    painter.fillRect(rect(), sky);

    for (int channel = 0; channel < 8; ++channel) {
        QPainterPath trace;
        const double base = 330 + channel * 30;
        trace.moveTo(40, base);
        for (int x = 40; x <= 760; x += 8)
            trace.lineTo(x, base - 14 * std::sin((x + channel * 37) / 45.0) * std::cos(x / 160.0));
        painter.setPen(QPen(QColor::fromHsv(channel * 40, 160, 255, 200), 2));
        painter.drawPath(trace);
    }

    painter.setPen(Qt::white);
    QFont title(QString::fromUtf8(kSongFace));
    title.setPointSizeF(40);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 90, width(), 90), Qt::AlignCenter, QStringLiteral("TK47M-V"));
    QFont subtitle(QString::fromUtf8(kSongFace));
    subtitle.setPointSizeF(22);
    painter.setFont(subtitle);
    painter.drawText(QRect(0, 190, width(), 50), Qt::AlignCenter, tr("热敏电阻变送器 调试软件"));
}
