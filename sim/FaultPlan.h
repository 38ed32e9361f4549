#pragma once

#include "protocol/ByteFrame.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Ways of misbehaving on the line, chosen on the command line.
struct FaultPlan {
    bool noReply = false;                 // act on requests, send nothing
    bool badCrc = false;                  // spoil the reply's CRC
    std::uint8_t exception = 0;           // exception code sent in place of the reply; 0: none
    std::size_t garbage = 0;              // junk bytes sent just before the reply
    std::chrono::milliseconds burstGap {0}; // split the reply in two, this far apart
    std::chrono::milliseconds delay {0};  // wait before answering
    std::size_t flood = 0;                // junk bytes instead of the first reply
    std::size_t exitAfter = 0;            // leave after this many requests; 0: never
    std::size_t trailing = 0;             // junk bytes sent just after the reply, in the same write
    std::chrono::milliseconds delayStep {0}; // each reply waits this much longer than the one before

    bool operator==(const FaultPlan&) const = default;
};

// One write to the line, made after a pause.
struct Burst {
    std::chrono::milliseconds pauseBefore {0};
    ByteFrame bytes;
};

// What goes on the line for the reply to the n-th request acted on (n from 1).
std::vector<Burst> PlanBursts(const FaultPlan& plan, const ByteFrame& reply, std::size_t requestNumber);

// Repeatable junk: the same count gives the same bytes on every run.
ByteFrame JunkBytes(std::size_t count);
// The junk after a reply: repeatable too, and other than JunkBytes'.
ByteFrame TrailingJunk(std::size_t count);
