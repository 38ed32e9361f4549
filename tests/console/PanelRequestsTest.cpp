#include "PanelTestHost.h"

#include <QPushButton>

#include <set>

// What holds across the five panels: the kinds they decode, the 64 request
// buttons, the order of blanking and kind setting, and replies that carry no
// registers at all.

namespace {

class PanelRequests : public ::testing::Test {
protected:
    // Every push button except the two Resets, with the lists chosen so that
    // their writes go out.
    std::vector<QPushButton*> RequestButtons()
    {
        for (const char* list : {"bt", "usart_PS", "usart_stop"})
            rig.Get<QComboBox>(list).setCurrentIndex(2);
        std::vector<QPushButton*> buttons;
        for (QPushButton* button : rig.root.findChildren<QPushButton*>())
            if (button->text() != QStringLiteral("Reset"))
                buttons.push_back(button);
        return buttons;
    }

    // Reads blank the boxes that writes encode; put numbers back in them.
    void RefillWritableBoxes()
    {
        rig.Click("Command24");
        rig.Click("Command56");
        rig.SetText("fhGPRSaddr", "1");
    }

    PanelRig rig;
};

TEST_F(PanelRequests, EveryKindWithADecodingIsRegisteredOnceAndNoOther)
{
    std::set<int> expected{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 40, 41};
    for (int kind = 20; kind <= 28; ++kind)
        expected.insert(kind);
    for (int kind = 31; kind <= 39; ++kind)
        expected.insert(kind);
    for (int kind = 50; kind <= 58; ++kind) {
        expected.insert(kind);
        expected.insert(kind + 10);
    }
    std::set<int> registered;
    for (const auto& [kind, count] : rig.host.registrations) {
        registered.insert(kind);
        EXPECT_EQ(count, 1) << "kind " << kind;
    }
    EXPECT_EQ(registered, expected);
}

TEST_F(PanelRequests, SixtyFourButtonsEachSendOneWellFormedRequest)
{
    const auto buttons = RequestButtons();
    EXPECT_EQ(buttons.size(), 64u);
    for (QPushButton* button : buttons) {
        RefillWritableBoxes();
        rig.host.sent.clear();
        button->click();
        ASSERT_EQ(rig.host.sent.size(), 1u) << button->objectName().toStdString();
        EXPECT_NE(rig.host.LastFrame().front(), '<') << button->objectName().toStdString();
    }
    EXPECT_TRUE(rig.host.messages.empty());
}

TEST_F(PanelRequests, WithoutStationDigitsNothingGoesOut)
{
    rig.host.station = std::nullopt;
    for (QPushButton* button : RequestButtons()) {
        RefillWritableBoxes();
        button->click();
    }
    EXPECT_TRUE(rig.host.sent.empty());
}

TEST_F(PanelRequests, BoxesAreBlankedBeforeOrAfterTheKindAsEachPanelDoes)
{
    const struct {
        const char* button;
        const char* box;       // a box that the click blanks
        bool blankWhenKindSet; // already blank when PendingKind changes
    } cases[] = {
        {"Command8", "CH1", false},          {"Command12", "CH8", true},         {"Command2", "just1", true},
        {"Command22", "just8", true},        {"Command27", "Array_type_CH1", false}, {"Command54", "Array_type_CH8", false},
        {"Command70", "RES0", true},         {"Command66", "RES7", true},        {"Command20", "fhGPRSaddr", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        rig.SetText(c.box, "old");
        std::optional<QString> atKind;
        rig.host.onSetKind = [&](int) { atKind = rig.Text(c.box); };
        rig.Click(c.button);
        ASSERT_TRUE(atKind.has_value());
        EXPECT_EQ(*atKind != QStringLiteral("old"), c.blankWhenKindSet);
        EXPECT_NE(rig.Text(c.box), QStringLiteral("old"));
    }
}

TEST_F(PanelRequests, AnExceptionReplyToAReadAllFillsNoBox)
{
    // Five bytes: address, 0x83, exception code, CRC. Bytes 3 and 4 are the
    // CRC, which must never be shown as a first register's value.
    const ByteFrame exception = RecordingHost::WithCrc({0x01, 0x83, 0x02});
    const struct {
        const char* button;
        bool highRange;
        QStringList boxes;
        QString blank;
        int firstBoxBeyond; // boxes from this index on have no data bytes in the reply
    } cases[] = {
        {"Command12", false, {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"}, " ", 0},
        {"Command22", false, {"just1", "just2", "just3", "just4", "just5", "just6", "just7", "just8"}, " ", 0},
        {"Command54", false,
         {"Array_type_CH1", "Array_type_CH2", "Array_type_CH3", "Array_type_CH4", "Array_type_CH5", "Array_type_CH6",
          "Array_type_CH7", "Array_type_CH8"},
         "", 0},
        {"Command66", false, {"RES0", "RES1", "RES2", "RES3", "RES4", "RES5", "RES6", "RES7"}, "", 0},
        {"Command66", true, {"RES0", "RES1", "RES2", "RES3", "RES4", "RES5", "RES6", "RES7"}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << (c.highRange ? " 32-bit" : ""));
        rig.SetChecked("H_RES", c.highRange);
        rig.Click(c.button);
        ASSERT_TRUE(rig.host.DeliverRaw(exception));
        for (int i = c.firstBoxBeyond; i < c.boxes.size(); ++i)
            EXPECT_EQ(rig.Text(c.boxes[i]), c.blank) << c.boxes[i].toStdString();
    }
}

} // namespace
