/*
 * Runs test work in forked children whose writing is cut short, by a file size limit or by
 * SIGKILL, while the parent lives on to look at what they left.
 */
#include "support/InterruptedWrites.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

int runWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& work)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(125);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(work());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // Only the low eight bits of the result survive: 256 comes back as 0.
    return WEXITSTATUS(status);
}

void killDuringSaves(int killAt, const std::function<void(int round)>& save)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        for (int round = 0;; ++round) {
            // The parent learns of each round as it begins; the child never outlives the kill.
            const char tick = 1;
            if (write(pipeEnds[1], &tick, 1) != 1)
                _exit(1);
            save(round);
        }
    }
    // With the parent's write end closed, read reports end of file instead of blocking if the
    // child dies early.
    close(pipeEnds[1]);
    char tick = 0;
    // One tick is read for each round begun: killAt 2 takes three ticks, for rounds 0, 1 and 2.
    for (int started = 0; started <= killAt; ++started)
        if (read(pipeEnds[0], &tick, 1) != 1)
            break;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
}

} // namespace TestSupport
