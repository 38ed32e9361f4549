/*
 * Fills six frames of the window with boxes, lists and buttons from three tables, and links each
 * button to one register block. A click sets the pending kind and sends a request; the reply
 * arrives later at the decoder registered for that kind, which shows it in the target control. The
 * constructor makes the boxes and lists before the read buttons, because the read table finds its
 * targets by name and a missing one aborts the program. The frames themselves must exist
 * beforehand.
 */
#include "console/DeviceSettingsPanel.h"

#include "console/ControlFactory.h"
#include "console/PanelKit.h"
#include "device/StationDigits.h"
#include "protocol/ReplyFields.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>

#include <cstdint>

namespace {

struct BoxRow {
    const char* frame;
    const char* box;
    int x, y, width, height;
    const char* text;
    const char* tooltip; // nullptr: none
};

constexpr BoxRow kBoxes[] = {
    {"Frame5", "fhGPRSaddr", 69, 24, 57, 25, "1", nullptr},
    {"Frame11", "random_ID", 16, 16, 113, 25, "", QT_TRANSLATE_NOOP("Panel", "硬件随机编号")},
    {"Frame6", "NtcTemp", 16, 24, 113, 25, "1", nullptr},
};

// The row is captured by reference in the click handler, which works because the table is static.
// The same holds for ReadRow.
struct ListRow {
    const char* frame;
    const char* list;
    int x, y, width, height;
    const char* items; // '|' between entries; the entry's index is its register value
    const char* tooltip;
    PanelButton write;
    Block block; // written with the entry's index
};

// The order of the entries is part of the protocol with the unit: choosing 9600 writes 5, choosing
// EVEN writes 2. Inserting or sorting entries would change what is written and how replies are
// read.
constexpr ListRow kLists[] = {
    {"Frame7", "bt", 63, 24, 81, 22,
     QT_TRANSLATE_NOOP("Panel", "不支持|不支持|1200|2400|4800|9600|19200|38400|43000|56000|57600|115200"),
     QT_TRANSLATE_NOOP("Panel", "不支持43000"),
     {"Command6", QT_TRANSLATE_NOOP("Panel", "设置"), 6, 21, 49, 25, kWindowPoints}, Block::BaudCode},
    {"Frame23", "usart_PS", 64, 24, 73, 22, "NONE|ODD|EVEN", QT_TRANSLATE_NOOP("Panel", "可设置为物理量或AD值显示"),
     {"Command60", QT_TRANSLATE_NOOP("Panel", "设置"), 8, 24, 49, 25, kWindowPoints}, Block::ParityCode},
    {"Frame24", "usart_stop", 64, 24, 65, 22, "1.0|1.5|2.0", QT_TRANSLATE_NOOP("Panel", "PC端不支持1.5，可使用2.0停止位测试"),
     {"Command64", QT_TRANSLATE_NOOP("Panel", "设置"), 8, 24, 49, 25, kWindowPoints}, Block::StopBitsCode},
};

// Chooses the decoder in the constructor. UnsignedNumber and ModuleTemperature need a text box as
// target, ListIndex needs a list.
enum class Decoding { UnsignedNumber, ListIndex, ModuleTemperature };

struct ReadRow {
    const char* frame;
    PanelButton button;
    RequestKind kind;
    Block block;        // read whole: each of these blocks is one register
    const char* target; // the control that shows the reply
    Decoding decoding;
    bool clearsTarget; // a blank box or no selection until the reply comes
};

constexpr ReadRow kReads[] = {
    {"Frame5", {"Command20", QT_TRANSLATE_NOOP("Panel", "读取"), 129, 24, 57, 25, kWindowPoints}, RequestKind::Station,
     Block::Station, "fhGPRSaddr", Decoding::UnsignedNumber, true},
    {"Frame7", {"Command7", QT_TRANSLATE_NOOP("Panel", "读取"), 152, 21, 49, 25, kWindowPoints}, RequestKind::Baud,
     Block::BaudCode, "bt", Decoding::ListIndex, false},
    {"Frame23", {"Command57", QT_TRANSLATE_NOOP("Panel", "读取"), 144, 24, 57, 25, kWindowPoints}, RequestKind::Parity,
     Block::ParityCode, "usart_PS", Decoding::ListIndex, true},
    {"Frame24", {"Command65", QT_TRANSLATE_NOOP("Panel", "读取"), 136, 24, 49, 25, kWindowPoints}, RequestKind::StopBits,
     Block::StopBitsCode, "usart_stop", Decoding::ListIndex, true},
    {"Frame6", {"Command25", QT_TRANSLATE_NOOP("Panel", "读取"), 144, 24, 57, 25, kWindowPoints},
     RequestKind::ModuleTemperature, Block::ModuleTemperature, "NtcTemp", Decoding::ModuleTemperature, false},
    {"Frame11", {"Command58", QT_TRANSLATE_NOOP("Panel", "读取"), 135, 21, 57, 25, kWindowPoints},
     RequestKind::HardwareId, Block::HardwareId, "random_ID", Decoding::UnsignedNumber, false},
};

constexpr PanelButton kWriteAddress{"Command21", QT_TRANSLATE_NOOP("Panel", "设置"), 5, 24, 57, 25, kWindowPoints};
constexpr const char* kBadStationAddress = QT_TRANSLATE_NOOP("Panel", "站地址的设置值不是范围内的整数");
constexpr const char* kStationOutOfRange = QT_TRANSLATE_NOOP("Panel", "设置的站地址必须是1到247之间的整数!");
// A unit given 0 (the broadcast) or 248 and above answers no request again.
constexpr std::int32_t kLowestOwnStation = 1;
constexpr const char* kChooseFirst = QT_TRANSLATE_NOOP("Panel", "请先选择\r\n");

// The transmitter cannot run at 43000 baud: that entry is never left
// selected, whether the operator or a reply picked it.
constexpr int kUnsupportedBaud = 8;
// Both numbers are positions in bt's entries counted from 0, so they must follow any change to
// that table row.
constexpr int kBaud9600 = 5;

void ApplyBaudRule(QComboBox* bt)
{
    // Setting the index raises currentIndexChanged and enters this function again; that second
    // call sees 5 and ends there.
    if (bt->currentIndex() == kUnsupportedBaud)
        bt->setCurrentIndex(kBaud9600);
}

// The low byte of register 0 names the entry; a value that names none leaves
// the selection as it was.
void SelectFromReply(QComboBox* list, const ByteFrame& reply)
{
    // Registers travel high byte first, hence the + 1 for the low byte. With bt's 12 entries a
    // reply of 11 selects 115200 and 12 changes nothing; 8 is selected for a moment and then
    // becomes 5 through the baud rule.
    const auto index = ReplyByte(reply, RegisterPos(0) + 1);
    if (index && *index < list->count())
        list->setCurrentIndex(*index);
}

} // namespace

