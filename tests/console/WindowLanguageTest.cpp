/*
 * Checks which language a start picks from --lang and the locale variables, then drives the main
 * window over the fake serial line in each language, and last measures whether texts fit their
 * controls. The choice is a table run through Language::Chosen, with a lookup in the row's own map
 * standing in for the environment. The window tests share a fixture that creates the translations
 * before the window and drops them after it. The fitting tests add a language and a view per row
 * to that fixture and collect the misfits as strings, so one run reports them together.
 */
#include "app/WindowLanguage.h"
#include "app/frmSplash.h"
#include "console/ControlFactory.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace {

// --- The language a start chooses --------------------------------------

struct LanguageCase {
    // Also the suffix of the generated test name, so gtest needs it unique in the table and made
    // of letters, digits and underscores.
    const char* name;
    // An engaged optional holding an empty string still counts as given: OptionEmptyRefused
    // expects a refusal, although its LANG is English.
    std::optional<QString> option; // --lang's value; nullopt: not given
    // Holds just the variables a row sets.
    std::map<std::string, QString> environment;
    std::optional<WindowLanguage> language; // nullopt: the value is refused
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LanguageCase;
// without it a failing row prints as raw bytes.
void PrintTo(const LanguageCase& row, std::ostream* out)
{
    *out << row.name;
}

class LanguageRow : public ::testing::TestWithParam<LanguageCase> {};

constexpr auto kChinese = WindowLanguage::Chinese;
constexpr auto kEnglish = WindowLanguage::English;
const std::optional<QString> kNoOption;

// setlocale's order: LC_ALL over LC_MESSAGES over LANG, an empty one as
// good as none; only an English locale gives the English window. --lang
// overrides them all, and takes zh and en only.
const LanguageCase kLanguageCases[] = {
    {"NothingSet", kNoOption, {}, kChinese},
    {"EnglishLang", kNoOption, {{"LANG", QStringLiteral("en_US.UTF-8")}}, kEnglish},
    {"BareEnglish", kNoOption, {{"LANG", QStringLiteral("en")}}, kEnglish},
    {"BritishWithModifier", kNoOption, {{"LANG", QStringLiteral("en_GB.ISO-8859-15@euro")}}, kEnglish},
    {"ChineseLang", kNoOption, {{"LANG", QStringLiteral("zh_CN.UTF-8")}}, kChinese},
    {"TraditionalChinese", kNoOption, {{"LANG", QStringLiteral("zh_TW.UTF-8")}}, kChinese},
    {"CLocale", kNoOption, {{"LANG", QStringLiteral("C")}}, kChinese},
    {"CUtf8", kNoOption, {{"LANG", QStringLiteral("C.UTF-8")}}, kChinese},
    {"Posix", kNoOption, {{"LANG", QStringLiteral("POSIX")}}, kChinese},
    {"GermanHasNoTranslation", kNoOption, {{"LANG", QStringLiteral("de_DE.UTF-8")}}, kChinese},
    {"EnglishLikeButNot", kNoOption, {{"LANG", QStringLiteral("eng")}}, kChinese},
    {"MessagesOverLang", kNoOption,
     {{"LANG", QStringLiteral("zh_CN.UTF-8")}, {"LC_MESSAGES", QStringLiteral("en_US.UTF-8")}}, kEnglish},
    {"AllOverMessages", kNoOption,
     {{"LC_ALL", QStringLiteral("zh_CN.UTF-8")}, {"LC_MESSAGES", QStringLiteral("en_US.UTF-8")},
      {"LANG", QStringLiteral("en_US.UTF-8")}},
     kChinese},
    {"AllCOverEnglishLang", kNoOption, {{"LC_ALL", QStringLiteral("C")}, {"LANG", QStringLiteral("en_US.UTF-8")}},
     kChinese},
    {"EmptyAllIsUnset", kNoOption, {{"LC_ALL", QString()}, {"LANG", QStringLiteral("en_US.UTF-8")}}, kEnglish},
    {"OtherCategoriesDoNotCount", kNoOption,
     {{"LC_CTYPE", QStringLiteral("en_US.UTF-8")}, {"LC_NUMERIC", QStringLiteral("en_US.UTF-8")}}, kChinese},
    {"OptionEnOverChineseLocale", QStringLiteral("en"), {{"LC_ALL", QStringLiteral("zh_CN.UTF-8")}}, kEnglish},
    {"OptionZhOverEnglishLocale", QStringLiteral("zh"), {{"LC_ALL", QStringLiteral("en_US.UTF-8")}}, kChinese},
    {"OptionEnWithNothingSet", QStringLiteral("en"), {}, kEnglish},
    {"OptionFrRefused", QStringLiteral("fr"), {{"LANG", QStringLiteral("fr_FR.UTF-8")}}, std::nullopt},
    {"OptionUpperCaseRefused", QStringLiteral("EN"), {{"LANG", QStringLiteral("en_US.UTF-8")}}, std::nullopt},
    {"OptionLocaleNameRefused", QStringLiteral("en_US"), {}, std::nullopt},
    {"OptionCnRefused", QStringLiteral("cn"), {}, std::nullopt},
    {"OptionEmptyRefused", QString(), {{"LANG", QStringLiteral("en_US.UTF-8")}}, std::nullopt},
};

TEST_P(LanguageRow, ChoosesTheWindowsLanguage)
{
    // In AllOverMessages, for example, LC_ALL is zh_CN.UTF-8 while LC_MESSAGES and LANG are both
    // en_US.UTF-8, and the expected answer is Chinese.
    const LanguageCase& row = GetParam();
    // A missing name yields a null QString instead of an error, so a row need not spell out the
    // variables it leaves unset.
    const auto environment = [&row](const char* name) {
        const auto it = row.environment.find(name);
        return it == row.environment.end() ? QString() : it->second;
    };
    // Comparing with an optional covers refusals too: OptionUpperCaseRefused has an English LANG,
    // so quietly falling back to the locale would fail the row.
    EXPECT_EQ(Language::Chosen(row.option, environment), row.language);
}

// The generator ends each test's name with the row's name, as in
// ChoosesTheWindowsLanguage/EnglishLang, where gtest would otherwise put an index.
INSTANTIATE_TEST_SUITE_P(Starts, LanguageRow, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LangOption, RefusalIsOneLineNamingTheValue)
{
    EXPECT_EQ(Language::BadOptionMessage(QStringLiteral("tk47m-console"), QStringLiteral("fr")),
              QStringLiteral("tk47m-console: --lang takes zh or en, not 'fr'"));
}

// --- The windows in each language ----------------------------------------

class LanguageWindow : public WindowFixture {
protected:
    // In the face the console draws with, so that widths are the window's.
    void SetUp() override
    {
        // Both steps come before a test calls StartIn, so the window is built with its settings
        // path in the temporary directory and with the face already substituted.
        WindowFixture::SetUp();
        SubstituteSongFace();
    }
    void TearDown() override
    {
        // The base destroys the window first. Left to the destructors, this class's member would
        // go before the base's, and the translations would end under a living window.
        WindowFixture::TearDown();
        translations.reset();
    }
    void StartIn(WindowLanguage language, std::set<std::int32_t> ports = {1})
    {
        // The translations must exist before Start builds and loads the window. Call this once per
        // test: a second call would replace them while the earlier window is still there, since
        // Start resets it only afterwards.
        translations.emplace(language);
        Start(std::move(ports));
    }
    QString Caption(const char* name) { return Control<QAbstractButton>(name)->text(); }
    QString Title(const char* name) { return Control<QGroupBox>(name)->title(); }

