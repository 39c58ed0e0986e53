#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

using Command = std::vector<std::string>;

/// Types `reply` once `prompt` has appeared.
struct Exchange {
    std::string prompt;
    std::string reply;
};

struct Outcome {
    int exit_code;
    std::string output; ///< standard output and standard error, as they came
};

/// A child process. It does not outlive its owner.
class Process {
public:
    explicit Process(const Command& command);
    Process(const Process&) = delete;
    ~Process();

    /// Holds the dialogue and waits for the end. Throws, with the output so far, if the time limit passes.
    Outcome finish(const std::vector<Exchange>& dialogue = {});

private:
    static constexpr std::chrono::seconds time_limit{90};

    std::string name_;
    pid_t pid_;
    int channel_;
};

/// The output of a command that has to succeed. Throws, with that output, if it does not.
std::string output_of(const Command& command, const std::vector<Exchange>& dialogue = {});
