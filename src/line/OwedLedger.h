#pragma once

#include "protocol/ReplyAssembler.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The answers a line still owes, kept on disk beside the line's name, so that
// the next master to open the line (another tk47m, the window, the service)
// knows that a slow unit's answer may still be on its way, and brings the
// line back in step before it trusts an answer. A line that owes nothing has
// no file: a master that follows a clean one reads nothing and sends nothing
// more.
//
// The file lives in the user's runtime folder ($XDG_RUNTIME_DIR/tk47m, else a
// folder of the user's own under /tmp; $TK47_LINE_STATE names another). It
// records the device behind the name: what a new device under the same name
// (an adapter plugged again, a new pseudo-terminal) may owe is nothing of
// the old one's. Keeping it is best effort: a folder or file that cannot be
// used only means the next process does not know.
class OwedLedger {
public:
    using WallClock = std::function<std::int64_t()>; // milliseconds since the epoch

    // `line`: the device path or the gateway's address as the master opened it.
    explicit OwedLedger(const QString& line, const QString& folder = DefaultFolder(), WallClock wall = {});

    // What the line owes, on the caller's time scale where `now` is the present.
    std::vector<OwedAnswer> Load(ArrivalTime now) const;
    // Keeps what is owed; with nothing owed the file goes.
    void Store(const std::vector<OwedAnswer>& owed, ArrivalTime now) const;

    const QString& Path() const { return m_path; }
    // Whether a line needs one: a serial device or an RTU-over-TCP gateway;
    // not a Modbus TCP gateway, whose transaction numbers tell a late answer
    // from the next one on a connection that ends with the process.
    static bool KeptFor(const QString& line);
    // Empty when no folder of the user's own can be had.
    static QString DefaultFolder();

private:
    QString DeviceIdentity() const;

    QString m_line;
    QString m_path;
    WallClock m_wall;
};
