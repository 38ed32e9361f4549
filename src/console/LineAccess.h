#pragma once

#include "line/FiguresFeed.h"
#include "line/MasterCore.h"
#include "protocol/ByteFrame.h"
#include "protocol/ReplyCheck.h"

#include <QMetaObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class ExchangeObserver;
class QObject;

// The main window's line as the advanced windows see it: submit a request and
// get its answer, the station the operator chose, the line's pace and kind,
// and what is judged on it. The windows know nothing else of the main window
// (no controls, no object names), so none of them depends on frmMain.
class LineAccess {
public:
    // What became of the request: a reply taken (Replied(), `answer` holds
    // its check), none by the deadline (NoReply, BadReply, or out of step),
    // or the line closed or lost before (LineFailed).
    using AnswerHandler = std::function<void(const Exchange& exchange)>;
    using JudgedHandler = std::function<void(const ReplyCheck& check)>;

    // While an answer is awaited on a port whose library cannot say when
    // bytes come, the line is read this often, so that it is taken within a
    // few milliseconds of its last byte rather than at the port object's
    // next 50 ms poll; an answer is timed no finer than this there.
    static constexpr std::chrono::milliseconds kAnswerPoll{2};

    virtual ~LineAccess() = default;

    virtual bool PortOpen() const = 0;
    // The request takes its turn on the line behind the operator's clicks,
    // and its answer goes to `done`. A quiet request leaves no line in the
    // monitor. False, and `done` never called, when nothing can be sent now
    // (the port is closed, or detection holds the ports).
    virtual bool SubmitRequest(const ByteFrame& frame, AnswerHandler done, bool quiet) = 0;
    // The same with a deadline of its own, from the send, for a caller that
    // knows how soon an answer must come (a bus scan: wire time and
    // turnaround). After a miss the line is kept quiet that long at most.
    virtual bool SubmitRequest(const ByteFrame& frame, AnswerHandler done, bool quiet,
                               std::chrono::milliseconds deadline) = 0;
    // The frame of the request on the line, nullptr between requests: tells
    // whose request the frames handed to OnJudged were judged against.
    virtual const ByteFrame* FrameOnLine() const = 0;
    // Calls `handler`, while `context` lives, with every frame taken off the
    // line while a request was pending, as judged against that request.
    virtual QMetaObject::Connection OnJudged(QObject* context, JudgedHandler handler) = 0;
    // Calls `handler`, while `context` lives, each time "打开" has opened the port.
    virtual QMetaObject::Connection OnPortOpened(QObject* context, std::function<void()> handler) = 0;
    // Shown every request and assembler step from now on; nullptr for none.
    virtual void ObserveExchanges(ExchangeObserver* observer) = 0;

    // Whether the port's map entry names a network gateway.
    virtual bool PortIsGateway() const = 0;
    // The pace the port frame sets (rate, stop bits, parity), for wire times.
    virtual LinePace Pace() const = 0;

    // The station in "地址" as a number; when the box holds none in 0 to 247
    // the operator is told so, as for a panel's click, and nullopt comes back.
    virtual std::optional<std::uint8_t> ChosenStation() = 0;
    // Puts a station into "地址", as the operator would type it.
    virtual void ChooseStation(int station) = 0;
};
