// The command line: which of the three paths the program takes, and the
// help text. Arguments are compared whole and byte for byte, so a case
// variant, a single-dash long option or bytes that are not text are simply
// not options.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace quilm {

enum class CliAction { Help, Bench, Window };

// Help wins over the bench wherever the arguments stand; anything else is
// ignored. `args` excludes the program name.
CliAction parse_command_line(std::span<const char* const> args);

// The usage and capability text, ending with a newline.
std::string_view help_text();

// Writes the help text to `out`; returns the exit status: 0, or 1 with a
// message on `err` when the text could not be written (a full disk, a
// closed pipe), so a caller never takes a lost text for a printed one.
int print_help(std::ostream& out, std::ostream& err);

}  // namespace quilm