DeviceSettingsPanel::DeviceSettingsPanel(PanelHost& host, QWidget* window)
    : m_host(host)
{
    for (const BoxRow& row : kBoxes) {
        auto* box = MakeTextBox(Require<QGroupBox>(window, row.frame), row.box, row.text,
                                QRect(row.x, row.y, row.width, row.height), kWindowPoints);
        if (row.tooltip != nullptr)
            box->setToolTip(PanelText(row.tooltip));
    }
    m_fhGPRSaddr = Require<QLineEdit>(window, "fhGPRSaddr");
    MakeAction(Require<QGroupBox>(window, "Frame5"), kWriteAddress, [this] { WriteStationAddress(); });

    for (const ListRow& row : kLists) {
        auto* frame = Require<QGroupBox>(window, row.frame);
        auto* list = MakeList(frame, row.list, PanelText(row.items).split(QLatin1Char('|')),
                              QRect(row.x, row.y, row.width, row.height), kPanelPoints);
        list->setToolTip(PanelText(row.tooltip));
        MakeAction(frame, row.write, [this, list, &row] { WriteListIndex(list, row.block); });
    }
    auto* bt = Require<QComboBox>(window, "bt");
    // The first signal comes with an operator's choice, even of the entry already selected; the
    // second also covers changes made by code, such as a decoded reply.
    QObject::connect(bt, &QComboBox::activated, bt, [bt] { ApplyBaudRule(bt); });
    QObject::connect(bt, &QComboBox::currentIndexChanged, bt, [bt] { ApplyBaudRule(bt); });

    for (const ReadRow& row : kReads) {
        // Exactly one of the two casts below is expected to succeed, and the other pointer stays
        // null. The row's decoding must match the control's kind, since the decoders use their
        // pointer unchecked.
        auto* target = RequireControl(window, row.target);
        auto* list = qobject_cast<QComboBox*>(target);
        auto* box = qobject_cast<QLineEdit*>(target);
        MakeAction(Require<QGroupBox>(window, row.frame), row.button, [this, list, box, &row] {
            // Clearing first keeps an old value from passing for the new reply. For a list, -1
            // also means that its write button refuses until a reply or the operator selects an
            // entry.
            if (row.clearsTarget && list != nullptr)
                list->setCurrentIndex(-1);
            else if (row.clearsTarget)
                box->setText(QStringLiteral(" "));
            // The kind picks the decoder for the reply, so it is set before the request is sent.
            m_host.SetPendingKind(row.kind);
            SendToStation(m_host, BlockRead(row.block));
        });

        switch (row.decoding) {
        case Decoding::UnsignedNumber:
            m_host.RegisterDecoder(row.kind,
                                   [box](const ByteFrame& reply) { ShowUnsigned(box, reply, RegisterPos(0)); });
            break;
        case Decoding::ListIndex:
            // For bt the baud rule follows through currentIndexChanged.
            m_host.RegisterDecoder(row.kind, [list](const ByteFrame& reply) { SelectFromReply(list, reply); });
            break;
        case Decoding::ModuleTemperature:
            m_host.RegisterDecoder(row.kind, [this, box](const ByteFrame& reply) {
                // The value passes through the host: LoadSigned reports whether it could be
                // loaded, and DecodedValue is read only after success. On failure the box keeps
                // its text.
                if (LoadSigned(m_host, reply, RegisterPos(0)))
                    box->setText(TemperatureText(m_host.DecodedValue(), 10.0f));
            });
            break;
        }
    }
}

