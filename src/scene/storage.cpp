// File-system layer of the data folder on POSIX calls, so every failure
// carries the system's own errno text and a FIFO or device file can be
// recognised before anything blocks on it.
//
// A write lands in a temporary file beside its target, is synced, renamed
// over the target and the folder is synced after the rename, so a save
// that reported success without a note survives a power loss and a failed
// one leaves the old file. Once the rename is done the new file is what
// every reader sees, so a folder that cannot be synced after it (one that
// may be written but not read cannot even be opened for the sync) only
// earns the save a note: reporting a failure would send the user to retry
// a save that took.
// A save killed half way leaves its temporary behind; those are recognised
// by their name pattern and removed whenever the folder is listed or
// written again, once the process that wrote them is gone.
#include "scene/storage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "common/text.hpp"

namespace quilm {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// The file-system library reports POSIX failures with their errno value;
// anything else has no error number to show.
std::string os_error_text(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return os_error_text(ec.value());
    return ec.message();
}

// A name stays inside its sub-folder only when it is a single path element.
bool safe_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

fs::path data_root() {
    const char* home = std::getenv("HOME");
    return (home ? fs::path(home) : fs::path(".")) / ".local" / "share" / "quilm";
}

// ------------------------------------------------------------- temporaries

// Longest file name the usual file systems take, in bytes.
constexpr std::size_t NAME_LIMIT = 255;
constexpr std::string_view TEMP_MARK = ".part";
// A temporary whose writer may still be alive is left alone unless it is
// this old: a process id can be reused, but no save takes minutes.
constexpr std::time_t STALE_AFTER_SECONDS = 10 * 60;

// "." + as much of the target's name as fits + ".part<pid>-<n>". The dot in
// front keeps every listing from taking it for a finished file, and the
// name is cut (at a character boundary) so that a target name at the limit
// still gets a temporary the file system accepts.
std::string temp_name(std::string_view name, long pid, std::uint64_t n) {
    const std::string tail = std::string(TEMP_MARK) + std::to_string(pid) + "-" + std::to_string(n);
    std::size_t keep = std::min(name.size(), NAME_LIMIT - 1 - tail.size());
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + std::string(name.substr(0, keep)) + tail;
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id when `name` is one of our temporaries.
std::optional<long> temp_writer(std::string_view name) {
    if (!name.starts_with('.')) return std::nullopt;
    const std::size_t mark = name.rfind(TEMP_MARK);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    const std::string_view tail = name.substr(mark + TEMP_MARK.size());
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || !all_digits(tail.substr(0, dash)) ||
        !all_digits(tail.substr(dash + 1)) || dash > 9)
        return std::nullopt;
    return std::stol(std::string(tail.substr(0, dash)));
}

bool process_gone(long pid) {
    if (pid <= 0 || pid > INT_MAX) return true;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporaries of saves that can no longer finish: their writer
// is gone, or they are too old to belong to a write still in progress.
void remove_stale_temporaries(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const long self = static_cast<long>(::getpid());
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::optional<long> writer = temp_writer(e->d_name);
        if (!writer) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool old = now - st.st_mtime > STALE_AFTER_SECONDS;
        if (old || (*writer != self && process_gone(*writer))) ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// ------------------------------------------------------------------ writing

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable. File systems that cannot sync a folder
// say so with EINVAL or ENOTSUP; there the rename is as durable as it gets.
int sync_folder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (err == EINVAL || err == ENOTSUP) err = 0;
    return err;
}

// How filling a temporary ended: complete (`err` 0, `reason` empty), a
// write the system refused (`err`), or a producer that gave up (`reason`).
struct Filled {
    int err = 0;
    std::string reason;
    bool ok() const { return err == 0 && reason.empty(); }
};

// The temporary of one write. Whatever happens before the rename, a throw
// out of the code filling it included, it is closed and removed, so the
// previous file is all a reader can find.
struct Temporary {
    fs::path path;
    int fd = -1;
    bool made = false;
    bool renamed = false;

    explicit Temporary(fs::path p) : path(std::move(p)) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (fd >= 0) ::close(fd);
        if (made && !renamed) ::unlink(path.c_str());
    }
};

// The one atomic write every store goes through: `fill(fd)` writes the
// content into a fresh temporary beside the target, which is then synced,
// renamed over the target, and the folder synced.
template <class Fill>
StoreResult store(std::string_view sub, std::string_view name, Fill&& fill) {
    StoreResult out;
    if (!safe_file_name(sub) || !safe_file_name(name)) {
        out.error = "the file name \"" + escape_for_display(name) +
                    "\" is not allowed: it must be a single name " +
                    "without '/' and not \".\" or \"..\"";
        return out;
    }
    std::error_code made;
    const fs::path dir = storage_dir(sub, made);
    if (made) {
        out.error = os_error_text(made);
        return out;
    }
    remove_stale_temporaries(dir);
    const fs::path target = dir / std::string(name);
    static std::atomic<std::uint64_t> counter{0};
    Temporary temp{dir / temp_name(name, static_cast<long>(::getpid()), counter.fetch_add(1))};
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.fd < 0) {
        out.error = os_error_text(errno);
        return out;
    }
    temp.made = true;
    Filled filled = fill(temp.fd);
    if (filled.ok() && ::fsync(temp.fd) != 0) filled.err = errno;
    if (::close(std::exchange(temp.fd, -1)) != 0 && filled.ok()) filled.err = errno;
    if (filled.ok() && ::rename(temp.path.c_str(), target.c_str()) != 0) filled.err = errno;
    if (!filled.ok()) {
        out.error = filled.err != 0 ? os_error_text(filled.err) : std::move(filled.reason);
        return out;
    }
    temp.renamed = true;
    if (const int sync_err = sync_folder(dir); sync_err != 0)
        out.note = "the folder could not be synced: " + os_error_text(sync_err);
    out.path = target;
    return out;
}

