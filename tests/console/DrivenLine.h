#pragma once

#include "WindowFixture.h"

#include <cstdint>
#include <vector>

// A transmitter at station 1 over the fake line, and a clock that moves 1 ms
// at a time, running each of the window's timers when it is due: the 50 ms
// poll, the answer poll, Timer1 after a silence, the answer deadline from
// each send and the quiet spell after a missed answer.
class DrivenLine : public WindowFixture {
protected:
    struct Unit {
        std::uint32_t latencyMs = 20; // from a request to its whole answer
        bool echo = false;            // the adapter hands back every request
        bool silent = false;          // nothing but the echo comes back
    };

    void StartDriven(Unit unit, bool advanced)
    {
        StartOpen();
        window->SetAdvancedView(advanced);
        Box("Slaveaddr")->setText(QStringLiteral("1"));
        fake.SetWriteHook([this, unit](std::int32_t, const ByteFrame& request) {
            const std::uint32_t now = ticks.GetTickCount();
            m_sentAt.push_back(now);
            if (unit.echo)
                m_due.push_back({now, request});
            if (unit.silent || request.size() < 4)
                return;
            const ByteFrame answer = request[1] == 0x06        ? request
                                     : request.at(3) == 0x28 ? WithCrc("01 03 02 00 FD")
                                                              : WithCrc("01 03 02 01 00");
            m_due.push_back({now + unit.latencyMs, answer});
        });
        QObject::connect(&window->Comm(), &cComm::OnComm, window.get(), [this] { m_timer1Due = Now() + 300; });
        // The deadline is started right after the send, at the request's own interval.
        QObject::connect(&window->Comm(), &cComm::OnSend, window.get(), [this] { m_sendTick = Now(); });
        QObject::connect(&window->Comm(), &cComm::OnReceived, window.get(), [this] { GuardRestarted(); });
    }

    std::uint32_t Now() { return ticks.GetTickCount(); }

    void GuardRestarted()
    {
        if (Timer("LineGuard")->isActive())
            m_guardDue = Now() + static_cast<std::uint32_t>(Timer("LineGuard")->interval());
    }

    void Run(std::uint32_t ms)
    {
        for (std::uint32_t i = 0; i < ms; ++i) {
            ticks.Advance(1);
            const std::uint32_t now = Now();
            for (auto due = m_due.begin(); due != m_due.end();) {
                if (due->at <= now) {
                    fake.Feed(due->bytes);
                    due = m_due.erase(due);
                } else {
                    ++due;
                }
            }
            if (now % 50 == 0)
                FireTimer(Timer("timerPCComm"));
            if (now % 2 == 0 && Timer("AnswerPoll")->isActive())
                FireTimer(Timer("AnswerPoll"));
            if (Timer("Timer1")->isActive() && now >= m_timer1Due)
                FireTimer(Timer("Timer1"));
            if (Timer("ReplyDeadline")->isActive()
                && now >= m_sendTick + static_cast<std::uint32_t>(Timer("ReplyDeadline")->interval())) {
                FireTimer(Timer("ReplyDeadline"));
                GuardRestarted();
            }
            if (Timer("LineGuard")->isActive() && now >= m_guardDue)
                FireTimer(Timer("LineGuard"));
        }
    }

    struct Due {
        std::uint32_t at;
        ByteFrame bytes;
    };
    std::vector<Due> m_due;
    std::vector<std::uint32_t> m_sentAt;
    std::uint32_t m_timer1Due = 0;
    std::uint32_t m_sendTick = 0;
    std::uint32_t m_guardDue = 0;
};
