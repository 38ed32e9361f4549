/*
 * Checks how PlanBursts turns a fault plan, a reply and the reply's number, counted from 1, into
 * the bursts to send, each with its bytes and the pause before it. Most tests plan from the one
 * fixed reply, glue the bursts together with Joined where their borders don't matter, and compare
 * slices with JunkBytes, TrailingJunk or the text from ReplyBody.
 */
#include "FaultPlan.h"

#include "sim/SimHarness.h"

#include <gtest/gtest.h>

namespace {

// Five bytes are written here and Request adds the two of the CRC, so this is 7 long; the 12
// expected further down is 5 junk bytes plus these 7.
const ByteFrame kReply = Request("01 03 02 00 FA");

// The bytes of all bursts, in order.
ByteFrame Joined(const std::vector<Burst>& bursts)
{
    ByteFrame all;
    for (const Burst& burst : bursts)
        all.insert(all.end(), burst.bytes.begin(), burst.bytes.end());
    return all;
}

TEST(FaultPlan, PlainReplyGoesOutWholeAfterTheDelay)
{
    const auto bursts = PlanBursts(FaultPlan {.delay = 40ms}, kReply, 1);
    ASSERT_EQ(bursts.size(), 1U);
    EXPECT_EQ(bursts[0].pauseBefore, 40ms);
    EXPECT_EQ(bursts[0].bytes, kReply);
}

TEST(FaultPlan, EachReplyWaitsTheStepLongerThanTheOneBefore)
{
    const FaultPlan plan {.delay = 5ms, .delayStep = 3ms};
    EXPECT_EQ(PlanBursts(plan, kReply, 1).at(0).pauseBefore, 5ms);
    EXPECT_EQ(PlanBursts(plan, kReply, 2).at(0).pauseBefore, 8ms);
    // The first reply waits the bare delay, so the eleventh has ten steps on top: 5 + 10 * 3 = 35
    // ms.
    EXPECT_EQ(PlanBursts(plan, kReply, 11).at(0).pauseBefore, 35ms);
}

TEST(FaultPlan, GarbageBadCrcAndBurstGapCombine)
{
    const auto bursts = PlanBursts(FaultPlan {.badCrc = true, .garbage = 5, .burstGap = 300ms}, kReply, 1);
    ASSERT_EQ(bursts.size(), 2U);
    EXPECT_EQ(bursts[1].pauseBefore, 300ms);
    // The gap falls in the middle of the 12 bytes, junk included: the first burst holds all 5 junk
    // bytes and one byte of the reply.
    EXPECT_EQ(bursts[0].bytes.size(), 6U);
    const ByteFrame all = Joined(bursts);
    ASSERT_EQ(all.size(), 12U);
    EXPECT_EQ(ByteFrame(all.begin(), all.begin() + 5), JunkBytes(5));
    const ByteFrame reply(all.begin() + 5, all.end());
    // Just the last byte is left out, so the damage must sit there, in the CRC, with the body
    // intact.
    EXPECT_EQ(ByteFrame(reply.begin(), reply.end() - 1), ByteFrame(kReply.begin(), kReply.end() - 1));
    EXPECT_EQ(ReplyBody(reply).rfind("bad CRC", 0), 0U);
}

TEST(FaultPlan, TrailingJunkFollowsAnIntactReplyInTheSameBurst)
{
    const auto bursts = PlanBursts(FaultPlan {.garbage = 2, .trailing = 3}, kReply, 1);
    ASSERT_EQ(bursts.size(), 1U);
    const ByteFrame& all = bursts[0].bytes;
    ASSERT_EQ(all.size(), 2 + kReply.size() + 3);
    EXPECT_EQ(ByteFrame(all.begin(), all.begin() + 2), JunkBytes(2));
    EXPECT_EQ(ByteFrame(all.begin() + 2, all.end() - 3), kReply);
    EXPECT_EQ(ByteFrame(all.end() - 3, all.end()), TrailingJunk(3));
    // The two kinds of junk differ, so the checks above would notice if they were swapped.
    EXPECT_NE(TrailingJunk(3), JunkBytes(3));
}

TEST(FaultPlan, FloodReplacesOnlyTheFirstReply)
{
    const FaultPlan plan {.flood = 1000};
    EXPECT_EQ(Joined(PlanBursts(plan, kReply, 1)), JunkBytes(1000));
    EXPECT_EQ(Joined(PlanBursts(plan, kReply, 2)), kReply);
}

TEST(FaultPlan, ExceptionTakesThePlaceOfTheReplyAndCombinesWithTheOthers)
{
    EXPECT_EQ(ReplyBody(Joined(PlanBursts(FaultPlan {.exception = 4}, kReply, 1))), "01 83 04");
    // 86 already has the exception bit 80 set; setting it again must leave 86, and just the code
    // changes from 02 to 03.
    EXPECT_EQ(ReplyBody(Joined(PlanBursts(FaultPlan {.exception = 3}, Request("01 86 02"), 1))), "01 86 03");

    const auto bursts = PlanBursts(FaultPlan {.badCrc = true, .exception = 4, .garbage = 3, .burstGap = 80ms}, kReply, 1);
    ASSERT_EQ(bursts.size(), 2U);
    const ByteFrame all = Joined(bursts);
    // An exception frame is 3 bytes plus CRC, so 3 junk bytes and 5 make 8.
    ASSERT_EQ(all.size(), 8U);
    EXPECT_EQ(ByteFrame(all.begin(), all.begin() + 3), JunkBytes(3));
    EXPECT_EQ(ReplyBody(ByteFrame(all.begin() + 3, all.end())).rfind("bad CRC", 0), 0U);
}

TEST(FaultPlan, NoReplySendsNothing)
{
    EXPECT_TRUE(PlanBursts(FaultPlan {.noReply = true}, kReply, 3).empty());
}

} // namespace