    std::optional<WindowTranslations> translations;
};

TEST_F(LanguageWindow, EnglishControlsByName)
{
    StartIn(WindowLanguage::English);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TK47M-V thermistor transmitter console https://www.example.com V1.3"));
    EXPECT_EQ(Control<QLabel>("Label5")->text(), QStringLiteral("TK47M-V Console"));
    EXPECT_EQ(Caption("cmdOpenPort"), QStringLiteral("Open"));
    EXPECT_EQ(Caption("cmdClosePort"), QStringLiteral("Close"));
    EXPECT_EQ(Caption("Command1"), QStringLiteral("Detect"));
    EXPECT_EQ(Title("Frame3"), QStringLiteral("Temp. (℃)"));
    EXPECT_EQ(Title("Frame4"), QStringLiteral("Sensor B values"));
    EXPECT_EQ(Caption("Command8"), QStringLiteral("Get CH1"));
    EXPECT_EQ(Caption("Command12"), QStringLiteral("Read all"));
    EXPECT_EQ(Caption("Command3"), QStringLiteral("Set"));
    EXPECT_EQ(Caption("Command19"), QStringLiteral("Set all"));
    EXPECT_EQ(Caption("TrendOpen"), QStringLiteral("Trend"));
    EXPECT_EQ(List("bt")->itemText(0), QStringLiteral("n/a"));
    EXPECT_EQ(List("bt")->itemText(5), QStringLiteral("9600"));
    EXPECT_TRUE(Monitor().startsWith(QStringLiteral("This console does not support 43000 baud\n")));
    // Names the tests and the layout use are not texts to translate.
    EXPECT_EQ(Caption("Command23"), QStringLiteral("CLR"));
    EXPECT_EQ(Caption("Command24"), QStringLiteral("Reset"));
}

TEST_F(LanguageWindow, EnglishMonitorAndMessages)
{
    // StartOpen would not do here: it creates no translations, and the first click needs a closed
    // port.
    StartIn(WindowLanguage::English);
    List("ComboPort")->setCurrentIndex(0);
    List("Combt")->setCurrentText(QStringLiteral("9600"));
    Click("Command12"); // before the port is open
    // An assertion, because the next line indexes the list. The sink set by Start records the
    // message, so no modal box blocks the test.
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].text, QStringLiteral("The port is not open!"));

    Click("cmdOpenPort");
    ASSERT_TRUE(window->Comm().PortOpen());
    Box("Slaveaddr")->setText(QStringLiteral("1"));
    Click("Command8");
    // WithCrc appends the checksum, which is why the monitor shows 38 07 after these five bytes.
    // The data 00 FA is 250, and CH1 shows 25, a tenth of it.
    Receive(WithCrc("01 03 02 00 FA"));
    EXPECT_EQ(Box("CH1")->text(), QStringLiteral("25"));
    // Only the end is compared, because the monitor already holds its start text. The request's
    // leading 01 matches the address typed into Slaveaddr.
    EXPECT_TRUE(Monitor().endsWith(QStringLiteral("Sent: \n01 03 00 28 00 01 04 02\nReceived: \n01 03 02 00 FA 38 07\n")))
        << Monitor().toStdString();

    // The advanced view's diagnostics.
    window->SetAdvancedView(true);
    Click("Command8");
    // A Modbus exception reply returns the function code with its high bit set, so 03 comes back
    // as 83, followed by the exception code 02.
    Receive(WithCrc("01 83 02"));
    EXPECT_TRUE(Monitor().endsWith(QStringLiteral("Exception reply: 02 illegal data address\nReceived: \n01 83 02 C0 F1\n")))
        << Monitor().toStdString();
    Click("Command8");
    // No bytes are fed this time. The manual clock is advanced and the timers are fired by hand,
    // so nothing waits in real time.
    PassDeadline();
    EXPECT_TRUE(Monitor().endsWith(QStringLiteral("No reply\n"))) << Monitor().toStdString();
}

