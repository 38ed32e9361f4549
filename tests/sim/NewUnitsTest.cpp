/*
 * Drives NewUnits and a TransmitterBus together through a commissioning run, where units show up
 * one after another at station 1. Each Ask passes a request and a made-up time through both and
 * gathers the log lines, so no test has to wait for real. Start must come before the first Ask,
 * which uses the plan's units.
 */
#include "NewUnits.h"

#include "sim/SimHarness.h"

#include <gtest/gtest.h>

namespace {

constexpr LineMode k9600 {9600, 8, 'N', 1};

// A commissioning bench on a bus, driven request by request at times the
// test names, as the simulator's loop drives it.
class Bench : public ::testing::Test {
protected:
    // With unplug at 0 no unit is pulled out; otherwise it is the number of the unit, counted from
    // 1, that goes after its ID was read.
    void Start(int count, int unplug = 0)
    {
        NewUnitPlan plan;
        plan.count = count;
        plan.firstId = 5001;
        plan.plugDelay = 200ms;
        plan.unplug = unplug;
        m_units.emplace(plan);
    }

    // The reply body, or "silent"; what the bench logged goes to m_log.
    std::string Ask(std::chrono::milliseconds at, std::string_view hex)
    {
        const ByteFrame request = Request(hex);
        // Comes before the bus takes the request, so a unit that is due at this very time can
        // already answer it.
        if (std::string line = m_units->BeforeRequest(m_bus, at); !line.empty())
            m_log.push_back(line);
        const BusOutcome outcome = m_bus.Take(request, k9600, at);
        // Comes after the reply was made, so a unit can still answer the request that moves it or
        // gets it pulled out.
        if (std::string line = m_units->AfterRequest(m_bus, request, outcome.reply.has_value(), at); !line.empty())
            m_log.push_back(line);
        return outcome.reply ? ReplyBody(*outcome.reply) : "silent";
    }

    TransmitterBus m_bus {{}};
    std::optional<NewUnits> m_units;
    std::vector<std::string> m_log;
};

// IDs 5001 and 5002 read as 13 89 and 13 8A.
TEST_F(Bench, OneUnitAtATheFactoryStationTheNextAfterThePlugDelay)
{
    Start(2);
    EXPECT_EQ(Ask(0ms, "01 03 00 21 00 01"), "01 03 02 13 89");
    // Writes 0A, station 10, to register 1. The plug delay counts from this move at 10 ms, so the
    // next unit is due at 10 + 200 = 210 ms: silent at 209, there at 210.
    EXPECT_EQ(Ask(10ms, "01 06 00 01 00 0A"), "01 06 00 01 00 0A") << "answered from the old station";
    EXPECT_EQ(Ask(100ms, "01 03 00 21 00 01"), "silent") << "the next is not plugged in yet";
    EXPECT_EQ(Ask(209ms, "01 03 00 21 00 01"), "silent");
    EXPECT_EQ(Ask(210ms, "01 03 00 21 00 01"), "01 03 02 13 8A");
    EXPECT_EQ(Ask(220ms, "0A 03 00 21 00 01"), "0A 03 02 13 89") << "the first stays on the bus";
    EXPECT_EQ(Ask(230ms, "01 06 00 01 00 0B"), "01 06 00 01 00 0B");
    // Long past another 200 ms, but both units of the plan have been used and moved to 10 and 11,
    // so nobody is left at station 1.
    EXPECT_EQ(Ask(1000ms, "01 03 00 21 00 01"), "silent") << "the bench is empty";
    EXPECT_EQ(m_units->Plugged(), 2);
    EXPECT_EQ(m_log, (std::vector<std::string> {
                         "new unit 1 (ID 5001) plugged in at station 1",
                         "new unit 1 (ID 5001) moved to station 10",
                         "new unit 2 (ID 5002) plugged in at station 1",
                         "new unit 2 (ID 5002) moved to station 11",
                     }));
}

TEST_F(Bench, TheUnitToUnplugGoesOnceItHasAnsweredItsId)
{
    Start(2, 1);
    EXPECT_EQ(Ask(0ms, "01 03 00 01 00 01"), "01 03 02 00 01") << "another read keeps it plugged in";
    // Two registers from 20 take in 21, the ID. The unit answers, then goes at 5 ms, which makes
    // the next one due at 205 ms.
    EXPECT_EQ(Ask(5ms, "01 03 00 20 00 02"), "01 03 04 00 FD 13 89") << "a read that takes in the ID";
    EXPECT_EQ(Ask(10ms, "01 03 00 21 00 01"), "silent");
    EXPECT_EQ(Ask(205ms, "01 03 00 21 00 01"), "01 03 02 13 8A") << "the next, the plug delay after";
    EXPECT_EQ(m_log, (std::vector<std::string> {
                         "new unit 1 (ID 5001) plugged in at station 1",
                         "new unit 1 (ID 5001) pulled out (--unplug)",
                         "new unit 2 (ID 5002) plugged in at station 1",
                     }));
}

} // namespace
