// The time the session's checks take before Qt starts (Session::problem: the limits, the
// platforms, the display), once per process as at a real start: each start is a child of its
// own, a moment apart, since an X server whose last client leaves resets.
//     session_checks_bench [STARTS]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/qt/desktop/session.h"

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::vector<double> ms;
    for (int i = 0; i < starts; ++i) {
        int out[2];
        if (pipe(out) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            infusotto::qt::Session session(infusotto::AppIdentity{.title = "bench"});
            const auto from = std::chrono::steady_clock::now();
            const bool problem = session.problem().has_value();
            const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
            const double sent = problem ? -1 : took;
            _exit(write(out[1], &sent, sizeof sent) == sizeof sent ? 0 : 1);
        }
        close(out[1]);
        double got = -1;
        const bool read_one = read(out[0], &got, sizeof got) == sizeof got;
        close(out[0]);
        waitpid(child, nullptr, 0);
        if (!read_one || got < 0) {
            std::fprintf(stderr, "the checks refused to start (is DISPLAY an X server?)\n");
            return 1;
        }
        ms.push_back(got);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("Session::problem(), %d starts: best %.3f ms, median %.3f ms, worst %.3f ms\n", starts, ms.front(),
                ms[ms.size() / 2], ms.back());
    return 0;
}
