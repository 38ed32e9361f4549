#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

// For the suites on GoogleTest's own main whose tests need a Qt application
// object (Qt Serial Port's and Qt Network's notifiers, an event loop). It
// goes with the suite, as one left to the end of the program outlives Qt
// itself; under the Qt test main the application is already there.
class QtApplicationSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QCoreApplication::instance() == nullptr)
            s_application = std::make_unique<QCoreApplication>(s_argc, s_argv);
    }
    static void TearDownTestSuite() { s_application.reset(); }

private:
    static inline int s_argc = 1;
    static inline char s_name[] = "tests";
    static inline char* s_argv[] = {s_name, nullptr};
    static inline std::unique_ptr<QCoreApplication> s_application;
};
