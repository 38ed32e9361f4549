/*
 * Tests the search for a unit on a serial port and the parsing of port lists, with no hardware.
 * ProbeSettings supplies the line settings to try and PortProbe sends a request at those the line
 * accepts, handing what answers to a callback. A FakeLine records the frames and a FakeClock the
 * time spent, so the tests can check both what was sent and how long the search waited. The port
 * list tests run against a config folder of their own, which has to be in place before
 * ParsePortList is called.
 */
#include "line/FakeLine.h"
#include "FakeUnit.h"

#include "unit/Detection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <set>

namespace {

// Time n characters take at a rate, rounded up to whole microseconds.
std::chrono::microseconds Wire(int characters, int bitsPerCharacter, int baud)
{
    // For example, 8 characters of 10 bits at 9600 baud are 80e6 / 9600 = 8333.3, so 8334
    // microseconds. The rounding happens per call, so a request and its reply have to be computed
    // apart to match the clock exactly.
    return std::chrono::microseconds(
        static_cast<std::int64_t>(std::ceil(characters * bitsPerCharacter * 1e6 / baud)));
}

TEST(ProbeSettings, EveryRateOfTheUnitAt8N1WithItsDefaultFirst)
{
    const auto settings = ProbeSettings(false);
    ASSERT_EQ(settings.size(), 10U);
    EXPECT_EQ(settings.front(), (LineSettings {9600, Parity::None, StopBits::One}));
    // Ten settings whose rates form a set of ten distinct values mean that no rate is tried twice.
    std::set<std::int32_t> rates;
    for (const LineSettings& s : settings) {
        EXPECT_EQ(s.parity, Parity::None);
        EXPECT_EQ(s.stopBits, StopBits::One);
        rates.insert(s.baud);
    }
    EXPECT_EQ(rates, (std::set<std::int32_t> {1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200}));
}

TEST(ProbeSettings, AllModesAddParityAndTwoStopBitsButNeverOneAndAHalf)
{
    const auto settings = ProbeSettings(true);
    // 60 is the ten rates times the six distinct pairs of parity and stop bits counted below.
    EXPECT_EQ(settings.size(), 60U);
    std::set<std::pair<Parity, StopBits>> modes;
    for (const LineSettings& s : settings)
        modes.emplace(s.parity, s.stopBits);
    EXPECT_EQ(modes.size(), 6U);
    EXPECT_FALSE(modes.contains({Parity::None, StopBits::OneAndHalf}));
    EXPECT_EQ(settings.front(), (LineSettings {9600, Parity::None, StopBits::One})) << "8N1 comes first";
}

class Probe : public ::testing::Test {
protected:
    // Collects the units the callback reports and keeps the probe's own result in m_opened, so a
    // test can tell a port that failed to open from one where nothing answered. The 50ms is the
    // turnaround that the timing test adds for each rate.
    std::vector<FoundUnit> Run(bool allModes = false)
    {
        std::vector<FoundUnit> found;
        PortProbe probe(m_line, m_clock, {QStringLiteral("COM4"), QStringLiteral("/dev/fake")}, {100ms, 0, EchoMode::Auto});
        const auto modes = ProbeSettings(allModes);
        m_opened = probe.Run(modes, 50ms, [&found](const FoundUnit& unit) { found.push_back(unit); });
        return found;
    }

    // The clock has to be declared before the line, which is constructed from it: members are
    // initialised in declaration order.
    FakeClock m_clock;
    FakeLine m_line {m_clock};
    FakeUnit m_unit;
    bool m_opened = false;
};

TEST_F(Probe, WaitsOnlyTheWireTimeAndTheTurnaroundAtEachRate)
{
    // Nothing answers: every probe waits out its own time, no more.
    const auto found = Run();
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(m_opened);
    std::chrono::microseconds expected {0};
    // A one-register read is 8 bytes with its CRC and the reply 7, each taking 10 bits at 8N1. At
    // 9600 that gives 8334 + 7292 + 50000 = 65626 microseconds.
    for (const int baud : {9600, 1200, 2400, 4800, 19200, 38400, 43000, 56000, 57600, 115200})
        expected += Wire(8, 10, baud) + Wire(7, 10, baud) + 50ms; // request, reply, turnaround
    EXPECT_EQ(m_clock.Elapsed(), expected);
    EXPECT_EQ(m_line.Writes().size(), 10U) << "one probe a rate, no retries";
}

TEST_F(Probe, FindsTheUnitAtItsRateWithItsStationAndHardwareId)
{
    m_unit.station = 12;
    m_unit.mode.baud = 19200;
    // 300 is 0x012C, so the ID comes out right only if both bytes of the word are put together in
    // order.
    m_unit.registers[0x0021] = 300;
    m_line.SetResponder(m_unit.Responder());

    const auto found = Run();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].line, (LineSettings {19200, Parity::None, StopBits::One}));
    // The unit answers a request to station 0 with its own station number in the reply, which is
    // how 12 can be learnt without asking every address.
    EXPECT_EQ(found[0].station, 12);
    EXPECT_EQ(found[0].hardwareId, 300);
    EXPECT_EQ(found[0].port.given, QStringLiteral("COM4"));
    // The probe asks station 0 for its station register; the ID is asked of the station found.
    EXPECT_EQ(Hex(m_line.Writes().front().frame), Hex(Frame("00 03 00 01 00 01")));
    // The ID request is looked for among all the frames, so the test does not depend on where in
    // the search it is sent.
    bool askedId = false;
    for (const auto& written : m_line.Writes())
        askedId = askedId || Hex(written.frame) == Hex(Frame("0C 03 00 21 00 01"));
    EXPECT_TRUE(askedId);
}

