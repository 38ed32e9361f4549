/*
 * Checks how a set of wanted register blocks is turned into read requests, and how the words of a
 * reply are handed back to the blocks. Requests reduces the plan from PlanReads to address and
 * count, so that expected plans can be written as plain tables.
 */
#include "unit/ReadPlan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct Request {
    std::uint16_t address;
    std::uint16_t count;
    friend bool operator==(const Request&, const Request&) = default;
};

void PrintTo(const Request& r, std::ostream* os)
{
    *os << std::hex << "0x" << r.address << " x" << std::dec << r.count;
}

std::vector<Request> Requests(const std::vector<Block>& blocks)
{
    std::vector<Request> requests;
    for (const PlannedRead& read : PlanReads(blocks))
        requests.push_back({read.address, read.count});
    return requests;
}

// Taken from kRegisterMap itself, so a block added there changes the plan expected below.
std::vector<Block> Everything()
{
    std::vector<Block> all;
    all.reserve(kRegisterMap.size());
    for (const RegisterBlock& info : kRegisterMap)
        all.push_back(info.block);
    return all;
}

TEST(ReadPlan, EverythingInTenRequestsSinceGapsCannotBeRead)
{
    // Only blocks that touch are joined: 0x0008 and 0x0009 make one read of two, while 0x0028 plus
    // 8 ends at 0x002F, short of 0x003C, so those stay apart. The last block has two words for
    // each of eight channels.
    EXPECT_EQ(Requests(Everything()), (std::vector<Request> {
                                          {0x0001, 1},  // station
                                          {0x0003, 1},  // baud
                                          {0x0008, 2},  // stop bits and parity together
                                          {0x0020, 2},  // module temperature and hardware ID together
                                          {0x0028, 8},  // temperatures
                                          {0x003C, 8},  // fine temperatures
                                          {0x0050, 8},  // resistances
                                          {0x01F4, 8},  // offsets
                                          {0x0258, 8},  // B values
                                          {0x0320, 16}, // 32-bit resistances
                                      }));
}

TEST(ReadPlan, OnlyWhatIsAskedForInRegisterOrderOnce)
{
    // Asked for in reverse, yet read in register order as one request.
    EXPECT_EQ(Requests({Block::ParityCode, Block::StopBitsCode}), (std::vector<Request> {{0x0008, 2}}));
    // Without its neighbour at 0x0020 the read starts at 0x0021 and covers one word.
    EXPECT_EQ(Requests({Block::HardwareId}), (std::vector<Request> {{0x0021, 1}}));
    EXPECT_EQ(Requests({Block::BValues, Block::Temperatures, Block::Temperatures}),
              (std::vector<Request> {{0x0028, 8}, {0x0258, 8}}));
    EXPECT_TRUE(Requests({}).empty());
}

TEST(ReadPlan, ReplyWordsGoToTheirBlocks)
{
    const auto plan = PlanReads(std::vector<Block> {Block::ModuleTemperature, Block::HardwareId});
    ASSERT_EQ(plan.size(), 1U);
    EXPECT_EQ(plan[0].What(), QStringLiteral("read module-temperature, hardware-id"));
    BlockWords words;
    // Words are dealt out by position: the first belongs to 0x0020, the second to 0x0021.
    plan[0].Distribute(std::vector<std::uint16_t> {253, 4711}, words);
    EXPECT_EQ(words.at(Block::ModuleTemperature), std::vector<std::uint16_t> {253});
    EXPECT_EQ(words.at(Block::HardwareId), std::vector<std::uint16_t> {4711});
}

} // namespace
