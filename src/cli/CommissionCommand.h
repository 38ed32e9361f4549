#pragma once

#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "unit/Commissioning.h"

// tk47m commission: Commission on the session, each unit a line (or a JSON
// object) on stdout and a row in the log, the prompts and the stations
// passed over on stderr; Ctrl+C ends it while it waits for a unit.
struct CommissionCommandOptions {
    CommissionOptions run;
    QString logFile; // empty: no log
};

// The command's options as typed, checked into CommissionCommandOptions.
struct CommissionArguments {
    int from = 1;
    int first = 10;
    int count = 0;
    std::optional<QString> log;
    std::optional<std::int32_t> baud;
};
Result<CommissionCommandOptions> PrepareCommission(const CommissionArguments& typed, const QString& port);

ExitCode RunCommission(Session& session, Output& output, const CommissionCommandOptions& options, StopWait& wait);

// The waits on the wall clock, ended by Ctrl+C.
class InterruptWait final : public StopWait {
public:
    explicit InterruptWait(const Interrupt& interrupt)
        : m_interrupt(interrupt)
    {
    }
    bool Until(TimePoint deadline) override { return m_interrupt.WaitUntil(deadline); }
    bool Stopped() const override { return m_interrupt.Requested(); }

private:
    const Interrupt& m_interrupt;
};
