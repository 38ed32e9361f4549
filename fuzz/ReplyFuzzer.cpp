// Arbitrary received bytes through the whole reply cycle of the main window
// (send, polls, the reply timer, the answer deadline, a second click waiting
// its turn, and the decoding of the kind asked), under every kind the window
// can be waiting for and a few that it never sets.
//
// Input: byte 0 picks the kind (bits 0-5), the 0.01 °C block (bit 6) and
// whether the received bytes get a valid CRC appended (bit 7). Byte 1 shapes
// the exchange: bits 0-1 the station asked (0, 1, 2 or 247), bit 2 an echo of
// the request in front of the received bytes, bit 3 a write of eight
// registers (0x10) in place of one (0x06) for kind 0, bit 4 a second request
// clicked before the first poll. The rest is what the line brings.
//
// The window sends the kind's request; afterwards every field must hold a
// text its decoding can produce, and at most one frame may be logged as the
// answer: bytes found as they came, that answer the request by the rules of
// the line (a model kept here, apart from the window's check). Only that
// answer may change fields, exactly those of its kind, each to the decoding
// of its register (an exception reply none). A second click goes out only
// once the first request is settled.

#include "FuzzCheck.h"

#include "console/frmMain.h"
#include "protocol/FrameCodec.h"
#include "protocol/NumberText.h"
#include "protocol/ReplyFields.h"
#include "serial/TickSource.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Every kind of the window's table, then kinds it never sets.
constexpr int kKinds[] = {
    -1, 0,                                              // detection, writes
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, // temperatures, ID, module, address, baud
    20, 21, 22, 23, 24, 25, 26, 27, 28,                 // B values
    31, 32, 33, 34, 35, 36, 37, 38, 39,                 // offsets
    40, 41,                                             // stop bits, parity
    50, 51, 52, 53, 54, 55, 56, 57, 58,                 // resistances
    60, 61, 62, 63, 64, 65, 66, 67, 68,                 // high-range resistances
    1,  15, 19, 29, 30, 42, 59, 69, 100, -2,            // unlisted
};

// The largest reply the fake hands over in one read, so that four polls
// always end in silence and one data event; the echo counts against it.
constexpr std::size_t kMaxReply = cComm::kReadChunkSize - 32;

constexpr std::uint8_t kStations[] = {0x00, 0x01, 0x02, 0xF7};

// Registers that the request of a read kind asks for: one, eight for the
// read-alls, two a channel of the high-range resistances.
std::uint16_t RegistersOf(int kind)
{
    switch (kind) {
    case 6: case 28: case 39: case 58: return 8;
    case 68: return 16;
    default: return kind >= 60 && kind <= 67 ? 2 : 1;
    }
}

QString Hex(const ByteFrame& bytes)
{
    return QString::fromStdString(BytesToHexText(bytes));
}

// The request text the window sends under a kind; writes (kind 0) to the
// offset registers, as "设置" and "设置所有" of that panel do.
std::string RequestText(int kind, std::uint8_t station, bool writeMany)
{
    ByteFrame request{station};
    if (kind == 0 && writeMany) {
        request.insert(request.end(), {0x10, 0x01, 0xF4, 0x00, 0x08, 0x10});
        for (std::uint8_t i = 0; i < 16; ++i)
            request.push_back(i);
    } else if (kind == 0) {
        request.insert(request.end(), {0x06, 0x01, 0xF4, 0x00, 0x96});
    } else {
        const std::uint16_t count = RegistersOf(kind);
        request.insert(request.end(), {0x03, 0x00, 0x28, static_cast<std::uint8_t>(count >> 8),
                                       static_cast<std::uint8_t>(count & 0xFF)});
    }
    return BytesToHexText(request);
}

// The read a window sends to bring the line back in step before a request
// shaped like one still unanswered: three temperatures of the same unit.
ByteFrame StepRead(std::uint8_t station)
{
    return *BuildRequestFrame(BytesToHexText(ByteFrame {station, 0x03, 0x00, 0x28, 0x00, 0x03}));
}

