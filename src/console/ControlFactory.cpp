/*
 * Creates the console's widgets and finds them again by name. The builders share one path through
 * Place, which sets name, geometry and font and hands the control back, so each adds only what its
 * own kind needs. A control belongs to the parent passed in, so callers hold plain pointers.
 */
#include "console/ControlFactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

template <typename T>
T* Place(T* control, const char* name, QRect geometry, double points)
{
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(geometry);
    // At 0 points the font is left unset as a whole, face included, so the control goes on
    // following its parent's.
    if (points > 0) {
        QFont font = control->font();
        font.setFamily(QString::fromUtf8(kSongFace));
        font.setPointSizeF(points);
        control->setFont(font);
    }
    return control;
}

} // namespace

void SubstituteSongFace()
{
    // Qt tries the substitutes in the order listed.
    if (!QFontDatabase::families().contains(QString::fromUtf8(kSongFace)))
        QFont::insertSubstitutions(QString::fromUtf8(kSongFace),
                                   {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                                    QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")});
}

QColor BgrColor(std::uint32_t bgr)
{
    // Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, const QString& caption, QRect geometry, double points)
{
    return Place(new QGroupBox(caption, parent), name, geometry, points);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry, double points)
{
    auto* button = Place(new QPushButton(caption, parent), name, geometry, points);
    // Otherwise Enter in a dialog could press the button.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, const QString& text, QRect geometry, double points,
                       bool centred)
{
    auto* box = Place(new QLineEdit(text, parent), name, geometry, points);
    if (centred)
        box->setAlignment(Qt::AlignCenter);
    return box;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, QRect geometry, double points)
{
    auto* list = Place(new QComboBox(parent), name, geometry, points);
    list->addItems(items);
    // Adding items to an empty list selects the first; -1 makes it start with no choice.
    list->setCurrentIndex(-1);
    return list;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, QRect geometry, double points)
{
    return Place(new QCheckBox(caption, parent), name, geometry, points);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, double points)
{
    return Place(new QLabel(text, parent), name, geometry, points);
}

void SetTextColour(QWidget* control, const QColor& colour)
{
    // Labels, text boxes and buttons draw their text from different palette roles, so all three
    // are set.
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    control->setPalette(palette);
}

QWidget* RequireControl(QWidget* root, const QString& name)
{
    // The search goes through all levels below root, not just its direct children.
    auto* control = root->findChild<QWidget*>(name);
    if (control == nullptr)
        qFatal("control %s is missing", qPrintable(name));
    return control;
}
