#include "platform/terminal/child_wait.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>

#include "platform/terminal/signals.h"

namespace ferrule::terminal {

void wait_for_child(pid_t child) {
    hand_requests_to(child);
    for (;;) {
        const unsigned continues = continue_count();
        siginfo_t info{};
        // WNOWAIT: a stop stays reported for as long as it lasts, so it can be asked again.
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WSTOPPED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (info.si_code != CLD_STOPPED) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        // This process was stopped and continued since: with the child, perhaps (Ctrl+Z stops
        // the whole job), so whether it is still stopped is asked again.
        if (continue_count() != continues) continue;
        // A request to end was passed on while the child was stopped: it must run to act on it.
        if (held_end_request() == 0) stop_by_signal(info.si_status);
        ::kill(child, SIGCONT);
    }
    hand_requests_to(0);
    if (const int request = held_end_request()) end_by_signal(request);
}

}  // namespace ferrule::terminal
