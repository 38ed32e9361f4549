#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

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

// The first top-level widget of type T (a window, a message box), or nullptr.
template <typename T>
T* TopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget))
            return found;
    }
    return nullptr;
}
