// The data folder: where everything the program keeps between runs lives,
// as plain files in six sub-folders below ~/.local/share/quilm. There is no
// index; every list is rebuilt by reading the folder. Writes replace a file
// atomically (a temporary file beside it, then a rename, then a sync of the
// folder) so a failed or interrupted save never destroys the previous good
// copy, and file names that could leave the sub-folder are refused. A save
// under a name the user typed never replaces a file that holds another
// name: it takes the next numbered file name instead and says so.
// Listings are lenient about the folder and strict about the files:
// whatever cannot be read is skipped, and a symbolic link is followed only
// to a file inside the data folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "scene/blueprint.hpp"

namespace quilm {

// Listing skips files larger than this: no scene or blueprint comes near
// it, and a huge or endless file must not stall start-up.
inline constexpr std::uintmax_t MAX_LISTED_FILE_BYTES = 64ull << 20;

// The full path of a written file, or the reason the write failed. A save
// that succeeded may still carry a note: the file is in place, but the
// folder could not be synced, so the rename might not survive a power loss;
// or, for a named save, the name was repaired or found its usual file
// taken. Several notes are joined by "; ".
struct StoreResult {
    std::filesystem::path path;
    std::string error;
    std::string note{};
    bool ok() const { return error.empty(); }
};

// The data folder joined with `sub`, created with its parents on every call.
// The first form ignores a failure to create, which suits the listings: a
// folder that is not there simply lists nothing. The second sets `ec` to the
// cause, so a write can name it instead of the "No such file or directory"
// its open would see in a folder that was never made.
std::filesystem::path storage_dir(std::string_view sub);
std::filesystem::path storage_dir(std::string_view sub, std::error_code& ec);

// The file name for a design or scene the user named: every letter or digit
// of any script and '-' stay, every other character (a stray byte counts as
// one) becomes '_', then `extension` follows; a stem of nothing but '_'
// gives `fallback` instead. Whatever was typed, the result is one plain
// path element.
std::string file_name_from_user_name(std::string_view name, std::string_view extension,
                                     std::string_view fallback);

// Writes `text` as the whole file `name` in the sub-folder. The error text
// is the system's message for the error followed by " (os error N)"; when
// the sub-folder cannot be created that is the error of creating it. A name
// that is empty, ".", "..", or holds '/' or NUL is refused, with the name
// shown escaped in the message.
StoreResult save_text_item(std::string_view sub, std::string_view name, std::string_view text);
StoreResult export_binary_asset(std::string_view sub, std::string_view name,
                                std::span<const std::uint8_t> bytes);

// Takes the next piece of a streamed file; false once a write has failed,
// after which the producer should stop: the file is lost either way.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;
// Hands the whole file to the sink in order. Returns why it gave up, or an
// empty text when the file is complete.
using ByteProducer = std::function<std::string(const ByteSink&)>;

// The most bytes of a streamed file held in memory at once by the store;
// a piece at least this large is written from the producer's own memory.
inline constexpr std::size_t STREAM_BUFFER_BYTES = 256u << 10;

// The same write for a file too large to build in memory first: the
// producer's pieces go to the temporary as they come. A producer that
// gives up, a failed write, or a throw out of the producer (which is let
// through) leaves the previous file of that name whole and no temporary.
// The error is the failed write's system text, else the producer's reason.
StoreResult export_streamed_asset(std::string_view sub, std::string_view name,
                                  const ByteProducer& produce);

// A kind of file that carries the name the user gave it (scenes,
// blueprints). Different names can map onto one file name, so the name a
// file holds, not its file name, says whose it is.
struct NamedFileKind {
    std::string_view sub;        // the sub-folder
    std::string_view what;       // what one file holds, for the notes: "scene"
    std::string_view extension;  // with its dot
    std::string_view fallback;   // the file of a name that keeps no letter or digit
    // The name a file's text holds, or nothing when the text does not read.
    std::optional<std::string> (*name_in)(std::string_view text);
};

// The text of an item under a name, or why it cannot be written.
struct ItemText {
    std::string text;
    std::string error;
};

// Saves an item under the name the user typed. A name that is not valid
// UTF-8 is repaired first (every invalid sequence becomes U+FFFD), since
// the listings skip files that do not decode; `text_of` is handed the
// repaired name. The file is the first of "<stem><ext>", "<stem>_2<ext>",
// "<stem>_3<ext>", ... (from file_name_from_user_name) that is free or
// already holds this name: a file holding another name, or one that does
// not read at all (perhaps a damaged save of the user's), is never
// replaced. The note says when the name was repaired and when the usual
// file held something else, besides the folder-sync note.
StoreResult save_named_item(const NamedFileKind& kind, std::string_view name,
                            const std::function<ItemText(std::string_view name)>& text_of);

// A success message followed by the save's note in parentheses, if any.
std::string with_note(std::string message, const StoreResult& result);

// Contents of every regular file in the sub-folder with the extension
// (given with or without its dot) that reads as UTF-8, in directory order.
std::vector<std::string> list_text_items(std::string_view sub, std::string_view extension);
// The same texts handed over one at a time, so a reader that keeps only
// what it parses never holds more than one whole file.
void visit_text_items(std::string_view sub, std::string_view extension,
                      const std::function<void(std::string&&)>& visit);

// (stem, full path) of every regular file with the extension, sorted by
// stem in descending byte order, stable. For a link into the data folder
// the path is the file it names.
std::vector<std::pair<std::string, std::filesystem::path>> list_binary_files(std::string_view sub,
                                                                             std::string_view extension);

// Every blueprint file of `targets` or `projectiles` that parses, sorted by
// name in ascending byte order, stable.
std::vector<PixelBlueprint> list_saved_blueprints(std::string_view folder);

}  // namespace quilm