StoreResult store_bytes(std::string_view sub, std::string_view name, const std::uint8_t* data,
                        std::size_t size) {
    return store(sub, name, [&](int fd) {
        Filled f;
        if (!write_all(fd, data, size)) f.err = errno;
        return f;
    });
}

// Gathers a producer's small pieces into whole buffers before they reach
// the file; a piece of a buffer or more goes straight from the caller's
// memory. After the first failed write it takes nothing more.
class BufferedFile {
  public:
    explicit BufferedFile(int fd) : fd_(fd), buffer_(new std::uint8_t[STREAM_BUFFER_BYTES]) {}

    bool put(std::span<const std::uint8_t> piece) {
        if (err_ != 0) return false;
        if (used_ + piece.size() > STREAM_BUFFER_BYTES && !flush()) return false;
        if (piece.size() >= STREAM_BUFFER_BYTES) return write(piece.data(), piece.size());
        if (!piece.empty()) std::memcpy(buffer_.get() + used_, piece.data(), piece.size());
        used_ += piece.size();
        return true;
    }

    bool flush() {
        if (err_ != 0) return false;
        const std::size_t n = std::exchange(used_, 0);
        return write(buffer_.get(), n);
    }

    int error() const { return err_; }

  private:
    bool write(const std::uint8_t* data, std::size_t size) {
        if (!write_all(fd_, data, size)) err_ = errno;
        return err_ == 0;
    }

    int fd_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;
    int err_ = 0;
};

// ------------------------------------------------------------------ listing

std::string_view strip_dots(std::string_view ext) {
    while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    return ext;
}

// The extension of a file name: after its last dot, unless that dot is the
// first character; ".." has none.
std::optional<std::string_view> extension_of(std::string_view name) {
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// Names of the directory's entries with the extension, in listing order.
std::vector<std::string> matching_names(const fs::path& dir, std::string_view ext) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return names;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        const auto e = extension_of(name);
        if (e && *e == ext) names.push_back(name);
    }
    return names;
}

bool inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// The path to open for a listed entry: the entry itself, or, for a symbolic
// link, its target when that lies inside the data folder. A link out of the
// folder is not followed: listing must not read files the user never put
// there.
std::optional<fs::path> listed_path(const fs::path& dir, const std::string& name) {
    const fs::path path = dir / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const fs::path resolved = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    const fs::path root = fs::canonical(data_root(), ec);
    if (ec || !inside(resolved, root)) return std::nullopt;
    return resolved;
}

// The whole file when it is a regular file within the size cap. Opened
// without blocking and without following a link (listed_path resolved the
// ones allowed), then checked on the open descriptor, so a FIFO or a file
// swapped for one after the listing is refused instead of waited on.
std::optional<std::string> read_regular_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) <= MAX_LISTED_FILE_BYTES) {
        std::string data;
        // A file the memory cannot hold is left out like any unreadable one.
        try {
            data.resize(static_cast<std::size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            ::close(fd);
            return std::nullopt;
        }
        std::size_t got = 0;
        bool ok = true;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (ok) {
            data.resize(got);
            out = std::move(data);
        }
    }
    ::close(fd);
    return out;
}

