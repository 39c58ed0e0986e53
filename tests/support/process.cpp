/*
 * Runs a command as a child whose three standard streams are one end of a socket pair, so a single
 * descriptor carries input and output. The constructor starts it, finish answers prompts and
 * collects the output until the channel closes, and the destructor kills a child that was not
 * waited for. A pid_ of 0 means that the child has been reaped.
 */
#include "tests/support/process.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

Process::Process(const Command& command) : name_(command.at(0))
{
    std::vector<char*> words;
    for (const std::string& word : command)
        words.push_back(const_cast<char*>(word.c_str()));
    // execvp needs a null at the end. The pointers borrow the strings of `command`, which stay
    // alive until then.
    words.push_back(nullptr);

    int ends[2];
    // Close-on-exec drops both original ends in the new program. The copies that dup2 makes do not
    // inherit the flag.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || (pid_ = fork()) < 0)
        throw std::runtime_error("cannot start " + name_);

    if (pid_ == 0) {
        // Covers a parent that dies without running the destructor.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(ends[1], stream);
        execvp(words[0], words.data());
        perror(words[0]);
        // Not exit, which would run the parent's static destructors in this copy of it.
        _exit(127);
    }
    // While the parent held this end open, read would never report the end of the output.
    close(ends[1]);
    channel_ = ends[0];
}

Process::~Process()
{
    if (pid_ != 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(channel_);
}

Outcome Process::finish(const std::vector<Exchange>& dialogue)
{
    using namespace std::chrono;
    // One deadline for the whole run, not for each read.
    const auto deadline = steady_clock::now() + time_limit;

    std::string output;
    auto exchange = dialogue.begin();
    for (size_t answered = 0;;) {
        pollfd ready = {.fd = channel_, .events = POLLIN, .revents = 0};
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) == 0)
            throw std::runtime_error(name_ + " ran out of time:\n" + output);

        char block[4096];
        const ssize_t count = read(channel_, block, sizeof block);
        if (count <= 0)
            break;
        output.append(block, count);

        // The search covers everything since the last answer, so a prompt split across two blocks
        // is found and an old one is not answered twice. Each block read triggers at most one
        // reply.
        if (exchange != dialogue.end() && output.find(exchange->prompt, answered) != output.npos) {
            send(channel_, exchange->reply.data(), exchange->reply.size(), MSG_NOSIGNAL);
            answered = output.size();
            ++exchange;
        }
    }

    int status;
    waitpid(pid_, &status, 0);
    pid_ = 0;

    // A serial console ends its lines with both.
    std::erase(output, '\r');
    // A child that was ended by a signal has no exit status and gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string output_of(const Command& command, const std::vector<Exchange>& dialogue)
{
    const Outcome outcome = Process(command).finish(dialogue);
    if (outcome.exit_code != 0)
        throw std::runtime_error(command[0] + " ended with " + std::to_string(outcome.exit_code) + ":\n" +
                                 outcome.output);
    return outcome.output;
}