bool HoldsCrc(const ByteFrame& frame)
{
    return frame.size() >= 3 && frame.size() <= 0x7FFF &&
           CheckFrameCrc(frame, static_cast<std::int16_t>(frame.size()));
}

// Whether one frame answers the request, worked out here from the rules of
// the line, apart from the window's own check: nullopt for a frame that
// answers nothing.
struct Answer {
    ByteFrame reply;
    bool exception = false;
};

std::optional<Answer> AnswerIn(const ByteFrame& request, const ByteFrame& received)
{
    // A write-single's answer is its request again, but a unit answers
    // station 0 as itself: there a copy is only the echo.
    if (received == request && (request[1] != 0x06 || request[0] == 0))
        return std::nullopt;
    if (received.size() < 5 || !HoldsCrc(received))
        return std::nullopt;
    if (request[0] != 0 && received[0] != request[0])
        return std::nullopt;
    if (received[1] == (request[1] | 0x80)) {
        if (received.size() != 5)
            return std::nullopt;
        return Answer{received, true};
    }
    if (received[1] != request[1])
        return std::nullopt;
    if (request[1] == 0x03) {
        const std::size_t registers = static_cast<std::size_t>(request[4] << 8 | request[5]);
        if (received[2] != registers * 2 || received.size() != 5 + registers * 2)
            return std::nullopt;
    } else if (received.size() != 8 || !std::equal(request.begin() + 2, request.begin() + 6, received.begin() + 2)) {
        return std::nullopt;
    }
    return Answer{received, false};
}

bool IsWhole(const QString& text, unsigned long long max)
{
    if (text.isEmpty() || text.size() > 10 || (text.size() > 1 && text.front() == u'0'))
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return text.toULongLong() <= max;
}

// General decimal text no larger in magnitude than max.
bool IsNumber(const QString& text, double max)
{
    QString rest = text;
    if (rest.startsWith(u'-'))
        rest.remove(0, 1);
    const qsizetype point = rest.indexOf(u'.');
    const QString whole = point < 0 ? rest : rest.left(point);
    const QString fraction = point < 0 ? QString() : rest.mid(point + 1);
    if (whole.isEmpty() || (whole.size() > 1 && whole.front() == u'0'))
        return false;
    if (point >= 0 && (fraction.isEmpty() || fraction.back() == u'0'))
        return false;
    for (const QString& part : {whole, fraction})
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
    return std::abs(text.toDouble()) <= max;
}

using Allowed = std::function<bool(const QString&)>;

Allowed OneOf(std::set<QString> texts, Allowed otherwise)
{
    return [texts = std::move(texts), otherwise = std::move(otherwise)](const QString& text) {
        return texts.count(text) != 0 || otherwise(text);
    };
}

// Raw signed 16-bit register over 10 (or 100 in the fine block).
Allowed Temperature(std::set<QString> texts)
{
    texts.insert(QStringLiteral("错误"));
    return OneOf(std::move(texts), [](const QString& t) { return IsNumber(t, 3276.8); });
}

Allowed Hundredths(std::set<QString> texts)
{
    return OneOf(std::move(texts), [](const QString& t) { return IsNumber(t, 327.68); });
}

Allowed Whole(std::set<QString> texts, unsigned long long max)
{
    return OneOf(std::move(texts), [max](const QString& t) { return IsWhole(t, max); });
}

// How a field shows the register at a position of a reply.
enum class Shown {
    Temperature,       // signed, over 10 (over 100 in the fine block); -2048 is "错误"
    ModuleTemperature, // signed over 10, "错误" as above, whatever the block
    Hundredths,        // signed over 100
    Unsigned,          // 16 bits as a whole number
    DoubleWord,        // 32 bits, upper word first, shown only below 2^31
    ListIndex,         // the register's low byte selects that entry, if there is one
};

