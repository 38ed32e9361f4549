/*
 * Runs DisplayCheck::Available over a table of environments and command lines and compares each
 * result with the row's expected answer. The variables come from the row through a lookup passed
 * to the call, not from the process's real environment.
 */
#include "app/DisplayCheck.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace {

struct DisplayCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::map<std::string, QString> environment;
    // The program name comes first, as in argv: "-platform" in that place is no option, so that
    // row expects false.
    QStringList arguments;
    bool available;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in DisplayCase's namespace;
// a failing row then prints its name instead of raw bytes.
void PrintTo(const DisplayCase& row, std::ostream* out)
{
    *out << row.name;
}

class DisplayCheckRow : public ::testing::TestWithParam<DisplayCase> {};

// What Qt's xcb and wayland platforms need, and the ways a caller picks
// another platform; an empty variable is as good as none.
const DisplayCase kDisplayCases[] = {
    {"Nothing", {}, {QStringLiteral("tk47m-console")}, false},
    {"EmptyVariables",
     {{"DISPLAY", QString()}, {"WAYLAND_DISPLAY", QString()}, {"QT_QPA_PLATFORM", QString()}},
     {QStringLiteral("tk47m-console")},
     false},
    {"X11", {{"DISPLAY", QStringLiteral(":0")}}, {QStringLiteral("tk47m-console")}, true},
    {"Wayland", {{"WAYLAND_DISPLAY", QStringLiteral("wayland-0")}}, {QStringLiteral("tk47m-console")}, true},
    {"PlatformVariable", {{"QT_QPA_PLATFORM", QStringLiteral("offscreen")}}, {QStringLiteral("tk47m-console")}, true},
    {"PlatformOption",
     {},
     {QStringLiteral("tk47m-console"), QStringLiteral("-platform"), QStringLiteral("offscreen")},
     true},
    {"PlatformOptionTwoDashes",
     {},
     {QStringLiteral("tk47m-console"), QStringLiteral("--advanced"), QStringLiteral("--platform"),
      QStringLiteral("vnc")},
     true},
    {"PlatformOptionWithoutValue", {}, {QStringLiteral("tk47m-console"), QStringLiteral("-platform")}, false},
    {"PlatformAsProgramName", {}, {QStringLiteral("-platform"), QStringLiteral("--advanced")}, false},
    {"OtherOptions", {}, {QStringLiteral("tk47m-console"), QStringLiteral("--advanced")}, false},
};

TEST_P(DisplayCheckRow, TellsWhetherTheWindowHasAScreen)
{
    const DisplayCase& row = GetParam();
    const auto environment = [&row](const char* name) {
        // The row is const, so operator[] is not available; a variable it does not list reads as a
        // null QString.
        const auto it = row.environment.find(name);
        return it == row.environment.end() ? QString() : it->second;
    };
    EXPECT_EQ(DisplayCheck::Available(row.arguments, environment), row.available);
}

INSTANTIATE_TEST_SUITE_P(Rows, DisplayCheckRow, ::testing::ValuesIn(kDisplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
