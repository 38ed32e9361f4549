// The port frame driven with the mouse, on ports that are pseudo-terminals:
// "打开" and "关闭" at their places in the window, and the choice of port and
// rate surviving a restart.
#include "ConsoleOnPty.h"

#include "serial/cComm.h"

#include <QComboBox>
#include <QPushButton>

namespace {

class PortFrameOnPty : public ConsoleOnPty {
protected:
    // Enabled state of 打开, the port list and 关闭, in that order.
    std::vector<bool> PortControls() const
    {
        return {Control<QPushButton>("cmdOpenPort")->isEnabled(), Control<QComboBox>("ComboPort")->isEnabled(),
            Control<QPushButton>("cmdClosePort")->isEnabled()};
    }

    static constexpr bool kOn = true;
    static constexpr bool kOff = false;
};

TEST_F(PortFrameOnPty, OpensClosesAndKeepsTheChoiceAcrossARestart)
{
    // Two transmitters that tell themselves apart by ID; the second answers
    // only at 19200, so an answer shows that port and rate are the ones chosen.
    ASSERT_TRUE(StartSimulator({"--port", "1", "--id", "1111"}));
    ASSERT_TRUE(StartSimulator({"--port", "4", "--id", "4444", "--baud", "19200"}));
    ASSERT_TRUE(StartWindow());
    Type("Slaveaddr", QStringLiteral("1"));
    EXPECT_EQ(PortControls(), (std::vector<bool> {kOn, kOn, kOff}));

    ASSERT_TRUE(OpenPort(QStringLiteral("COM4"), QStringLiteral("19200")));
    EXPECT_EQ(PortControls(), (std::vector<bool> {kOff, kOff, kOn}));
    ASSERT_TRUE(Exchange("Command58"));
    EXPECT_EQ(Shown("random_ID"), QStringLiteral("4444"));

    ASSERT_TRUE(ClickAt("cmdClosePort"));
    EXPECT_FALSE(m_window->Comm().PortOpen());
    EXPECT_EQ(PortControls(), (std::vector<bool> {kOn, kOn, kOff}));

    ASSERT_TRUE(RestartWindow());
    EXPECT_EQ(Shown("ComboPort"), QStringLiteral("COM4"));
    EXPECT_EQ(Shown("Combt"), QStringLiteral("19200"));
    EXPECT_EQ(PortControls(), (std::vector<bool> {kOn, kOn, kOff}));
    ASSERT_TRUE(ClickAt("cmdOpenPort"));
    EXPECT_TRUE(m_window->Comm().PortOpen());
    Type("Slaveaddr", QStringLiteral("1"));
    ASSERT_TRUE(Exchange("Command58"));
    EXPECT_EQ(Shown("random_ID"), QStringLiteral("4444"));
}

} // namespace
