#include "app/DisplayCheck.h"
#include "app/Main.h"
#include "app/WindowLanguage.h"
#include "console/ControlFactory.h"
#include "console/frmMain.h"
#include "serial/QtSerialLibrary.h"
#include "tk47/Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const QString kAdvancedOption = QStringLiteral("advanced");
const QString kLangOption = QStringLiteral("lang");
// The exit status of a command line the console cannot take, --lang's
// included; QCommandLineParser uses it for its own refusals.
constexpr int kBadCommandLine = 1;

// The console's options. A new one is one addOption() line here and one
// isSet() line in main().
void DescribeCommandLine(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Configuration and test console for the TK47M-V temperature transmitter (Modbus RTU).\n"
                       "It needs a display (DISPLAY or WAYLAND_DISPLAY); without one it says so and exits with "
                       "status 1, as it does for an option it does not know or a --lang it cannot take."));
    // Named as Qt names its own (-style, -platform), so that an unknown one
    // is reported by its name rather than as a run of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({kAdvancedOption,
                      QStringLiteral("Start in the advanced view: NTC resistances, the transmitter's parity and stop "
                                     "bits, module temperature, the 0.01 degC block, automatic detection with its "
                                     "stop button, the PC side's stop bits and parity, and line diagnostics in the "
                                     "monitor. %1 toggles the view while the console runs; every start without "
                                     "this option is the default window.")
                          .arg(QString::fromLatin1(frmMain::kAdvancedViewKeys))});
    parser.addOption({kLangOption,
                      QStringLiteral("The windows' language: zh (Chinese) or en (English). Without it the locale "
                                     "decides (LC_ALL, LC_MESSAGES, LANG): English for an English one, Chinese "
                                     "for any other."),
                      QStringLiteral("zh|en")});
}

// The language the command line asks for, or else the locale's; a --lang
// value it cannot take ends the program with one line.
WindowLanguage ChosenLanguage(const QCommandLineParser& parser)
{
    const auto option = parser.isSet(kLangOption) ? std::optional(parser.value(kLangOption)) : std::nullopt;
    if (const auto language =
            Language::Chosen(option, [](const char* name) { return qEnvironmentVariable(name); }))
        return *language;
    std::fputs(
        qPrintable(Language::BadOptionMessage(QCoreApplication::applicationName(), *option) + QLatin1Char('\n')),
        stderr);
    std::exit(kBadCommandLine);
}

// Answers --help, --version and a command line it cannot take before there
// is a QApplication, and stops with one line when there is no display: a
// QApplication would abort there. Qt's own options (-platform, -style, ...)
// are unknown to this parser; with a display such a command line is left to
// the full parse below.
void AnswerWithoutDisplay(int& argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    const bool parsed = parser.parse(arguments);
    if (parsed) {
        parser.process(arguments); // exits after --help or --version
        ChosenLanguage(parser);
    }
    if (DisplayCheck::Available(arguments, [](const char* name) { return qEnvironmentVariable(name); }))
        return;
    if (!parsed)
        parser.process(arguments); // names the option it cannot take and exits with status 1
    std::fputs(qPrintable(DisplayCheck::NoDisplayMessage(QCoreApplication::applicationName()) + QLatin1Char('\n')),
               stderr);
    std::exit(EXIT_FAILURE);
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
    const WindowTranslations translations(ChosenLanguage(parser));

    SubstituteSongFace();
    QtSerialLibrary library;
    Main(library, parser.isSet(kAdvancedOption));
    return QApplication::exec();
}
