// File-system layer of the data folder on POSIX calls, so every failure
// carries the system's own errno text and a FIFO or device file can be
// recognised before anything blocks on it.
#include "scene/storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "common/text.hpp"

namespace quilm {

namespace fs = std::filesystem;

namespace {

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// A name stays inside its sub-folder only when it is a single path element.
bool safe_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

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

StoreResult store(std::string_view sub, std::string_view name, const std::uint8_t* data, std::size_t size) {
    StoreResult out;
    if (!safe_file_name(sub) || !safe_file_name(name)) {
        out.error = "the file name \"" + std::string(name) + "\" is not allowed: it must be a single name " +
                    "without '/' and not \".\" or \"..\"";
        return out;
    }
    const fs::path dir = storage_dir(sub);
    const fs::path target = dir / std::string(name);
    // The temporary name starts with a dot and ends in its own extension, so
    // no listing ever mistakes it for a finished file.
    static std::atomic<std::uint64_t> counter{0};
    const fs::path temp = dir / ("." + std::string(name) + ".part" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        out.error = os_error_text(errno);
        return out;
    }
    bool ok = write_all(fd, data, size) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        out.error = os_error_text(err);
        return out;
    }
    out.path = target;
    return out;
}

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

// The whole file when it is a regular file within the size cap. Opened
// without blocking and checked on the open descriptor, so a FIFO or a file
// swapped for one after the listing is refused instead of waited on.
std::optional<std::string> read_regular_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= MAX_LISTED_FILE_BYTES) {
        std::string data;
        data.resize(static_cast<std::size_t>(st.st_size));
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
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

fs::path storage_dir(std::string_view sub) {
    const char* home = std::getenv("HOME");
    const fs::path base = (home ? fs::path(home) : fs::path(".")) / ".local" / "share" / "quilm";
    fs::path path = base / std::string(sub);
    std::error_code ec;
    fs::create_directories(path, ec);
    return path;
}

StoreResult save_text_item(std::string_view sub, std::string_view name, std::string_view text) {
    return store(sub, name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

StoreResult export_binary_asset(std::string_view sub, std::string_view name, std::span<const std::uint8_t> bytes) {
    return store(sub, name, bytes.data(), bytes.size());
}

std::vector<std::string> list_text_items(std::string_view sub, std::string_view extension) {
    const fs::path dir = storage_dir(sub);
    std::vector<std::string> texts;
    for (const std::string& name : matching_names(dir, strip_dots(extension))) {
        auto text = read_regular_file(dir / name);
        if (text && is_valid_utf8(*text)) texts.push_back(std::move(*text));
    }
    return texts;
}

std::vector<std::pair<std::string, fs::path>> list_binary_files(std::string_view sub, std::string_view extension) {
    const fs::path dir = storage_dir(sub);
    const std::string_view ext = strip_dots(extension);
    std::vector<std::pair<std::string, fs::path>> files;
    for (const std::string& name : matching_names(dir, ext)) {
        std::string stem = name.substr(0, name.size() - ext.size() - 1);
        if (!is_valid_utf8(stem) || !names_regular_file(dir / name)) continue;
        files.emplace_back(std::move(stem), dir / name);
    }
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return files;
}

std::vector<PixelBlueprint> list_saved_blueprints(std::string_view folder) {
    std::vector<PixelBlueprint> out;
    for (const std::string& text : list_text_items(folder, ".qbp")) {
        auto bp = PixelBlueprint::deserialize_text(text);
        if (bp) out.push_back(std::move(*bp));
    }
    std::stable_sort(out.begin(), out.end(), [](const PixelBlueprint& a, const PixelBlueprint& b) { return a.name < b.name; });
    return out;
}

}  // namespace quilm