struct Reading {
    int kind;
    std::size_t pos;
    Shown shown;
};

struct Field {
    QString name;
    QLineEdit* box = nullptr;
    QComboBox* list = nullptr;
    Allowed allowed;          // for boxes
    int forbiddenIndex = -2; // for lists: an entry never left selected
    std::vector<Reading> readings;

    QString State() const
    {
        return box != nullptr ? box->text() : QString::number(list->currentIndex());
    }

    // The state a valid reply of this kind leaves, or nullopt when it must
    // leave the field as it was.
    std::optional<QString> Expected(int kind, bool fine, const ByteFrame& reply) const
    {
        const auto reading = std::find_if(readings.begin(), readings.end(), [kind](const Reading& r) { return r.kind == kind; });
        if (reading == readings.end())
            return std::nullopt;
        const std::size_t width = reading->shown == Shown::DoubleWord ? 4 : 2;
        // Bytes behind the CRC are never a value.
        if (reply.size() < reading->pos + width + 2)
            return std::nullopt;
        const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(reply[reading->pos + i]); };
        const std::uint32_t word = at(0) << 8 | at(1);
        const auto raw = static_cast<float>(static_cast<std::int16_t>(word));
        switch (reading->shown) {
        case Shown::Temperature:
        case Shown::ModuleTemperature:
            if (raw == -2048.0f)
                return QStringLiteral("错误");
            return QString::fromStdString(
                NumberText(raw / (fine && reading->shown == Shown::Temperature ? 100.0f : 10.0f)));
        case Shown::Hundredths:
            return QString::fromStdString(NumberText(raw / 100.0f));
        case Shown::Unsigned:
            return QString::number(word);
        case Shown::DoubleWord: {
            const std::uint32_t value = word << 16 | at(2) << 8 | at(3);
            if (value >= 0x80000000U)
                return std::nullopt;
            return QString::number(value);
        }
        case Shown::ListIndex: {
            const int index = static_cast<int>(at(1));
            if (index >= list->count())
                return std::nullopt;
            return QString::number(index == forbiddenIndex ? kBaud9600 : index);
        }
        }
        return std::nullopt;
    }

    // The entry a reply for the forbidden one (43000 baud) ends on.
    static constexpr int kBaud9600 = 5;
};

class Bench {
public:
    Bench()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        m_fake.SetOpenablePorts({1});
        m_window = std::make_unique<frmMain>(m_fake, m_ticks);
        m_window->SetMessageSink([](const QString&, const QString&, MessageIcon) {});
        m_window->Load();
        Find<QComboBox>("ComboPort")->setCurrentIndex(0);
        Find<QComboBox>("Combt")->setCurrentText(QStringLiteral("9600"));
        Find<QAbstractButton>("cmdOpenPort")->click();
        FuzzCheck(m_window->Comm().PortOpen(), "port 1 opens");

