#include "line/FakeLine.h"
#include "FakeUnit.h"

#include "protocol/FrameCodec.h"
#include "unit/Commissioning.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kIdRegister = 0x0021;
const LineSettings k9600 {};
const LineSettings k19200 {19200, Parity::None, StopBits::One};

// A bus on the scripted line: units already addressed, and a bench of new
// ones at the factory station that the technician plugs in one at a time,
// whenever the run waits and nobody is at the factory station.
class Bus {
public:
    struct Unit {
        FakeUnit fake;
        int pullOutAfter = 0; // pulled out once it has answered this many requests (0: never)
        bool plugged = false;
        Unit* replacedBy = nullptr; // plugged in the moment this one is pulled out
    };

    explicit Bus(FakeLine& line)
    {
        line.SetResponder([this](const ByteFrame& request, const LineSettings& mode) { return Answer(request, mode); });
    }

    // A unit already on the bus.
    void Existing(std::uint8_t station, std::uint16_t id, LineSettings mode = {})
    {
        Unit& unit = Add(station, id, mode);
        unit.plugged = true;
    }
    // A new unit on the bench, at the factory station 1.
    Unit& New(std::uint16_t id) { return Add(1, id, {}); }

    // The technician: plugs the next bench unit in if the factory station is free.
    // False when there is none left to plug in and nobody is waiting there.
    bool Technician()
    {
        for (const Unit& unit : m_units) {
            if (unit.plugged && unit.fake.station == 1)
                return true;
        }
        for (Unit& unit : m_units) {
            if (!unit.plugged && unit.fake.requests == 0) {
                unit.plugged = true;
                return true;
            }
        }
        return false;
    }

    void PullOut(Unit& unit)
    {
        unit.plugged = false;
        if (unit.replacedBy != nullptr)
            unit.replacedBy->plugged = true;
    }

    Unit* WithId(std::uint16_t id)
    {
        for (Unit& unit : m_units) {
            if (unit.fake.registers.at(kIdRegister) == id)
                return &unit;
        }
        return nullptr;
    }

    const Unit* WithId(std::uint16_t id) const
    {
        for (const Unit& unit : m_units) {
            if (unit.fake.registers.at(kIdRegister) == id)
                return &unit;
        }
        return nullptr;
    }

    // The bus behind a gateway, which answers exception 0B (target device
    // failed to respond) for a station no unit answers at.
    bool gateway = false;

private:
    Unit& Add(std::uint8_t station, std::uint16_t id, LineSettings mode)
    {
        Unit& unit = m_units.emplace_back();
        unit.fake.station = station;
        unit.fake.mode = mode;
        unit.fake.registers[kIdRegister] = id;
        m_responders.push_back(unit.fake.Responder());
        return unit;
    }

    std::vector<Arrival> Answer(const ByteFrame& request, const LineSettings& mode)
    {
        std::vector<Arrival> arrivals;
        auto responder = m_responders.begin();
        for (Unit& unit : m_units) {
            if (unit.plugged) {
                for (Arrival& arrival : (*responder)(request, mode))
                    arrivals.push_back(std::move(arrival));
                if (unit.pullOutAfter > 0 && unit.fake.requests >= unit.pullOutAfter)
                    PullOut(unit);
            }
            ++responder;
        }
        if (gateway && arrivals.empty())
            arrivals.push_back({5ms, WithCrc16({request[0], static_cast<std::uint8_t>(request[1] | 0x80), 0x0B})});
        return arrivals;
    }

    std::list<Unit> m_units; // a FakeUnit's responder holds on to it
    std::list<FakeLine::Responder> m_responders;
};

