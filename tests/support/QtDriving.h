#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Fires a timer's tick at once, as the event loop would when it is due, so
// tests step time by hand instead of waiting for it. A missing timer or a
// tick that cannot be invoked fails the test: a tick that never ran must not
// pass for one that did.
inline void FireTimer(QTimer* timer)
{
    ASSERT_NE(timer, nullptr) << "no timer to fire";
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection))
        << "timer " << timer->objectName().toStdString() << " did not tick";
}

// Runs the event loop until the condition holds or the bound passes; for
// tests that must wait on a real device or process.
inline bool WaitFor(const std::function<bool()>& condition, int boundMs = 5000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