        m_poll = Find<QTimer>("timerPCComm");
        m_reply = Find<QTimer>("Timer1");
        m_deadline = Find<QTimer>("ReplyDeadline");
        m_guard = Find<QTimer>("LineGuard");
        m_monitor = Find<QPlainTextEdit>("txtMonitor");
        m_clear = Find<QAbstractButton>("Command23");
        m_fine = Find<QCheckBox>("temp_High");
        BuildFields();
    }

    struct Exchange {
        int kind = 0;
        bool fine = false;
        std::uint8_t station = 0;
        bool echo = false;
        bool writeMany = false;
        bool secondClick = false;
        ByteFrame bytes; // what the device sends
    };

    void Run(const Exchange& x)
    {
        m_fine->setChecked(x.fine);
        m_clear->click(); // keeps the log from growing without end
        // Each input long after the one before: nothing it left unanswered
        // can still come, and no request waits for the line to get in step.
        m_ticks.Advance(16'000);
        // The fake's records grow with every request: without this each input
        // would end with more allocated than freed, and a leak check.
        m_fake.ClearCalls();
        m_fake.ClearWritten();
        const std::vector<QString> before = States();
        const QString logBefore = m_monitor->toPlainText();

        // As a button does: the kind, then the request; detection sends none.
        m_window->SetPendingKind(static_cast<RequestKind>(x.kind));
        const ByteFrame request = *BuildRequestFrame(RequestText(x.kind, x.station, x.writeMany));
        const ByteFrame second = *BuildRequestFrame(RequestText(0, x.station, false));
        if (x.kind != -1)
            m_window->SendFrame(request);
        ByteFrame received = x.echo ? request : ByteFrame{};
        received.insert(received.end(), x.bytes.begin(), x.bytes.end());
        m_fake.Feed(received);

        bool secondSent = false;
        if (x.secondClick && x.kind != -1) {
            Poll();
            const bool settled = !m_window->RequestOutstanding();
            m_window->SetPendingKind(RequestKind::Write);
            m_window->SendFrame(second);
            FuzzCheck(m_fake.Written().size() == (settled ? 2U : 1U),
                      "a second click goes out only once the first request is settled");
            secondSent = true;
        }
        for (int i = 0; i < 4; ++i)
            Poll();
        // The operator waits: each timer that runs is run out, until none is.
        for (int round = 0; round < 8 && AnyTimerRunning(); ++round) {
            if (m_reply->isActive())
                QMetaObject::invokeMethod(m_reply, "timeout", Qt::DirectConnection);
            if (m_deadline->isActive()) {
                m_ticks.Advance(1000);
                QMetaObject::invokeMethod(m_deadline, "timeout", Qt::DirectConnection);
            }
            if (m_guard->isActive()) {
                m_ticks.Advance(500);
                QMetaObject::invokeMethod(m_guard, "timeout", Qt::DirectConnection);
            }
            Poll();
        }
        FuzzCheck(!AnyTimerRunning(), "every request is settled in the end");
        FuzzCheck(!m_window->RequestOutstanding() && m_window->QueuedRequests() == 0, "nothing is left waiting");
        FuzzCheck(m_window->Comm().PortOpen(), "handling a reply leaves the port open");
        FuzzCheck(static_cast<int>(m_window->PendingKind()) == (secondSent ? 0 : x.kind), "the cycle keeps the pending kind");

        const std::vector<QString> after = States();
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            CheckAllowed(m_fields[i], after[i]);

        // The log: the request, at most one answer, the second request.
        const QStringList lines = m_monitor->toPlainText().mid(logBefore.size()).split(u'\n', Qt::SkipEmptyParts);
        qsizetype at = 0;
        const auto next = [&lines, &at]() { return at < lines.size() ? lines[at++] : QString(); };
        std::optional<Answer> answer;
        if (x.kind == -1) {
            FuzzCheck(lines.isEmpty(), "while detection owns the line nothing is logged");
            FuzzCheck(static_cast<std::size_t>(m_window->Comm().DataLen()) == received.size(),
                      "detection's bytes are left to it");
            m_window->Comm().GetData(); // not this window's to take; the next input starts clean
        } else {
            FuzzCheck(next() == QStringLiteral("发送: ") && next() == Hex(request), "the request is logged as sent");
            if (at < lines.size() && lines[at] == QStringLiteral("接收: ")) {
                ++at;
                const auto bytes = HexTextToBytes(next().toStdString());
                FuzzCheck(bytes.has_value(), "a received line holds hex");
                answer = AnswerIn(request, *bytes);
                FuzzCheck(answer.has_value(), "only an answer is logged as received", Hex(*bytes).toStdString());
                FuzzCheck(std::search(received.begin(), received.end(), bytes->begin(), bytes->end()) != received.end(),
                          "the answer is bytes the line brought, as they came");
            }
            if (secondSent) {
                // A second request shaped like the first, whose answer may
                // still come (none came, or a write's lone copy that may be
                // the echo), waits behind a read of another shape; with
                // nothing more on the line that read goes unanswered, and the
                // second request never goes out.
                FuzzCheck(next() == QStringLiteral("发送: "), "the second request is logged as sent");
                const QString sent = next();
                FuzzCheck(sent == Hex(second) || (second == request && sent == Hex(StepRead(x.station))),
                          "the second request is logged as sent, or the read that gets the line in step for it",
                          sent.toStdString());
            }
            FuzzCheck(at == lines.size(), "nothing else is logged",
                      m_monitor->toPlainText().mid(logBefore.size()).toStdString());
        }

        const bool values = answer && !answer->exception;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            const std::optional<QString> expected =
                values ? m_fields[i].Expected(x.kind, x.fine, answer->reply) : std::nullopt;
            FuzzCheck(after[i] == expected.value_or(before[i]),
                      !answer          ? "bytes that answer nothing change no field"
                      : !values        ? "an exception reply changes no field"
                      : expected       ? "a field shows the decoding of its register"
                                       : "a reply changes no field it does not hold",
                      m_fields[i].name.toStdString() + " kind " + std::to_string(x.kind) + ": \"" +
                          before[i].toStdString() + "\" -> \"" + after[i].toStdString() + "\", expected \"" +
                          expected.value_or(before[i]).toStdString() + "\"");
        }
        FuzzCheck(m_fake.PendingBytes() == 0, "every byte was read");

        // The widgets post update and layout events; with no event loop they
        // would pile up, and every post scans the queue. Posted events only:
        // the window's timers must still fire by hand alone.
        QCoreApplication::sendPostedEvents();
    }

    void Poll()
    {
        m_ticks.Advance(50);
        QMetaObject::invokeMethod(m_poll, "timeout", Qt::DirectConnection);
    }

    bool AnyTimerRunning() const { return m_reply->isActive() || m_deadline->isActive() || m_guard->isActive(); }

