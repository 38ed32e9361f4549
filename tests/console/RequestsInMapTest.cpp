// Every frame that a panel of the window can put on the line asks for
// registers the transmitter has, with a function their block takes: a panel
// that named an address outside the register map would be answered with an
// exception at best, and by a write to the wrong register at worst.
#include "WindowFixture.h"

#include "console/WindowFrames.h"
#include "device/Registers.h"
#include "protocol/ModbusCodes.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// What a request frame asks, read from its bytes here rather than by the
// window's own code.
struct Asked {
    std::uint8_t function = 0;
    std::uint16_t address = 0;
    std::uint16_t count = 0;
};

std::uint16_t WordAt(const ByteFrame& frame, std::size_t pos)
{
    return static_cast<std::uint16_t>(frame[pos] << 8 | frame[pos + 1]);
}

// nullopt for a frame that is not a well-formed read or write request.
std::optional<Asked> Parse(const ByteFrame& frame)
{
    if (frame.size() < 8 || !CheckFrameCrc(frame, static_cast<std::int16_t>(frame.size())))
        return std::nullopt;
    const Asked asked{frame[1], WordAt(frame, 2), WordAt(frame, 4)};
    switch (asked.function) {
    case modbus::kReadHolding:
        return frame.size() == 8 ? std::optional<Asked>(asked) : std::nullopt;
    case modbus::kWriteSingle:
        return frame.size() == 8 ? std::optional<Asked>(Asked{asked.function, asked.address, 1}) : std::nullopt;
    case modbus::kWriteMultiple:
        if (frame.size() != 9u + 2u * asked.count || frame[6] != 2 * asked.count)
            return std::nullopt;
        return asked;
    default:
        return std::nullopt;
    }
}

// Empty when the request lies inside one block of the map, on its value
// boundaries (a 32-bit value is never half read), with a function the block
// takes; otherwise what is wrong.
std::string OutsideTheMap(const Asked& asked)
{
    for (const RegisterBlock& block : kRegisterMap) {
        if (asked.address < block.address || asked.address + asked.count > block.EndAddress())
            continue;
        if (asked.count == 0)
            return "no registers";
        if ((asked.address - block.address) % block.WordsPerValue() != 0 || asked.count % block.WordsPerValue() != 0)
            return "part of a value of " + std::string(block.name);
        if (asked.function != modbus::kReadHolding && !block.writable)
            return "a write to the read-only " + std::string(block.name);
        return {};
    }
    return "registers of no block";
}

class RequestsInMap : public WindowFixture {
protected:
    // The panels' push buttons, in the advanced view that shows them all.
    std::vector<QPushButton*> PanelButtons()
    {
        std::vector<QPushButton*> buttons;
        for (const WindowFrame& frame : kWindowFrames) {
            auto* group = Control<QGroupBox>(frame.name);
            for (QPushButton* button : group->findChildren<QPushButton*>())
                buttons.push_back(button);
        }
        return buttons;
    }

    // Reads blank the boxes and lists that writes take their values from.
    void FillWritableControls()
    {
        Click("Command24");
        Click("Command56");
        Box("fhGPRSaddr")->setText(QStringLiteral("1"));
        for (const char* list : {"bt", "usart_PS", "usart_stop"})
            List(list)->setCurrentIndex(2);
    }

    // The answer a transmitter gives, so that the next click finds the line free.
    void Answer(const ByteFrame& request)
    {
        // A write's answer repeats the request's first six bytes; a read's
        // carries its registers, here all 0x0101.
        ByteFrame reply(request.begin(), request.begin() + 6);
        if (request[1] == modbus::kReadHolding) {
            const auto bytes = static_cast<std::uint8_t>(2 * WordAt(request, 4));
            reply.resize(2);
            reply.push_back(bytes);
            reply.resize(3u + bytes, 0x01);
        }
        Receive(WithCrc(BytesToHexText(reply)));
        // A write-single's answer is a copy of its request, which may yet
        // be the echo: it is settled at the deadline.
        PassDeadline();
    }
};

TEST_F(RequestsInMap, EveryPanelButtonAsksRegistersOfTheMapWithAFunctionTheirBlockTakes)
{
    StartOpen();
    window->SetAdvancedView(true);
    const std::vector<QPushButton*> buttons = PanelButtons();

    // Which buttons sent something, and the distinct frames of the walk.
    std::map<std::string, int> sentBy;
    std::map<std::string, std::string> frames;
    for (const bool fine : {false, true}) {
        for (const bool highRange : {false, true}) {
            Control<QCheckBox>("temp_High")->setChecked(fine);
            Control<QCheckBox>("H_RES")->setChecked(highRange);
            for (QPushButton* button : buttons) {
                const std::string name = button->objectName().toStdString();
                SCOPED_TRACE(name + (fine ? " 0.01 °C" : "") + (highRange ? " 32-bit" : ""));
                FillWritableControls();
                fake.ClearWritten();
                button->click();
                if (fake.Written().empty())
                    continue;
                ASSERT_EQ(fake.Written().size(), 1u);
                const ByteFrame frame = fake.Written().front();
                ++sentBy[name];
                frames[BytesToHexText(frame)] = name;

                const auto asked = Parse(frame);
                ASSERT_TRUE(asked.has_value()) << BytesToHexText(frame);
                EXPECT_EQ(OutsideTheMap(*asked), "") << BytesToHexText(frame);
                Answer(frame);
            }
        }
    }

    // Every button but the two Resets sends under each setting of the two
    // check boxes: nothing was skipped because it sent nothing.
    EXPECT_EQ(sentBy.size(), 64u);
    for (const auto& [name, count] : sentBy)
        EXPECT_EQ(count, 4) << name;
    // 64 buttons, and the 0.01 °C and 32-bit reads in place of 9 + 9 of them.
    EXPECT_EQ(frames.size(), 64u + 18u);
    EXPECT_TRUE(messages.empty());
}

TEST(RegisterMapCheck, TellsRequestsOutsideTheMap)
{
    // The check itself, on requests worked out by hand.
    const struct {
        Asked asked;
        const char* wrong; // "" inside the map
    } cases[] = {
        {{0x03, 0x0028, 8}, ""},
        {{0x03, 0x0320, 16}, ""},
        {{0x03, 0x0322, 2}, ""},
        {{0x10, 0x0258, 8}, ""},
        {{0x06, 0x0001, 1}, ""},
        {{0x03, 0x0000, 5}, "registers of no block"},
        {{0x03, 0x0028, 9}, "registers of no block"},
        {{0x03, 0x0002, 1}, "registers of no block"},
        {{0x03, 0x0321, 2}, "part of a value of resistances32"},
        {{0x03, 0x0320, 1}, "part of a value of resistances32"},
        {{0x06, 0x0028, 1}, "a write to the read-only temperatures"},
        {{0x10, 0x0050, 8}, "a write to the read-only resistances"},
        {{0x03, 0x0028, 0}, "no registers"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutsideTheMap(c.asked), c.wrong) << int(c.asked.function) << " " << c.asked.address << " +" << c.asked.count;
}

} // namespace
