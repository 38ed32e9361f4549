/*
 * Turns blocks into planned reads, sends them in turn and spreads each reply's words over the
 * result, keeping what was gathered before a failure.
 */
#include "unit/BlockReader.h"

BlockReading ReadBlocks(UnitLink& unit, std::span<const Block> blocks)
{
    BlockReading reading;
    for (const PlannedRead& read : PlanReads(blocks)) {
        const auto words = unit.Read(read.address, read.count, read.What());
        if (!words) {
            reading.failures.push_back(words.Error());
            if (words.Error().code != ExitCode::Exception)
                break;
            continue;
        }
        read.Distribute(*words, reading.words);
    }
    return reading;
}