private:
    template <typename T>
    T* Find(const char* name)
    {
        auto* control = m_window->findChild<T*>(QString::fromUtf8(name));
        FuzzCheck(control != nullptr, "control exists", name);
        return control;
    }

    void AddBox(const QString& name, Allowed allowed, std::vector<Reading> readings)
    {
        m_fields.push_back(
            Field{name, Find<QLineEdit>(name.toUtf8().constData()), nullptr, std::move(allowed), -2, std::move(readings)});
    }

    void AddList(const QString& name, int forbiddenIndex, int kind)
    {
        m_fields.push_back(Field{name, nullptr, Find<QComboBox>(name.toUtf8().constData()), {}, forbiddenIndex,
                                 {{kind, RegisterPos(0), Shown::ListIndex}}});
    }

    // Which register of which kind's reply each field shows, and what it may
    // show at all: the text it was created with, the blank a read button
    // leaves, or a value.
    void BuildFields()
    {
        constexpr int kTemperatureKinds[] = {2, 3, 4, 5, 11, 12, 13, 14};
        for (std::size_t n = 0; n < 8; ++n) {
            const int i = static_cast<int>(n);
            const std::size_t alone = RegisterPos(0);
            AddBox(QStringLiteral("CH%1").arg(i + 1), Temperature({"", " "}),
                   {{kTemperatureKinds[n], alone, Shown::Temperature}, {6, RegisterPos(n), Shown::Temperature}});
            AddBox(QStringLiteral("just%1").arg(i + 1), Hundredths({"0", " "}),
                   {{31 + i, alone, Shown::Hundredths}, {39, RegisterPos(n), Shown::Hundredths}});
            AddBox(QStringLiteral("Array_type_CH%1").arg(i + 1), Whole({"0", "", "3950"}, 65535),
                   {{20 + i, alone, Shown::Unsigned}, {28, RegisterPos(n), Shown::Unsigned}});
            AddBox(QStringLiteral("RES%1").arg(i), Whole({""}, 0x7FFFFFFF),
                   {{50 + i, alone, Shown::Unsigned},
                    {58, RegisterPos(n), Shown::Unsigned},
                    {60 + i, alone, Shown::DoubleWord},
                    {68, RegisterPos(2 * n), Shown::DoubleWord}});
        }
        AddBox(QStringLiteral("random_ID"), Whole({""}, 65535), {{7, RegisterPos(0), Shown::Unsigned}});
        AddBox(QStringLiteral("NtcTemp"), Temperature({"1"}), {{8, RegisterPos(0), Shown::ModuleTemperature}});
        AddBox(QStringLiteral("fhGPRSaddr"), Whole({"1", " "}, 65535), {{9, RegisterPos(0), Shown::Unsigned}});
        AddList(QStringLiteral("bt"), 8, 10); // 43000 baud is never left selected
        AddList(QStringLiteral("usart_stop"), -2, 40);
        AddList(QStringLiteral("usart_PS"), -2, 41);
    }

    std::vector<QString> States() const
    {
        std::vector<QString> states;
        states.reserve(m_fields.size());
        for (const Field& field : m_fields)
            states.push_back(field.State());
        return states;
    }

    static void CheckAllowed(const Field& field, const QString& state)
    {
        if (field.box != nullptr) {
            FuzzCheck(field.allowed(state), "a field holds a text its decoding can give",
                      field.name.toStdString() + " = \"" + state.toStdString() + "\"");
            return;
        }
        const int index = field.list->currentIndex();
        FuzzCheck(index >= -1 && index < field.list->count(), "a list selects an entry or none", field.name.toStdString());
        FuzzCheck(index != field.forbiddenIndex, "a list never keeps its forbidden entry", field.name.toStdString());
    }

    QTemporaryDir m_config;
    FakeSerialLibrary m_fake;
    ManualTicks m_ticks{1000};
    std::unique_ptr<frmMain> m_window;
    QTimer* m_poll = nullptr;
    QTimer* m_reply = nullptr;
    QTimer* m_deadline = nullptr;
    QTimer* m_guard = nullptr;
    QPlainTextEdit* m_monitor = nullptr;
    QAbstractButton* m_clear = nullptr;
    QCheckBox* m_fine = nullptr;
    std::vector<Field> m_fields;
};

