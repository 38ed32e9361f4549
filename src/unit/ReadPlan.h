#pragma once

#include "device/Registers.h"

#include <QString>

#include <cstdint>
#include <map>
#include <span>
#include <vector>

// Register words read from a unit, by block.
using BlockWords = std::map<Block, std::vector<std::uint16_t>>;

// One read request that fetches one or more whole blocks.
struct PlannedRead {
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    std::vector<Block> blocks; // in register order

    // "read stopbits, parity": names the request in messages.
    QString What() const;
    // The words of a reply to it, handed out to its blocks.
    void Distribute(std::span<const std::uint16_t> words, BlockWords& into) const;
};

// The fewest requests that read the given blocks: blocks that follow one
// another without a gap share a request, as far as one read may reach
// (125 registers). Requests come in register order; duplicates count once.
std::vector<PlannedRead> PlanReads(std::span<const Block> blocks);
