/*
 * Turns a set of wanted blocks into read requests and cuts each reply up again by block. PlanReads
 * walks the register map and merges neighbours; Distribute later finds a block's words by its
 * distance from the request's address, so the blocks of a request must lie within its range.
 */
#include "unit/ReadPlan.h"

#include <QStringList>

#include <algorithm>

namespace {

// The most registers a single 0x03 request may ask for.
constexpr std::uint16_t kMostRegistersPerRead = 125;

} // namespace

QString PlannedRead::What() const
{
    QStringList names;
    for (const Block block : blocks)
        names << QString::fromLatin1(BlockInfo(block).name);
    return QStringLiteral("read ") + names.join(QStringLiteral(", "));
}

void PlannedRead::Distribute(std::span<const std::uint16_t> words, BlockWords& into) const
{
    for (const Block block : blocks) {
        const RegisterBlock& info = BlockInfo(block);
        const std::size_t first = info.address - address;
        // A reply too short for a block leaves that block out of `into`; blocks that fit still get
        // their words.
        if (first + info.RegisterCount() > words.size())
            continue;
        const auto part = words.subspan(first, info.RegisterCount());
        into[block] = std::vector<std::uint16_t>(part.begin(), part.end());
    }
}

std::vector<PlannedRead> PlanReads(std::span<const Block> blocks)
{
    // The map is in register order; walking it keeps the requests so.
    std::vector<PlannedRead> plan;
    for (const RegisterBlock& info : kRegisterMap) {
        if (std::find(blocks.begin(), blocks.end(), info.block) == blocks.end())
            continue;
        if (!plan.empty()) {
            PlannedRead& last = plan.back();
            const bool adjacent = last.address + last.count == info.address;
            // A request at 10 with 8 registers takes in a block at 18. With 120 registers so far,
            // 8 more would make 128, so a new request starts.
            if (adjacent && last.count + info.RegisterCount() <= kMostRegistersPerRead) {
                last.count = static_cast<std::uint16_t>(last.count + info.RegisterCount());
                last.blocks.push_back(info.block);
                continue;
            }
        }
        plan.push_back({info.address, info.RegisterCount(), {info.block}});
    }
    return plan;
}