TEST_F(Probe, ModesTheDeviceCannotTakeAreLeftOut)
{
    m_line.Refuse({43000, Parity::None, StopBits::One});
    m_line.Refuse({56000, Parity::None, StopBits::One});
    Run();
    // Ten rates less the two refused ones leave eight frames; a refused mode costs no request.
    EXPECT_EQ(m_line.Writes().size(), 8U);
    for (const auto& written : m_line.Writes())
        EXPECT_TRUE(written.mode.baud != 43000 && written.mode.baud != 56000);
}

TEST_F(Probe, UnitThatAnswersAtTwoModesIsReportedOnce)
{
    // Some UARTs set to 8N1 also take 8N2 frames.
    m_line.SetResponder([this](const ByteFrame& request, const LineSettings& mode) {
        // Folding the stop bits to One before the comparison makes the unit answer at both 9600
        // 8N1 and 9600 8N2, while parity and rate must still match. The unit is then handed its
        // own mode, as it would ignore a request in any other.
        LineSettings heard = mode;
        heard.stopBits = StopBits::One;
        return heard == m_unit.mode ? m_unit.Responder()(request, m_unit.mode) : std::vector<Arrival> {};
    });
    EXPECT_EQ(Run(true).size(), 1U);
}

TEST_F(Probe, PortThatCannotBeOpenedIsSaidSo)
{
    m_line.FailOpen("Permission denied");
    EXPECT_TRUE(Run().empty());
    EXPECT_FALSE(m_opened);
    EXPECT_EQ(m_line.ErrorText(), QStringLiteral("Permission denied"));
}

// The port list names COM numbers through the port map of the test's own
// config folder.
class PortList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        const QString ports = m_home.path() + QStringLiteral("/tk47m-console/ports");
        ASSERT_TRUE(QDir().mkpath(ports));
        // Each file is named after a COM number and holds the device path it stands for. COM2 and
        // COM4 get no file, which the range test relies on.
        for (const auto& [entry, target] : {std::pair {"com1", "/dev/ttyUSB7"}, std::pair {"com3", "/dev/ttyACM0"}}) {
            QFile file(ports + QLatin1Char('/') + QLatin1String(entry));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(target);
        }
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_saved); }

    QTemporaryDir m_home;
    QByteArray m_saved;
};

TEST_F(PortList, NumbersRangesAndPathsMix)
{
    const auto ports = ParsePortList(QStringLiteral("1-4,/dev/pts/9"));
    ASSERT_TRUE(ports.has_value());
    // The range 1-4 yields the two mapped ports, and the path is taken as it stands without a map
    // entry, in the order of the list.
    ASSERT_EQ(ports->size(), 3U) << "COM2 and COM4 name nothing and are left out";
    EXPECT_EQ((*ports)[0].given, QStringLiteral("COM1"));
    EXPECT_EQ((*ports)[0].devicePath, QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ((*ports)[1].devicePath, QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ((*ports)[2].devicePath, QStringLiteral("/dev/pts/9"));
}

TEST_F(PortList, MalformedListsAreRefused)
{
    // In turn: an empty list, an empty item, a descending range, a number below COM1, a range with
    // no end, a word that is no path, a range with two dashes and one with no start.
    for (const char* text : {"", "1,,3", "4-2", "0", "1-", "a", "1-2-3", "-3"})
        EXPECT_FALSE(ParsePortList(QString::fromLatin1(text)).has_value()) << text;
    // A valid number is still accepted under the same setup, so the refusals above come from the
    // text itself.
    EXPECT_TRUE(ParsePortList(QStringLiteral("3")).has_value());
}

} // namespace