Bench* g_bench = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // One application and one window for the whole run; Qt must not see
    // libFuzzer's own arguments.
    (void)argc;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    // The application lives until the process ends and is never destroyed:
    // torn down by the exit handlers, Qt leaves its font engines cached
    // where nothing points at them, and the leak check that runs after them
    // would report those.
    static auto* app = new QApplication(qtArgc, qtArgv);
    (void)app;
    static Bench bench;
    g_bench = &bench;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    Bench::Exchange x;
    x.kind = kKinds[(data[0] & 0x3F) % std::size(kKinds)];
    x.fine = (data[0] & 0x40) != 0;
    const bool withCrc = (data[0] & 0x80) != 0;
    x.station = kStations[data[1] & 0x03];
    x.echo = (data[1] & 0x04) != 0;
    x.writeMany = (data[1] & 0x08) != 0;
    x.secondClick = (data[1] & 0x10) != 0;

    x.bytes.assign(data + 2, data + std::min(size, kMaxReply + 2));
    if (withCrc) {
        x.bytes.resize(std::min(x.bytes.size(), kMaxReply - 2));
        const auto length = static_cast<std::int16_t>(x.bytes.size());
        x.bytes.resize(x.bytes.size() + 2);
        AppendCrc16(x.bytes, length, x.bytes[x.bytes.size() - 2], x.bytes[x.bytes.size() - 1]);
    }
    g_bench->Run(x);
    return 0;
}