// The waits: the scripted clock jumps to each deadline, the technician
// acts, and the run is stopped (Ctrl+C) once the bench is empty.
class BenchWait final : public StopWait {
public:
    BenchWait(FakeClock& clock, Bus& bus)
        : m_clock(clock)
        , m_bus(bus)
    {
    }
    bool Until(TimePoint deadline) override
    {
        ++waits;
        m_clock.Set(std::max(m_clock.Now(), deadline));
        if (beforeTechnician)
            beforeTechnician();
        return !stopped && m_bus.Technician();
    }
    bool Stopped() const override { return stopped; }
    int waits = 0;
    bool stopped = false; // Ctrl+C
    std::function<void()> beforeTechnician;

private:
    FakeClock& m_clock;
    Bus& m_bus;
};

// Every event as a line, in order.
class Recorder final : public CommissionReport {
public:
    void Waiting(std::uint8_t station, const LineSettings& line) override
    {
        events.push_back("waiting at " + std::to_string(station) + ", " + line.Text().toStdString());
    }
    void Taken(std::uint8_t station, const QString& what) override
    {
        events.push_back("taken " + std::to_string(station) + ": " + what.toStdString());
    }
    std::optional<Failure> Done(const Commissioned& unit) override
    {
        std::string line = "unit " + std::to_string(unit.unit) + ": " + std::to_string(unit.hardwareId) + " -> "
            + std::to_string(unit.station);
        if (unit.baud)
            line += " at " + std::to_string(*unit.baud);
        events.push_back(line);
        if (onDone)
            onDone();
        return logFailure;
    }
    void Failed(const Failure& failure) override { events.push_back("failed: " + failure.message.toStdString()); }

    std::vector<std::string> events;
    std::optional<Failure> logFailure;
    std::function<void()> onDone;
};

class Commissioning : public ::testing::Test {
protected:
    Commissioning()
    {
        EXPECT_FALSE(m_session.Open().has_value());
    }

    static LinkOptions Options()
    {
        LinkOptions options;
        options.master.timeout = 50ms;
        options.master.retries = 0; // one frame per look, so that the sent list reads plainly
        options.master.echo = EchoMode::Off;
        return options;
    }

    CommissionSummary Run(CommissionOptions options = {})
    {
        m_bus.Technician(); // the first unit is plugged in before the run starts
        return Commission(m_session, m_clock, m_wait, m_report, options);
    }

    // The frames sent without CRC, each with the rate it went out at.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const auto& written : m_line.Writes()) {
            const ByteFrame body(written.frame.begin(), written.frame.end() - 2);
            sent.push_back(Hex(body) + " @" + std::to_string(written.mode.baud));
        }
        return sent;
    }

    std::vector<std::string> Writes() const
    {
        std::vector<std::string> writes;
        for (const std::string& frame : Sent()) {
            if (frame.substr(3, 2) == "06" || frame.substr(3, 2) == "10")
                writes.push_back(frame);
        }
        return writes;
    }

    FakeClock m_clock;
    FakeLine m_line {m_clock};
    Bus m_bus {m_line};
    BenchWait m_wait {m_clock, m_bus};
    Recorder m_report;
    Session m_session {m_line, m_clock, PortName {QStringLiteral("/dev/fake"), QStringLiteral("/dev/fake")}, Options()};
};

// ---- Which station comes next -------------------------------------------

struct NextCase {
    const char* name;
    int after;
    std::uint8_t factory;
    std::optional<std::uint8_t> next;
};

void PrintTo(const NextCase& c, std::ostream* os)
{
    *os << c.name;
}

class NextStations : public ::testing::TestWithParam<NextCase> {};

