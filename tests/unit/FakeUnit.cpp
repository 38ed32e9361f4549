/*
 * Plays the unit's side of the Modbus RTU exchange: it takes a request frame and returns the reply
 * with its arrival delay, or nothing where the unit would stay silent. Requests come in through
 * the callback from Responder, are filtered and decoded in Answer, and change state through Store.
 * The register map, station and mode are public and consulted at each request, so a test may alter
 * them between requests.
 */
#include "FakeUnit.h"

#include "protocol/FrameCodec.h"

namespace {

// Words travel high byte first: 0x01 0xF4 reads as 0x01F4. The caller makes sure that pos + 1 lies
// within the frame.
std::uint16_t WordAt(const ByteFrame& frame, std::size_t pos)
{
    return static_cast<std::uint16_t>(frame[pos] << 8 | frame[pos + 1]);
}

} // namespace

namespace {

std::map<std::uint16_t, std::uint16_t> StartingRegisters()
{
    // Station, baud code 5 (9600), stop bits and parity codes, module
    // temperature, hardware ID; temperatures, offsets and B values.
    std::map<std::uint16_t, std::uint16_t> registers {{0x0001, 1},   {0x0003, 5},   {0x0008, 0},
                                                      {0x0009, 0},   {0x0020, 253}, {0x0021, 4711}};
    // One register for each of the eight channels per block, so 0x0028 to 0x002F hold the
    // temperatures. Addresses not entered in the map answer a read with an exception.
    for (std::uint16_t i = 0; i < 8; ++i) {
        registers[static_cast<std::uint16_t>(0x0028 + i)] = 250;
        registers[static_cast<std::uint16_t>(0x01F4 + i)] = 0;
        registers[static_cast<std::uint16_t>(0x0258 + i)] = 3950;
    }
    return registers;
}

} // namespace

FakeUnit::FakeUnit()
    : registers(StartingRegisters())
{
}

// The callback holds a pointer to this unit, so the unit must outlive its use by the line and must
// not be moved meanwhile.
FakeLine::Responder FakeUnit::Responder()
{
    return [this](const ByteFrame& request, const LineSettings& lineMode) { return Answer(request, lineMode); };
}

std::vector<Arrival> FakeUnit::Answer(const ByteFrame& request, const LineSettings& lineMode)
{
    // Eight bytes are the shortest request decoded here, so the fixed offsets below stay inside
    // the frame. Station 0 is accepted whatever the unit's own number.
    if (lineMode != mode || request.size() < 8 || (request[0] != station && request[0] != 0))
        return {};
    ++requests;
    registers[0x0001] = station; // tests set the field; the register follows
    // The reply goes out under the settings the request found.
    const std::uint8_t from = station;
    const std::uint16_t address = WordAt(request, 2);
    ByteFrame reply {from, request[1]};
    // A lost write is counted down before anything is stored, unlike dropWriteReply, which stores
    // first and then stays silent.
    if ((request[1] == 0x06 || request[1] == 0x10) && lostWrites > 0) {
        --lostWrites;
        return {};
    }
    switch (request[1]) {
    case 0x03: {
        const std::uint16_t count = WordAt(request, 4);
        reply.push_back(static_cast<std::uint8_t>(2 * count));
        for (std::uint16_t i = 0; i < count; ++i) {
            const auto it = registers.find(static_cast<std::uint16_t>(address + i));
            // One missing register fails the whole read with exception 02; the words gathered so
            // far are discarded.
            if (it == registers.end())
                return {{turnaround, WithCrc16({from, 0x83, 0x02})}};
            reply.push_back(static_cast<std::uint8_t>(it->second >> 8));
            reply.push_back(static_cast<std::uint8_t>(it->second & 0xFF));
        }
        return {{turnaround, WithCrc16(reply)}};
    }
    case 0x06:
        Store(address, WordAt(request, 4));
        if (dropWriteReply)
            return {};
        // The reply echoes the request less its old CRC. Store may have changed the station by
        // now, so the number saved in from is used.
        reply.assign(request.begin(), request.end() - 2);
        reply[0] = from;
        return {{turnaround, WithCrc16(reply)}};
    case 0x10: {
        const std::uint16_t count = WordAt(request, 4);
        // Data words start at offset 7, after station, function, address, count and byte count;
        // the second word is at 9.
        for (std::uint16_t i = 0; i < count; ++i)
            Store(static_cast<std::uint16_t>(address + i), WordAt(request, 7 + 2 * i));
        if (dropWriteReply)
            return {};
        return {{turnaround, WithCrc16({from, 0x10, request[2], request[3], request[4], request[5]})}};
    }
    default:
        return {{turnaround, WithCrc16({from, static_cast<std::uint8_t>(request[1] | 0x80), 0x01})}};
    }
}

void FakeUnit::Store(std::uint16_t address, std::uint16_t value)
{
    // With storesWrites off the write is still acknowledged, so only a read-back reveals that it
    // was not kept.
    if (!storesWrites)
        return;
    registers[address] = value;
    // The reply has been made already: the new settings hold from the next request.
    static constexpr std::int32_t kRates[] = {0, 0, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200};
    if (address == 0x0001)
        station = static_cast<std::uint8_t>(value);
    else if (address == 0x0003 && value < 12)
        mode.baud = kRates[value];
    else if (address == 0x0009 && value <= 2)
        mode.parity = static_cast<Parity>(value);
    else if (address == 0x0008 && value <= 2)
        mode.stopBits = static_cast<StopBits>(value);
}