// The Chinese window is the untranslated one: its texts are the sources.
TEST_F(LanguageWindow, ChineseControlsAreTheSourceTexts)
{
    StartIn(WindowLanguage::Chinese);
    EXPECT_EQ(Caption("cmdOpenPort"), QStringLiteral("打开"));
    EXPECT_EQ(Title("Frame3"), QStringLiteral("实时温度(℃)"));
    EXPECT_EQ(Caption("Command27"), QStringLiteral("读取CH1"));
    // The same entry reads n/a in the English window.
    EXPECT_EQ(List("bt")->itemText(0), QStringLiteral("不支持"));
}

// Qt's own catalogue (qt6-translations-l10n) gives a Chinese message box
// Chinese buttons: the box the window shows for a read with the port closed.
TEST_F(LanguageWindow, ChineseMessageBoxHasChineseButtons)
{
    // Built by hand instead of through StartIn, because Start installs a message sink and this
    // test needs the real message box.
    translations.emplace(WindowLanguage::Chinese);
    ASSERT_TRUE(translations->QtCatalogueLoaded()) << "qtbase_zh_CN.qm not found (qt6-translations-l10n)";
    fake.SetOpenablePorts({1});
    window = std::make_unique<frmMain>(fake, ticks);
    window->Load();

    QString text;
    QString button;
    // Queued before the click, because a modal box keeps Click from returning until it is closed.
    // The box's own event loop runs this callback, which reads the texts and then presses OK to
    // let the test go on.
    QTimer::singleShot(0, [&text, &button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no box open, both strings stay empty and the comparisons below fail.
        if (box == nullptr)
            return;
        text = box->text();
        button = box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
    });
    Click("Command8");
    EXPECT_EQ(text, QStringLiteral("串口未打开!"));
    EXPECT_EQ(button, QStringLiteral("确定"));
}

// --- Every text fits its control at the window's fixed positions ----------

