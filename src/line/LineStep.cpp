#include "line/LineStep.h"

#include "device/Registers.h"
#include "device/Requests.h"

#include <array>
#include <cstdint>

StepNeed InStepRead(const ReplyAssembler& assembler, const ByteFrame& request, ArrivalTime now)
{
    StepNeed need;
    if (request.empty() || !assembler.WouldConfuse(request, now))
        return need;
    need.needed = true;
    // The temperatures can be read in any count from the first channel on and
    // are harmless to read; the panels read one or all eight, so counts in
    // between come first.
    constexpr std::array<std::uint16_t, 8> kCounts = {3, 5, 6, 7, 4, 2, 1, 8};
    const RegisterBlock& temperatures = BlockInfo(Block::Temperatures);
    for (const std::uint16_t count : kCounts) {
        ByteFrame read = ReadRequest(request[0], temperatures.address, count);
        if (!assembler.WouldConfuse(read, now)) {
            need.read = std::move(read);
            break;
        }
    }
    return need;
}
