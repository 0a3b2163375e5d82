#pragma once

// The whole test process stands still for `seconds` (stopped, as Ctrl-Z or a machine that slept
// stops it): a child of its own sends it SIGCONT then. Only async-signal-safe calls in the child.

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvex::test {

inline void standStill(unsigned seconds) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::sleep(seconds);
        ::kill(parent, SIGCONT);
        ::_exit(0);
    }
    ::kill(parent, SIGSTOP);
    ::waitpid(child, nullptr, 0);
}

} // namespace orvex::test
