#include "FaultPlan.h"

#include "Transmitter.h"

namespace {

// The exception a device that refuses the request would send: its address,
// the request's function with the top bit set, the code.
ByteFrame ExceptionInPlaceOf(const ByteFrame& reply, std::uint8_t code)
{
    ByteFrame exception {reply[0], static_cast<std::uint8_t>(reply[1] | 0x80), code};
    AppendCrc(exception);
    return exception;
}

} // namespace

std::vector<Burst> PlanBursts(const FaultPlan& plan, const ByteFrame& reply, std::size_t requestNumber)
{
    // A unit turning slower with every request it acts on.
    const auto steps = static_cast<std::chrono::milliseconds::rep>(requestNumber > 0 ? requestNumber - 1 : 0);
    const std::chrono::milliseconds delay = plan.delay + plan.delayStep * steps;
    if (plan.flood > 0 && requestNumber == 1)
        return {Burst {delay, JunkBytes(plan.flood)}};
    if (plan.noReply)
        return {};

    ByteFrame bytes = JunkBytes(plan.garbage);
    const std::size_t replyStart = bytes.size();
    const ByteFrame answer = plan.exception != 0 && reply.size() >= 2 ? ExceptionInPlaceOf(reply, plan.exception) : reply;
    bytes.insert(bytes.end(), answer.begin(), answer.end());
    if (plan.badCrc && bytes.size() - replyStart >= 2)
        bytes.back() ^= 0xFF;
    // A transceiver turning round after the reply: not the same bytes as
    // those before it, so a test can tell which junk went where.
    const ByteFrame trailing = TrailingJunk(plan.trailing);
    bytes.insert(bytes.end(), trailing.begin(), trailing.end());

    if (plan.burstGap.count() <= 0 || bytes.size() < 2)
        return {Burst {delay, std::move(bytes)}};
    const auto middle = bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2);
    return {Burst {delay, ByteFrame(bytes.begin(), middle)}, Burst {plan.burstGap, ByteFrame(middle, bytes.end())}};
}

ByteFrame TrailingJunk(std::size_t count)
{
    ByteFrame junk = JunkBytes(count + 1);
    junk.erase(junk.begin());
    for (auto& byte : junk)
        byte ^= 0x5A;
    return junk;
}

ByteFrame JunkBytes(std::size_t count)
{
    // A small linear congruential sequence: not a pattern a decoder could mistake
    // for a run of zeros or of 0xFF, and the same on every run.
    ByteFrame junk(count);
    std::uint32_t state = 0x2545F491U;
    for (auto& byte : junk) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return junk;
}
