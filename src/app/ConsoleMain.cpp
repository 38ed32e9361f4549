#include "app/Main.h"
#include "console/ControlFactory.h"
#include "console/frmMain.h"
#include "serial/QtSerialLibrary.h"
#include "tk47/Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>

namespace {

const QString kAdvancedOption = QStringLiteral("advanced");

// The console's options. A new one is one addOption() line here and one
// isSet() line in main().
void DescribeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Configuration and test console for the TK47M-V temperature transmitter (Modbus RTU)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({kAdvancedOption,
                      QStringLiteral("Start in the advanced view: NTC resistances, the transmitter's parity and stop "
                                     "bits, module temperature, the 0.01 degC block, automatic detection with its "
                                     "stop button, the PC side's stop bits and parity, and line diagnostics in the "
                                     "monitor. %1 toggles the view while the console runs; every start without "
                                     "this option is the default window.")
                          .arg(QString::fromLatin1(frmMain::kAdvancedViewKeys))});
}

// Answers --help and --version before there is a QApplication, which would
// need a display. Qt's own options (-platform, -style, ...) are unknown to a
// QCoreApplication: such a command line is left to the full parse below.
void AnswerWithoutDisplay(int& argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    if (parser.parse(QCoreApplication::arguments()))
        parser.process(QCoreApplication::arguments()); // exits after --help or --version
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("tk47m-console"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TK47_VERSION));
    AnswerWithoutDisplay(argc, argv);

    const QApplication app(argc, argv);
    // Lets a desktop shell match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("tk47m-console"));
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    parser.process(QCoreApplication::arguments());

    // Where the system has no face called 宋体, draw it with a Song face.
    if (!QFontDatabase::families().contains(QString::fromUtf8(kSongFace)))
        QFont::insertSubstitutions(QString::fromUtf8(kSongFace),
                                   {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                                    QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")});
    QtSerialLibrary library;
    Main(library, parser.isSet(kAdvancedOption));
    return QApplication::exec();
}
