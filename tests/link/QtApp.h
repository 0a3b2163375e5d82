#pragma once

#include <QCoreApplication>

// The event loop the waits pump needs; one for the whole test program.
inline void ensureQtApp() {
    static int argc = 1;
    static char name[] = "link-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}
