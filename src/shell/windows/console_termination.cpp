#include <windows.h>

#include <atomic>

#include "shell/termination.h"

namespace qv::shell {
namespace {

std::atomic<Frontend*> gFrontend{nullptr};

// Runs on a thread the system starts for the event; Windows ends the process once a close event's handler returns,
// so the frontend is ended here and the event reported as handled.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (Frontend* frontend = gFrontend.exchange(nullptr)) frontend->end();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void endOnTermination(Frontend& frontend) {
    gFrontend.store(&frontend);
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

}  // namespace qv::shell
