#pragma once

#include "protocol/ByteFrame.h"
#include "protocol/ReplyAssembler.h"

// What a master lets be seen of its exchanges: each request as it goes out
// and every step its reply assembler takes, with the master's own times.
// Figures are kept from it without the master knowing of them.
class ExchangeObserver {
public:
    virtual ~ExchangeObserver() = default;
    // `request` was handed to the line at `written`; `leftovers` is the step
    // beginning it gave: frames that came before it, none of them its answer.
    virtual void Began(const ByteFrame& request, ArrivalTime written, const AssemblyStep& leftovers) = 0;
    // The assembler took `step` at `at`, whether or not it settled anything.
    virtual void Stepped(const AssemblyStep& step, ArrivalTime at) = 0;
};
