// SIGTERM and SIGINT for the key baselines' loops: blocked for the whole process and read from
// a descriptor, so that the loop can leave the JACK server cleanly.
#pragma once

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>

// Call before JACK or Qt start threads, so that they inherit the mask and the signals reach the
// loop only. Returns the descriptor to poll, or -1 after telling why.
inline int BlockStopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int descriptor = signalfd(-1, &stop, SFD_CLOEXEC);
    if (descriptor < 0) {
        std::perror("signalfd");
    }
    return descriptor;
}