// The number in the box is the value to write to the station register, not the station that the
// request is addressed to. Nothing is sent unless it parses as a whole number within the allowed
// range.
void DeviceSettingsPanel::WriteStationAddress()
{
    // Here the kind becomes Write even if the address is then refused, whereas WriteListIndex
    // leaves it alone when nothing is selected.
    m_host.SetPendingKind(RequestKind::Write);
    const auto address = ParseWholeNumber(m_fhGPRSaddr->text());
    if (!address) {
        m_host.ShowMessage(PanelText(kBadStationAddress), QString(), MessageIcon::Warning);
        return;
    }
    if (*address < kLowestOwnStation || *address > kHighestStation) {
        m_host.ShowMessage(PanelText(kStationOutOfRange), QString(), MessageIcon::Warning);
        return;
    }
    // The range check has already ruled out negative and large numbers, so the cast loses nothing.
    SendToStation(m_host, ChannelWrite(Block::Station, 0, static_cast<std::uint16_t>(*address)));
}

void DeviceSettingsPanel::WriteListIndex(QComboBox* list, Block block)
{
    // With no selection the index is -1, which the cast below would turn into 65535.
    if (list->currentIndex() < 0) {
        m_host.ShowMessage(PanelText(kChooseFirst), QString(), MessageIcon::None);
        return;
    }
    m_host.SetPendingKind(RequestKind::Write);
    SendToStation(m_host, ChannelWrite(block, 0, static_cast<std::uint16_t>(list->currentIndex())));
}
