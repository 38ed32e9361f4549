#pragma once

#include "device/ChannelWords.h"
#include "device/Registers.h"
#include "line/Failure.h"
#include "unit/Session.h"

#include <cstdint>
#include <vector>

// What a write did: the block's words before it and after it (read back,
// or as written when not verified).
struct WriteReport {
    Block block = Block::Offsets;
    std::vector<std::uint16_t> before;
    std::vector<std::uint16_t> after;
    std::vector<int> channels; // the channels written (1 to 8); empty for a setting
    bool verified = false;
    // A write's answer was lost or spoilt, and reading back showed it took.
    bool readBack = false;
};

// Every write first reads what it is about to change: that shows the old
// value, proves the unit answers before anything is written, and teaches
// the master whether the line echoes, which a write's reply alone cannot.

// Offsets or B values of some channels: one request per run of adjacent
// channels (0x06 for one, 0x10 for several), then one read of the block to
// compare every written word. A run whose answer is lost is read back
// before the next goes out, and sent again only if it did not take, as
// often as the master's retries allow (the steps are VerifiedWrite's).
Result<WriteReport> WriteChannels(Session& session, Block block, const ChannelWords& words, bool verify);

// Station, baud, parity or stop-bit code. The unit answers under its old
// settings and then moves; the session follows it to the new station or
// line mode and reads the register back there. If it is not there but still
// answers where it was, the write did not take (NotVerified). A mode the PC
// side cannot be set to is refused before anything is sent, unless
// verify is off.
Result<WriteReport> WriteSetting(Session& session, Block block, std::uint16_t code, bool verify);

// The line mode a unit listens at once `code` is written to a line block
// (baud, parity or stop bits): `line` with that one setting changed; `line`
// as it is for another block or a code outside the lists.
LineSettings LineAfterWrite(Block block, std::uint16_t code, LineSettings line);