// What a control's text needs beyond its room, one line each: empty when
// every text fits. A frame's title must also stay clear of the controls on
// the frame's top edge.
std::vector<std::string> TextsThatDoNotFit(QWidget* root)
{
    std::vector<std::string> faults;
    // An exact fit passes: 60 px of text in 60 px of room is fine, 61 px is reported.
    const auto fault = [&faults](const QWidget* control, const QString& text, int need, int room) {
        if (need > room)
            faults.push_back(control->objectName().toStdString() + " '" + text.toStdString() + "' needs " +
                             std::to_string(need) + " px, has " + std::to_string(room));
    };
    // The search is recursive, so controls inside frames are measured too, but root itself is not.
    for (QWidget* control : root->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control would show if root were shown, so the window need
        // not be on screen.
        if (!control->isVisibleTo(root) || control->objectName().isEmpty())
            continue;
        const QFontMetrics metrics = control->fontMetrics();
        QStyle* style = control->style();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // A check box gives up width to its indicator, so the style is asked for a different
            // rectangle than for a push button.
            const auto contents =
                qobject_cast<QCheckBox*>(button) != nullptr ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents;
            const QRect room = style->subElementRect(contents, &option, button);
            fault(button, button->text(), metrics.horizontalAdvance(button->text()), room.width());
        } else if (auto* list = qobject_cast<QComboBox*>(control)) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            const QRect room = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
            // Each entry is measured, not just the current one, since the operator may select
            // another. The edit field's width already leaves out the arrow.
            for (int i = 0; i < list->count(); ++i)
                fault(list, list->itemText(i), metrics.horizontalAdvance(list->itemText(i)), room.width());
        } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
            QStyleOptionGroupBox option;
            option.initFrom(frame);
            // The title must be set before the style is asked for the label's rectangle, whose
            // size depends on it.
            option.text = frame->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
            // The title's indent counts as well: starting at 9 px, a 100 px title needs a frame
            // 109 px wide.
            fault(frame, frame->title(), label.left() + metrics.horizontalAdvance(frame->title()), frame->width());
            // Direct children only: their geometry is in the frame's coordinates, like the label's
            // rectangle, while a deeper child's would be relative to another parent.
            for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Controls on the edge begin above the middle of the title;
                // the frame's content begins below it.
                const bool onEdge = child->y() < label.center().y();
                // With the title's middle at y 8, a child at y 2 is tested for overlap, while one
                // at y 12 counts as content even if the rectangles touch.
                if (onEdge && child->isVisibleTo(root) && child->geometry().intersects(label))
                    faults.push_back(frame->objectName().toStdString() + " '" + frame->title().toStdString() +
                                     "' runs into " + child->objectName().toStdString());
            }
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            fault(label, label->text(), metrics.horizontalAdvance(label->text()), label->contentsRect().width());
        }
    }
    return faults;
}

struct FitCase {
    const char* name;
    WindowLanguage language;
    // Hidden controls are skipped by the measure, so a control shown in one view alone is covered
    // only by that view's row.
    bool advanced;
};

void PrintTo(const FitCase& row, std::ostream* out)
{
    *out << row.name;
}

// LanguageWindow already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class TextFit : public LanguageWindow, public ::testing::WithParamInterface<FitCase> {};

// Both views in English; the Chinese window, whose texts are known to fit,
// shows that the measure is not stricter than the eye.
const FitCase kFitCases[] = {
    {"EnglishDefault", WindowLanguage::English, false},
    {"EnglishAdvanced", WindowLanguage::English, true},
    {"ChineseDefault", WindowLanguage::Chinese, false},
    {"ChineseAdvanced", WindowLanguage::Chinese, true},
};

TEST_P(TextFit, EveryTextFitsItsControl)
{
    StartIn(GetParam().language);
    window->SetAdvancedView(GetParam().advanced);
    // ADD_FAILURE does not stop the test, so each misfit gets its own report.
    for (const std::string& fault : TextsThatDoNotFit(window.get()))
        ADD_FAILURE() << fault;
}

// The splash's strip, whose texts the build's maker settings lengthen.
TEST_F(LanguageWindow, EnglishSplashTextsFit)
{
    translations.emplace(WindowLanguage::English);
    frmSplash splash([] {});
    // Confirms that the English text is in place before measuring; otherwise the fit could be
    // checked on the source texts.
    EXPECT_EQ(splash.findChild<QGroupBox*>(QStringLiteral("Frame1"))->title(), QStringLiteral("Copyright"));
    for (const std::string& fault : TextsThatDoNotFit(&splash))
        ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Views, TextFit, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
