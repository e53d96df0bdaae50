// File names of exports: a prefix made from a scene or animation name and
// the save time. The prefix keeps letters and digits of any script and
// turns everything else into '_', so a name typed by the user can never
// add a path separator, a dot sequence or a control character to a file
// name, and the time at the end keeps saves apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quilm {

// The first `max_chars` characters of `name`, each letter or digit kept and
// every other character (a stray byte counts as one) replaced by '_', then
// '_' trimmed from both ends. May be empty.
std::string export_prefix(std::string_view name, std::size_t max_chars);

// Whole seconds since the UNIX epoch, 0 when the clock is before it.
std::uint64_t unix_seconds_now();

namespace bake {

// The prefix of replay, MP4 and HTML files: at most 28 characters, "quilm"
// when nothing is left.
std::string safe_prefix(std::string_view name);

}  // namespace bake

}  // namespace quilm
