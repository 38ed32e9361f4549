#pragma once

#include "line/Failure.h"
#include "unit/ReadPlan.h"
#include "unit/UnitLink.h"

#include <span>
#include <vector>

struct BlockReading {
    BlockWords words;
    // What kept blocks from being read, in request order. After an
    // exception the other requests still go out; after no reply they stop,
    // since a silent unit would only make each one wait out its time-out.
    std::vector<Failure> failures;

    bool Complete() const { return failures.empty(); }
};

BlockReading ReadBlocks(UnitLink& unit, std::span<const Block> blocks);
