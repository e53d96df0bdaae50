// Program entry: the help text, the headless bench, or the window.
#include <cstdio>
#include <iostream>
#include <span>

#include "app/bench.hpp"
#include "app/cli.hpp"
#include "shell/shell.hpp"

// Passes the arguments after the program name to the parser, and the chosen action's function
// supplies the exit code. An argc of zero yields an empty span, so the count cannot go negative.
int main(int argc, char** argv) {
    const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0),
                                            argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
    switch (quilm::parse_command_line(args)) {
        case quilm::CliAction::Help:
            return quilm::print_help(std::cout, std::cerr);
        case quilm::CliAction::Bench:
            return quilm::run_bench(std::cout, std::cerr);
        case quilm::CliAction::Window:
            break;
    }
    return quilm::run_window(std::cerr);
}
