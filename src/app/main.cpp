// Program entry: the help text, the headless bench, or the window.
#include <cstdio>
#include <iostream>
#include <span>

#include "app/bench.hpp"
#include "app/cli.hpp"

int main(int argc, char** argv) {
    // Skips the program name. With argc 0 the span is empty and starts at argv itself, so the
    // pointer never steps past the array; `quilm --bench` gives argc 2 and a span of one argument.
    const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
    switch (quilm::parse_command_line(args)) {
        case quilm::CliAction::Help:
            return quilm::print_help(std::cout, std::cerr);
        case quilm::CliAction::Bench:
            return quilm::run_bench(std::cout, std::cerr);
        case quilm::CliAction::Window:
            break;
    }
    std::cerr << "Error: the interactive window is not part of this build yet; run quilm --bench or quilm --help\n";
    return 1;
}
