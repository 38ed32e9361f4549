#pragma once

#include "protocol/ByteFrame.h"
#include "protocol/ReplyAssembler.h"

#include <optional>

// What a master sends before a request whose answer could be taken for one
// still owed on the line (a slow unit's late answer to a request of the same
// shape): a read of the same unit's temperatures whose answer has a length
// that no owed answer has. Once it is answered, the unit, which answers in
// order, owes nothing older, and the request can go out.
struct StepNeed {
    bool needed = false;
    // The read to send first; nullopt when needed but every length is owed,
    // and the request can only be settled unanswered.
    std::optional<ByteFrame> read;
};

StepNeed InStepRead(const ReplyAssembler& assembler, const ByteFrame& request, ArrivalTime now);