bool names_regular_file(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ------------------------------------------------------------ named saves

// Numbered file names tried for one name before a save gives up.
constexpr unsigned MAX_NUMBERED_FILES = 1000;

// "<stem>_<n><extension>" for the usual file "<stem><extension>", the stem
// cut (at a character boundary) so the name stays within the limit.
std::string numbered_file(std::string_view usual, std::string_view extension, unsigned n) {
    std::string_view stem = usual;
    if (stem.ends_with(extension)) stem.remove_suffix(extension.size());
    const std::string tail = "_" + std::to_string(n) + std::string(extension);
    std::size_t keep = std::min(stem.size(), NAME_LIMIT - std::min(NAME_LIMIT, tail.size()));
    while (keep > 0 && keep < stem.size() &&
           (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
        --keep;
    return std::string(stem.substr(0, keep)) + tail;
}

// What stands at a file name a named save may take.
struct Occupant {
    enum Kind { Nothing, SameName, OtherName, Unreadable } kind = Nothing;
    std::string name;  // the name an OtherName file holds
    int err = 0;       // why the name could not even be looked up
};

// Judged as the listing would: a file it shows under `name` may be
// replaced, one it shows under another name or skips must stay.
Occupant occupant(const fs::path& dir, const std::string& file, const NamedFileKind& kind,
                  std::string_view name) {
    struct stat st {};
    if (::lstat((dir / file).c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return {Occupant::Unreadable, {}, errno};
    }
    const std::optional<fs::path> path = listed_path(dir, file);
    const std::optional<std::string> text = path ? read_regular_file(*path) : std::nullopt;
    if (!text || !is_valid_utf8(*text)) return {Occupant::Unreadable, {}, 0};
    std::optional<std::string> held;
    // A file whose reading needs more memory than there is stays unread.
    try {
        held = kind.name_in(*text);
    } catch (const std::bad_alloc&) {
    }
    if (!held) return {Occupant::Unreadable, {}, 0};
    if (*held == name) return {Occupant::SameName, {}, 0};
    return {Occupant::OtherName, std::move(*held), 0};
}

}  // namespace

std::string file_name_from_user_name(std::string_view name, std::string_view extension,
                                     std::string_view fallback) {
    std::string stem;
    stem.reserve(name.size() + extension.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        char32_t cp = 0;
        const std::size_t len = decode_utf8(name, pos, cp);
        if (len > 0 && (cp == U'-' || is_unicode_alphanumeric(cp))) {
            stem.append(name.substr(pos, len));
        } else {
            stem.push_back('_');
        }
        pos += len > 0 ? len : 1;
    }
    if (stem.find_first_not_of('_') == std::string::npos) return std::string(fallback);
    return stem.append(extension);
}

fs::path storage_dir(std::string_view sub, std::error_code& ec) {
    fs::path path = data_root() / std::string(sub);
    fs::create_directories(path, ec);
    return path;
}

fs::path storage_dir(std::string_view sub) {
    std::error_code ignored;
    return storage_dir(sub, ignored);
}

StoreResult save_text_item(std::string_view sub, std::string_view name, std::string_view text) {
    return store_bytes(sub, name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

StoreResult export_binary_asset(std::string_view sub, std::string_view name,
                                std::span<const std::uint8_t> bytes) {
    return store_bytes(sub, name, bytes.data(), bytes.size());
}

StoreResult export_streamed_asset(std::string_view sub, std::string_view name,
                                  const ByteProducer& produce) {
    return store(sub, name, [&](int fd) {
        BufferedFile file(fd);
        const ByteSink sink = [&](std::span<const std::uint8_t> piece) { return file.put(piece); };
        Filled f;
        f.reason = produce(sink);
        if (f.reason.empty()) file.flush();
        // A failed write is what stopped the producer, whatever it said.
        if (file.error() != 0) {
            f.err = file.error();
            f.reason.clear();
        }
        return f;
    });
}

StoreResult save_named_item(const NamedFileKind& kind, std::string_view name,
                            const std::function<ItemText(std::string_view name)>& text_of) {
    std::vector<std::string> notes;
    const std::string repaired = lossy_utf8(name);
    if (repaired != name)
        notes.push_back("the name was not valid UTF-8 and was saved as \"" +
                        escape_for_display(repaired) + "\"");
    ItemText item = text_of(repaired);
    if (!item.error.empty()) return {{}, std::move(item.error)};
    // Other user text inside the item (a scene's bodies have names too)
    // would keep the file out of every listing just the same.
    if (!is_valid_utf8(item.text)) {
        item.text = lossy_utf8(item.text);
        notes.push_back("text in it that was not valid UTF-8 was repaired");
    }
    // The name as a listing will show it, after what the writer cleans.
    const std::string held = kind.name_in(item.text).value_or(repaired);

    std::error_code made;
    const fs::path dir = storage_dir(kind.sub, made);
    if (made) return {{}, os_error_text(made)};
    const std::string usual = file_name_from_user_name(repaired, kind.extension, kind.fallback);
    std::string file = usual;
    Occupant first;
    for (unsigned n = 1;; ++n) {
        if (n > MAX_NUMBERED_FILES)
            return {{},
                    "every file name from " + usual + " to " +
                        numbered_file(usual, kind.extension, MAX_NUMBERED_FILES) +
                        " is taken by another " + std::string(kind.what)};
        file = n == 1 ? usual : numbered_file(usual, kind.extension, n);
        Occupant o = occupant(dir, file, kind, held);
        if (o.err != 0) return {{}, os_error_text(o.err)};
        const bool free = o.kind == Occupant::Nothing || o.kind == Occupant::SameName;
        if (n == 1) first = std::move(o);
        if (free) break;
    }

    StoreResult r = save_text_item(kind.sub, file, item.text);
    if (!r.ok()) return r;
    if (file != usual) {
        const std::string what(kind.what);
        notes.push_back(first.kind == Occupant::OtherName
                            ? usual + " holds another " + what + ", \"" +
                                  escape_for_display(first.name) + "\", so this one was saved as " +
                                  file
                            : usual + " does not read as a " + what +
                                  " and was left as it is, so this one was saved as " + file);
    }
    if (!r.note.empty()) notes.push_back(std::move(r.note));
    r.note.clear();
    for (const std::string& n : notes) r.note.append(r.note.empty() ? "" : "; ").append(n);
    return r;
}

std::string with_note(std::string message, const StoreResult& result) {
    if (!result.note.empty()) message.append(" (").append(result.note).append(")");
    return message;
}

void visit_text_items(std::string_view sub, std::string_view extension,
                      const std::function<void(std::string&&)>& visit) {
    const fs::path dir = storage_dir(sub);
    remove_stale_temporaries(dir);
    for (const std::string& name : matching_names(dir, strip_dots(extension))) {
        const std::optional<fs::path> path = listed_path(dir, name);
        if (!path) continue;
        std::optional<std::string> text = read_regular_file(*path);
        if (text && is_valid_utf8(*text)) visit(std::move(*text));
    }
}

std::vector<std::string> list_text_items(std::string_view sub, std::string_view extension) {
    std::vector<std::string> texts;
    visit_text_items(sub, extension, [&](std::string&& text) { texts.push_back(std::move(text)); });
    return texts;
}

std::vector<std::pair<std::string, fs::path>> list_binary_files(std::string_view sub,
                                                                std::string_view extension) {
    const fs::path dir = storage_dir(sub);
    remove_stale_temporaries(dir);
    const std::string_view ext = strip_dots(extension);
    std::vector<std::pair<std::string, fs::path>> files;
    for (const std::string& name : matching_names(dir, ext)) {
        std::string stem = name.substr(0, name.size() - ext.size() - 1);
        if (!is_valid_utf8(stem)) continue;
        const std::optional<fs::path> path = listed_path(dir, name);
        if (!path || !names_regular_file(*path)) continue;
        files.emplace_back(std::move(stem), std::move(*path));
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    return files;
}

std::vector<PixelBlueprint> list_saved_blueprints(std::string_view folder) {
    std::vector<PixelBlueprint> out;
    visit_text_items(folder, ".qbp", [&](std::string&& text) {
        if (auto bp = PixelBlueprint::deserialize_text(text)) out.push_back(std::move(*bp));
    });
    std::stable_sort(out.begin(), out.end(), [](const PixelBlueprint& a, const PixelBlueprint& b) {
        return a.name < b.name;
    });
    return out;
}

}  // namespace quilm