TEST_P(NextStations, CountUpPastTheFactoryStationAndStopAt247)
{
    EXPECT_EQ(NextStation(GetParam().after, GetParam().factory), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Commissioning, NextStations, ::testing::Values(
    NextCase {"TheOneAfter", 9, 1, 10},
    NextCase {"FromTheStart", 0, 5, 1},
    NextCase {"FactoryStationPassedOver", 1, 2, 3},
    NextCase {"FactoryStationIsTheFirst", 0, 1, 2},
    NextCase {"TheLast", 246, 1, 247},
    NextCase {"NoneAfterTheLast", 247, 1, std::nullopt},
    NextCase {"TheLastIsTheFactoryStation", 246, 247, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Refusing a station something answers at ------------------------------

struct Occupied {
    std::uint8_t station;
    LineSettings mode;
};

struct ChoiceCase {
    const char* name;
    std::vector<Occupied> existing;
    std::uint8_t first;
    std::optional<std::uint16_t> baudCode;
    std::optional<int> given;            // the station the new unit gets; nullopt: none
    std::vector<int> passedOver;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class StationChoice : public Commissioning, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(StationChoice, NeverWritesAStationAnythingAnswersAt)
{
    const ChoiceCase& c = GetParam();
    std::uint16_t id = 4000;
    for (const Occupied& unit : c.existing)
        m_bus.Existing(unit.station, ++id, unit.mode);
    m_bus.New(5001);
    const CommissionSummary summary = Run({1, c.first, 1, c.baudCode});

    std::vector<int> passedOver;
    for (const std::string& event : m_report.events) {
        if (event.rfind("taken ", 0) == 0)
            passedOver.push_back(std::stoi(event.substr(6)));
    }
    EXPECT_EQ(passedOver, c.passedOver);
    if (c.given) {
        ASSERT_EQ(summary.addressed, 1) << ::testing::PrintToString(m_report.events);
        EXPECT_EQ(m_bus.WithId(5001)->fake.station, *c.given);
        EXPECT_EQ(Writes().front().substr(0, 17), "01 06 00 01 00 " + Hex({static_cast<std::uint8_t>(*c.given)}));
    } else {
        EXPECT_EQ(summary.addressed, 0);
        ASSERT_TRUE(summary.failure);
        EXPECT_EQ(summary.failure->code, ExitCode::Usage);
        EXPECT_EQ(Writes(), std::vector<std::string> {}) << "nothing written";
    }
    id = 4000;
    for (const Occupied& unit : c.existing)
        EXPECT_EQ(m_bus.WithId(++id)->fake.station, unit.station) << "the units on the bus are left alone";
}

INSTANTIATE_TEST_SUITE_P(Commissioning, StationChoice, ::testing::Values(
    ChoiceCase {"FreeFirstStation", {}, 10, std::nullopt, 10, {}},
    ChoiceCase {"TakenFirstGoesToTheNext", {{10, k9600}}, 10, std::nullopt, 11, {10}},
    ChoiceCase {"ARunOfTakenStations", {{10, k9600}, {11, k9600}, {12, k9600}}, 10, std::nullopt, 13, {10, 11, 12}},
    ChoiceCase {"TakenAboveIsNoConcern", {{11, k9600}}, 10, std::nullopt, 10, {}},
    ChoiceCase {"FactoryStationNeverGiven", {{246, k9600}}, 246, std::nullopt, 247, {246}},
    ChoiceCase {"TakenAtTheRateTheUnitsAreSetTo", {{10, k19200}}, 10, std::uint16_t {6}, 11, {10}},
    ChoiceCase {"AUnitAtAnotherRateIsNotHeardWithoutBaud", {{10, k19200}}, 10, std::nullopt, 10, {}},
    ChoiceCase {"NoStationLeft", {{247, k9600}}, 247, std::nullopt, std::nullopt, {247}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The order of the frames: station first, then the rate ----------------

struct OrderCase {
    const char* name;
    std::optional<std::uint16_t> baudCode;
    std::vector<std::string> sent;
    std::optional<int> baud;
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteOrder : public Commissioning, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(WriteOrder, StationThenRateEachFollowedThenTheUnitReadAtItsNewPlace)
{
    m_bus.New(5001);
    const CommissionSummary summary = Run({1, 10, 1, GetParam().baudCode});
    ASSERT_EQ(summary.addressed, 1) << ::testing::PrintToString(m_report.events);
    EXPECT_FALSE(summary.failure);
    EXPECT_EQ(Sent(), GetParam().sent);
    const std::string rate = GetParam().baud ? " at " + std::to_string(*GetParam().baud) : "";
    EXPECT_EQ(m_report.events, std::vector<std::string> {"unit 1: 5001 -> 10" + rate});
    EXPECT_EQ(m_line.Mode(), k9600) << "back at the factory rate for the next unit";
}

INSTANTIATE_TEST_SUITE_P(Commissioning, WriteOrder, ::testing::Values(
    OrderCase {"StationAlone", std::nullopt, {
        "01 03 00 21 00 01 @9600",  // a unit at the factory station: its ID
        "0A 03 00 21 00 01 @9600",  // station 10 is silent
        "01 03 00 21 00 01 @9600",  // still the same unit
        "01 03 00 01 00 01 @9600",  // the station it holds
        "01 06 00 01 00 0A @9600",  // station 10
        "0A 03 00 28 00 03 @9600",  // its silence owed an answer shaped as the next read's: the line in step first
        "0A 03 00 01 00 01 @9600",  // read back where it went
        "0A 03 00 21 00 01 @9600",  // the same ID at its new station
    }, std::nullopt},
    OrderCase {"StationThenRate", std::uint16_t {6}, {
        "01 03 00 21 00 01 @9600",
        "0A 03 00 21 00 01 @9600",  // silent at the factory rate
        "0A 03 00 21 00 01 @19200", // and at the rate the units get
        "01 03 00 21 00 01 @9600",
        "01 03 00 01 00 01 @9600",
        "01 06 00 01 00 0A @9600",  // the station first, at the rate the unit is at
        "0A 03 00 01 00 01 @9600",
        "0A 03 00 03 00 01 @9600",  // the rate it holds
        "0A 06 00 03 00 06 @9600",  // 19200
        "0A 03 00 03 00 01 @19200", // followed there
        "0A 03 00 21 00 01 @19200", // the same ID at its new station and rate
    }, 19200}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A run of several units, and what goes wrong on the bench -------------

TEST_F(Commissioning, EachUnitGetsTheNextStationUntilCount)
{
    for (std::uint16_t id : {5001, 5002, 5003})
        m_bus.New(id);
    const CommissionSummary summary = Run({1, 10, 2, std::nullopt});
    EXPECT_EQ(summary.addressed, 2);
    EXPECT_EQ(m_report.events,
              (std::vector<std::string> {"unit 1: 5001 -> 10", "waiting at 1, 9600 8N1", "unit 2: 5002 -> 11"}));
    EXPECT_EQ(m_bus.WithId(5003)->fake.requests, 0) << "the third waits untouched";
}

TEST_F(Commissioning, WaitingUntilStoppedIsACleanEnd)
{
    m_bus.New(5001);
    const CommissionSummary summary = Run({1, 10, 0, std::nullopt});
    EXPECT_EQ(summary.addressed, 1);
    EXPECT_FALSE(summary.failure);
    EXPECT_EQ(m_report.events, (std::vector<std::string> {"unit 1: 5001 -> 10", "waiting at 1, 9600 8N1"}))
        << "the prompt comes once, when nobody answers";
    EXPECT_EQ(m_wait.waits, 1);
}

TEST_F(Commissioning, StoppedWhileAUnitIsAddressedEndsOnceItIsDone)
{
    for (std::uint16_t id : {5001, 5002})
        m_bus.New(id);
    // Ctrl+C while the first is written, and the next is plugged in before the run waits.
    m_report.onDone = [this] {
        m_wait.stopped = true;
        m_bus.WithId(5002)->plugged = true;
    };
    const CommissionSummary summary = Run({1, 10, 0, std::nullopt});
    EXPECT_EQ(summary.addressed, 1);
    EXPECT_FALSE(summary.failure);
    EXPECT_EQ(m_report.events, std::vector<std::string> {"unit 1: 5001 -> 10"});
}

TEST_F(Commissioning, LooksComeAtThePollIntervalWhileWaiting)
{
    // Nothing on the bench until the third look.
    int looks = 0;
    class LateWait final : public StopWait {
    public:
        LateWait(FakeClock& clock, Bus& bus, int& looks) : m_clock(clock), m_bus(bus), m_looks(looks) {}
        bool Until(TimePoint deadline) override
        {
            m_clock.Set(std::max(m_clock.Now(), deadline));
            if (++m_looks == 2)
                m_bus.New(5001), m_bus.Technician();
            return m_looks < 4;
        }
        bool Stopped() const override { return false; }

    private:
        FakeClock& m_clock;
        Bus& m_bus;
        int& m_looks;
    } wait(m_clock, m_bus, looks);
    const CommissionSummary summary = Commission(m_session, m_clock, wait, m_report, {1, 10, 1, std::nullopt, 300ms});
    EXPECT_EQ(summary.addressed, 1);
    ASSERT_GE(m_line.Writes().size(), 3U);
    EXPECT_EQ(m_line.Writes()[1].at - m_line.Writes()[0].at, 300ms);
    EXPECT_EQ(m_line.Writes()[2].at - m_line.Writes()[1].at, 300ms);
}

// Units that go wrong on the bench, each followed by a good one (5002).
struct BenchCase {
    const char* name;
    std::function<void(Bus&, BenchWait&)> setUp; // the first unit, 5001, and what the technician does
    std::vector<std::string> events;
    std::vector<std::string> writes;
    ExitCode code;
};

void PrintTo(const BenchCase& c, std::ostream* os)
{
    *os << c.name;
}

class BenchTrouble : public Commissioning, public ::testing::WithParamInterface<BenchCase> {};

TEST_P(BenchTrouble, IsReportedAndTheNextUnitGetsAStationNoOtherMayHold)
{
    GetParam().setUp(m_bus, m_wait);
    const CommissionSummary summary = Run({1, 10, 1, std::nullopt});
    EXPECT_EQ(m_report.events, GetParam().events);
    EXPECT_EQ(Writes(), GetParam().writes);
    EXPECT_EQ(summary.addressed, 1);
    ASSERT_TRUE(summary.failure);
    EXPECT_EQ(summary.failure->code, GetParam().code) << "the first failure's code";
}

INSTANTIATE_TEST_SUITE_P(Commissioning, BenchTrouble, ::testing::Values(
    BenchCase {"PulledOutBeforeTheWrite",
        [](Bus& bus, BenchWait&) {
            bus.New(5001).pullOutAfter = 1; // gone right after its ID was read
            bus.New(5002);
        },
        {"failed: /dev/fake station 1: read hardware-id again [01 03 00 21 00 01 D4 00]: no reply within 50 ms "
         "(1 attempt); nothing was written, station 10 stays free",
         "waiting at 1, 9600 8N1", "unit 1: 5002 -> 10"},
        {"01 06 00 01 00 0A @9600"}, ExitCode::NoReply},
    BenchCase {"PulledOutAfterTheStationWasWritten",
        [](Bus& bus, BenchWait&) {
            bus.New(5001).pullOutAfter = 4; // its ID, its ID again, the station it holds, the write
            bus.New(5002);
        },
        {"failed: /dev/fake station 10: read back station [0A 03 00 01 00 01 D4 B1]: no reply within 50 ms "
         "(1 attempt); station 10 is not given to another unit",
         "waiting at 1, 9600 8N1", "unit 1: 5002 -> 11"},
        {"01 06 00 01 00 0A @9600", "01 06 00 01 00 0B @9600"}, ExitCode::NoReply},
    BenchCase {"SwappedWhileTheBusWasSearched",
        [](Bus& bus, BenchWait&) {
            Bus::Unit& first = bus.New(5001);
            first.pullOutAfter = 1;
            first.replacedBy = &bus.New(5002); // plugged in at once, no wait in between
        },
        {"failed: /dev/fake station 1: read hardware-id again: hardware ID 5002, not 5001: another unit; nothing "
         "was written, station 10 stays free",
         "unit 1: 5002 -> 10"},
        {"01 06 00 01 00 0A @9600"}, ExitCode::NotVerified},
    BenchCase {"NotKeepingItsStationAndLeftPluggedIn",
        [](Bus& bus, BenchWait& wait) {
            bus.New(5001).fake.storesWrites = false;
            bus.New(5002);
            // Taken away only at the second look after it failed; pulled out
            // and the next plugged in during one wait: no silence, no prompt.
            wait.beforeTechnician = [&bus, &wait] {
                if (wait.waits == 2)
                    bus.PullOut(*bus.WithId(5001));
            };
        },
        {"failed: /dev/fake station 1: station 10 did not take: the unit still answers at station 1 at 9600 8N1 "
         "and reads back station 1 there (nothing answered at station 10 at 9600 8N1); station 10 is not given to "
         "another unit",
         "failed: /dev/fake station 1: the unit of ID 5001 is still there: take it away and connect the next",
         "unit 1: 5002 -> 11"},
        {"01 06 00 01 00 0A @9600", "01 06 00 01 00 0B @9600"}, ExitCode::NotVerified}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commissioning, ThroughAGatewayItsWordThatNobodyAnsweredIsSilence)
{
    // Its 0B at the factory station means: connect the next unit; at a
    // station to give, that the station is free.
    m_bus.gateway = true;
    m_bus.Existing(11, 4001);
    for (std::uint16_t id : {5001, 5002})
        m_bus.New(id);
    const CommissionSummary summary = Run({1, 10, 2, std::nullopt});
    EXPECT_EQ(m_report.events, (std::vector<std::string> {"unit 1: 5001 -> 10", "waiting at 1, 9600 8N1",
                                                          "taken 11: a unit of ID 4001 at 9600 8N1",
                                                          "unit 2: 5002 -> 12"}));
    EXPECT_EQ(summary.addressed, 2);
    EXPECT_FALSE(summary.failure);
}

TEST_F(Commissioning, AnExceptionAtTheFactoryStationEndsTheRunNamingIt)
{
    m_bus.New(5001).fake.registers.erase(kIdRegister); // refuses the read of its ID
    const CommissionSummary summary = Run({1, 10, 1, std::nullopt});
    EXPECT_EQ(summary.addressed, 0);
    ASSERT_TRUE(summary.failure);
    EXPECT_EQ(summary.failure->code, ExitCode::Exception);
    EXPECT_EQ(summary.failure->message.toStdString(),
              "/dev/fake station 1: read hardware-id: exception 02 (illegal data address)");
    EXPECT_EQ(Writes(), std::vector<std::string> {});
}

TEST_F(Commissioning, ARateThePcSideCannotTakeStopsBeforeAnythingIsSent)
{
    m_line.Refuse(k19200);
    m_bus.New(5001);
    const CommissionSummary summary = Run({1, 10, 1, std::uint16_t {6}});
    EXPECT_EQ(summary.failure->code, ExitCode::Usage);
    EXPECT_EQ(m_line.Writes().size(), 0U);
}

TEST_F(Commissioning, ALogThatCannotBeWrittenEndsTheRunAfterThatUnit)
{
    for (std::uint16_t id : {5001, 5002})
        m_bus.New(id);
    m_report.logFailure = Failure {ExitCode::OutputFailed, QStringLiteral("log: disk full")};
    const CommissionSummary summary = Run({1, 10, 0, std::nullopt});
    EXPECT_EQ(summary.addressed, 1);
    EXPECT_EQ(summary.failure->code, ExitCode::OutputFailed);
    EXPECT_EQ(m_bus.WithId(5002)->fake.requests, 0);
}

} // namespace
