// The .qmv writer, reader, listing and the save and load commands.
//
// A save streams the file to the store instead of building it whole: a
// replay can be as large as the memory the process has left, and a copy
// of it would end the session when the memory runs out.
//
// The reader streams from the open file instead of reading it whole and
// parsing a copy: the file's size, known before the first byte is read,
// bounds every count, and each frame's particles are read straight into
// the array sized for them, so a replay costs its own size in memory once.
// That size may still be more than the machine has, so the particle counts
// are gathered and weighed against the memory budget before the first
// frame is allocated.
#include "record/replay.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "common/text.hpp"
#include "record/export_names.hpp"
#include "scene/storage.hpp"

namespace quilm {
namespace {

constexpr const char* REPLAYS_FOLDER = "replays";

// ------------------------------------------------------------ byte order

constexpr std::uint32_t swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Little-endian stores at a cursor into a buffer sized beforehand.
void put_u8(std::uint8_t*& w, std::uint8_t v) {
    *w++ = v;
}
void put_u16(std::uint8_t*& w, std::uint16_t v) {
    put_u8(w, static_cast<std::uint8_t>(v));
    put_u8(w, static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::uint8_t*& w, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) put_u8(w, static_cast<std::uint8_t>(v >> s));
}
void put_f32(std::uint8_t*& w, float v) {
    put_u32(w, std::bit_cast<std::uint32_t>(v));
}
void put_bytes(std::uint8_t*& w, const void* src, std::size_t n) {
    if (n > 0) std::memcpy(w, src, n);
    w += n;
}

std::uint16_t get_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
float get_f32(const std::uint8_t* p) {
    return std::bit_cast<float>(get_u32(p));
}

// The file stores particles in little-endian words; on a big-endian host
// every 32-bit word of the records is turned around after reading and
// before writing.
void swap_particle_words(std::vector<BakedParticle>& ps) {
    for (BakedParticle& p : ps) {
        std::uint32_t w[4];
        std::memcpy(w, &p, sizeof w);
        for (std::uint32_t& x : w) x = swap32(x);
        std::memcpy(&p, w, sizeof w);
    }
}

// ------------------------------------------------------------------ reading

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// Sequential reads of an open file of known size. A read that ends early
// means the file shrank after it was measured; the caller reports that as
// the truncation it meets, and a failing read as the system's error.
struct FileCursor {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    int error = 0;  // errno of a failed read, 0 for an early end

    std::uint64_t remaining() const { return size - pos; }

    bool read(void* dst, std::size_t n) {
        auto* out = static_cast<std::uint8_t*>(dst);
        while (n > 0) {
            const ssize_t got = ::read(fd, out, n);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                error = got < 0 ? errno : 0;
                return false;
            }
            out += got;
            n -= static_cast<std::size_t>(got);
            pos += static_cast<std::uint64_t>(got);
        }
        return true;
    }

    // Reads at an offset without moving the cursor.
    bool read_at(std::uint64_t offset, void* dst, std::size_t n) {
        auto* out = static_cast<std::uint8_t*>(dst);
        while (n > 0) {
            const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                error = got < 0 ? errno : 0;
                return false;
            }
            out += got;
            n -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }

    // The error text of a read that failed where `truncated` applies.
    std::string failure(const char* truncated) const {
        return error != 0 ? "Read failed: " + os_error_text(error) : std::string(truncated);
    }
};

float read_dx(float dx) {
    // A NaN passes through a clamp and an infinity lands on a bound by its
    // sign; a spacing that says nothing reads as the finest one instead.
    if (!std::isfinite(dx)) return QMV_MIN_DX;
    return std::clamp(dx, QMV_MIN_DX, QMV_MAX_DX);
}

std::string beyond_memory(std::uint64_t particle_bytes, std::uint64_t budget) {
    return "Not enough memory for the .qmv: its particles need " + std::to_string(particle_bytes) +
           " bytes, at most " + std::to_string(budget);
}

// The particle bytes of the frames that follow the cursor, found by
// reading only each frame's count and seeking past its particles. The walk
// stops, without an error, at the first frame the parser will refuse: the
// parser reports that one itself, and the frames before it are what it
// would allocate. False only when a read fails.
bool declared_particle_bytes(FileCursor& in, std::uint32_t frame_count, std::uint64_t& total) {
    total = 0;
    std::uint64_t at = in.pos;
    for (std::uint32_t f = 0; f < frame_count; ++f) {
        if (in.size - at < QMV_FRAME_HEADER_BYTES) break;
        std::uint8_t count_bytes[4];
        if (!in.read_at(at + 4, count_bytes, sizeof count_bytes)) return in.error == 0;
        const std::uint64_t bytes = std::uint64_t{get_u32(count_bytes)} * QMV_PARTICLE_BYTES;
        at += QMV_FRAME_HEADER_BYTES;
        if (bytes > std::uint64_t{QMV_MAX_PARTICLES} * QMV_PARTICLE_BYTES || in.size - at < bytes)
            break;
        total += bytes;
        at += bytes;
    }
    return true;
}

QmvRead parse(FileCursor& in, std::uint64_t memory_budget) {
    QmvRead r;
    auto fail = [&](std::string e) {
        r.error = std::move(e);
        return std::move(r);
    };

    std::uint8_t head[QMV_FIXED_BYTES - 4];
    if (in.size < QMV_FIXED_BYTES) return fail("Invalid .qmv header");
    if (!in.read(head, sizeof head)) return fail(in.failure("Invalid .qmv header"));
    if (std::memcmp(head, QMV_MAGIC, QMV_MAGIC_BYTES) != 0) return fail("Invalid .qmv header");

    BakedAnimation a;
    a.is_3d = head[12] != 0;
    a.channel =
        head[13] < VIS_CHANNEL_COUNT ? static_cast<VisChannel>(head[13]) : VisChannel::Material;
    a.fps = std::clamp(get_u16(head + 14), QMV_MIN_FPS, QMV_MAX_FPS);
    a.dx = read_dx(get_f32(head + 16));
    const std::size_t name_len = get_u16(head + 20);

    if (in.size < QMV_FIXED_BYTES + name_len) return fail("Truncated .qmv metadata");
    std::string name(name_len, '\0');
    std::uint8_t count_bytes[4];
    if (!in.read(name.data(), name_len) || !in.read(count_bytes, sizeof count_bytes))
        return fail(in.failure("Truncated .qmv metadata"));
    a.name = lossy_utf8(name);

    const std::uint32_t frame_count = get_u32(count_bytes);
    if (frame_count > QMV_MAX_FRAMES) return fail("Frame count exceeds .qmv safety limit");
    if (frame_count == 0) return fail("No frames in .qmv");
    std::uint64_t declared = 0;
    if (!declared_particle_bytes(in, frame_count, declared))
        return fail("Read failed: " + os_error_text(in.error));
    if (declared > memory_budget) return fail(beyond_memory(declared, memory_budget));
    a.frames.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(frame_count, in.remaining() / QMV_FRAME_HEADER_BYTES)));

    std::uint64_t taken = 0;
    for (std::uint32_t f = 0; f < frame_count; ++f) {
        std::uint8_t fh[QMV_FRAME_HEADER_BYTES];
        if (in.remaining() < QMV_FRAME_HEADER_BYTES) return fail("Truncated .qmv frame header");
        if (!in.read(fh, sizeof fh)) return fail(in.failure("Truncated .qmv frame header"));
        const std::uint32_t n = get_u32(fh + 4);
        if (n > QMV_MAX_PARTICLES || in.remaining() < std::uint64_t{n} * QMV_PARTICLE_BYTES)
            return fail("Truncated .qmv particle buffer");
        // Counts rewritten since they were weighed are held to the same budget.
        taken += std::uint64_t{n} * QMV_PARTICLE_BYTES;
        if (taken > memory_budget) return fail(beyond_memory(taken, memory_budget));
        BakedFrame frame;
        frame.time_us = get_f32(fh);
        frame.particles.resize(n);
        if (!in.read(frame.particles.data(), std::size_t{n} * QMV_PARTICLE_BYTES))
            return fail(in.failure("Truncated .qmv particle buffer"));
        if constexpr (std::endian::native == std::endian::big) swap_particle_words(frame.particles);
        a.frames.push_back(std::move(frame));
    }
    // Bytes after the last frame are not looked at.
    r.animation = std::move(a);
    return r;
}

// Why a reader would refuse the animation, or empty when it would not.
std::string beyond_caps(const BakedAnimation& a) {
    if (a.frames.size() > QMV_MAX_FRAMES)
        return std::to_string(a.frames.size()) + " frames, more than the " +
               std::to_string(QMV_MAX_FRAMES) + " a .qmv can hold";
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        const std::size_t n = a.frames[f].particles.size();
        if (n > QMV_MAX_PARTICLES)
            return "frame " + std::to_string(f) + " holds " + std::to_string(n) +
                   " particles, more than the " + std::to_string(QMV_MAX_PARTICLES) +
                   " a .qmv frame can hold";
    }
    return {};
}

// Bytes of this process's address space and of its data segment in use,
// or zeros when the system does not say.
std::pair<std::uint64_t, std::uint64_t> mapped_and_data_bytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return {0, 0};
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    const int got = std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared,
                                &text, &lib, &data);
    std::fclose(statm);
    if (got != 6) return {0, 0};
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return {size * page, data * page};
}

std::string megabytes_text(const BakedAnimation& a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(a.megabytes()));
    return buf;
}

}  // namespace

std::vector<std::uint8_t> encode_qmv(const BakedAnimation& a) {
    std::vector<std::uint8_t> out;
    out.reserve(QMV_FIXED_BYTES + std::min(a.name.size(), QMV_MAX_NAME_BYTES) +
                QMV_FRAME_HEADER_BYTES * a.frames.size() + QMV_PARTICLE_BYTES * a.particle_total());
    stream_qmv(a, [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
    });
    return out;
}

bool stream_qmv(const BakedAnimation& a, const ByteSink& write) {
    const auto put = [&](const void* data, std::size_t n) {
        return write({static_cast<const std::uint8_t*>(data), n});
    };
    const std::size_t name_len = std::min(a.name.size(), QMV_MAX_NAME_BYTES);
    std::uint8_t head[QMV_FIXED_BYTES - 4];
    std::uint8_t* w = head;
    put_bytes(w, QMV_MAGIC, QMV_MAGIC_BYTES);
    put_u8(w, a.is_3d ? 1 : 0);
    put_u8(w, static_cast<std::uint8_t>(a.channel));
    put_u16(w, a.fps);
    put_f32(w, a.dx);
    put_u16(w, static_cast<std::uint16_t>(name_len));
    std::uint8_t count[4];
    w = count;
    put_u32(w, static_cast<std::uint32_t>(a.frames.size()));
    if (!put(head, sizeof head) || !put(a.name.data(), name_len) || !put(count, sizeof count))
        return false;
    for (const BakedFrame& f : a.frames) {
        std::uint8_t fh[QMV_FRAME_HEADER_BYTES];
        w = fh;
        put_f32(w, f.time_us);
        put_u32(w, static_cast<std::uint32_t>(f.particles.size()));
        if (!put(fh, sizeof fh)) return false;
        if constexpr (std::endian::native == std::endian::big) {
            // Turned around a slice at a time, so the copy stays small.
            constexpr std::size_t SLICE = 4096;
            std::vector<BakedParticle> swapped;
            for (std::size_t at = 0; at < f.particles.size(); at += SLICE) {
                const std::size_t n = std::min(SLICE, f.particles.size() - at);
                swapped.assign(f.particles.begin() + at, f.particles.begin() + at + n);
                swap_particle_words(swapped);
                if (!put(swapped.data(), n * QMV_PARTICLE_BYTES)) return false;
            }
        } else if (!put(f.particles.data(), f.particles.size() * QMV_PARTICLE_BYTES)) {
            return false;
        }
    }
    return true;
}

std::string qmv_file_name(const BakedAnimation& a, std::uint64_t unix_seconds) {
    return bake::safe_prefix(a.name) + (a.is_3d ? "_3d_" : "_2d_") + std::to_string(unix_seconds) +
           ".qmv";
}

std::uint64_t qmv_memory_budget() {
    std::uint64_t room = std::numeric_limits<std::uint64_t>::max();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        room = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    // Under a process limit an allocation past it fails as the bad_alloc
    // read_qmv catches; weighing the counts against the limit first spares
    // reading the file up to that failure.
    const auto [mapped, data] = mapped_and_data_bytes();
    const std::pair<int, std::uint64_t> limits[] = {{RLIMIT_AS, mapped}, {RLIMIT_DATA, data}};
    for (const auto& [which, used] : limits) {
        rlimit lim{};
        if (::getrlimit(which, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) continue;
        const auto cap = static_cast<std::uint64_t>(lim.rlim_cur);
        room = std::min(room, cap > used ? cap - used : 0);
    }
    return room / 2;
}

QmvRead read_qmv(const std::filesystem::path& path, std::uint64_t memory_budget) {
    QmvRead r;
    // Non-blocking, so a FIFO or device named *.qmv is refused below
    // instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = "Read failed: " + os_error_text(errno);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = "Read failed: " + os_error_text(errno);
    } else if (!S_ISREG(st.st_mode)) {
        r.error = "Read failed: not a regular file";
    } else if (static_cast<std::uint64_t>(st.st_size) > QMV_MAX_FILE_BYTES) {
        r.error = "File too large for a .qmv: " + std::to_string(st.st_size) + " bytes, at most " +
                  std::to_string(QMV_MAX_FILE_BYTES);
    } else {
        FileCursor in;
        in.fd = fd;
        in.size = static_cast<std::uint64_t>(st.st_size);
        // Memory can run out below the budget too (other allocations, a
        // file rewritten while read); the frames read so far are freed as
        // the parse unwinds.
        try {
            r = parse(in, memory_budget);
        } catch (const std::bad_alloc&) {
            r = QmvRead{};
            r.error = "Not enough memory for the .qmv";
        }
    }
    ::close(fd);
    return r;
}

void save_baked_qmv_now(BakeHost& host, const TimelineRecorder& timeline_2d,
                        const TimelineRecorder3D& timeline_3d, const ContinuumWorld& world_2d,
                        const ContinuumWorld3D& world_3d, const BakeSettings& settings,
                        std::vector<SavedReplay>& saved_replays) {
    // Memory can run out anywhere in here, in building the stand-in
    // animation as much as in writing; that fails the save, not the
    // session.
    bool attempted = false;
    try {
        // Without a bake the live timeline stands in, for this save only.
        std::optional<BakedAnimation> from_timeline;
        const BakedAnimation* a = host.baked_animation ? &*host.baked_animation : nullptr;
        if (!a) {
            from_timeline = build_baked_from_timeline(host.dim_3d, timeline_2d, timeline_3d,
                                                      world_2d, world_3d, settings);
            if (!from_timeline) {
                host.toast = "Bake frames first (or run simulation to record timeline)";
                return;
            }
            a = &*from_timeline;
        }
        if (a->frames.empty()) {
            host.toast = "Replay save failed: No baked frames to save";
            return;
        }
        // The reader refuses what passes its caps, so such a file would be
        // reported saved and never load again.
        if (const std::string over = beyond_caps(*a); !over.empty()) {
            host.toast = "Replay save failed: " + over;
            return;
        }
        // The file can be as large as the animation, so it is streamed:
        // building it whole first would need the animation's size again.
        attempted = true;
        const StoreResult written = export_streamed_asset(
            REPLAYS_FOLDER, qmv_file_name(*a, unix_seconds_now()), [&](const ByteSink& write) {
                stream_qmv(*a, write);
                return std::string();
            });
        host.toast = written.ok() ? "Saved Movable Replay (" + std::to_string(a->frames.size()) +
                                        "f): " + written.path.string()
                                  : "Replay save failed: " + written.error;
    } catch (const std::bad_alloc&) {
        host.toast = "Replay save failed: Not enough memory";
    } catch (const std::exception& e) {
        host.toast = std::string("Replay save failed: ") + e.what();
    }
    if (!attempted) return;
    // A list that cannot be re-read now stays as it was; the save itself
    // is reported as it went.
    try {
        saved_replays = bake::list_saved_qmvs();
    } catch (const std::bad_alloc&) {
    }
}

bool load_qmv(BakeHost& host, ContinuumWorld& world_2d, ContinuumWorld3D& world_3d,
              const std::filesystem::path& path, std::uint64_t memory_budget) {
    cancel_bake(host, world_2d, world_3d, false);
    QmvRead read = read_qmv(path, memory_budget);
    if (!read.animation) {
        host.toast = "Load .qmv failed: " + read.error;
        return false;
    }
    BakedAnimation& a = *read.animation;
    host.toast = std::string("Loaded ") + (a.is_3d ? "3D" : "2D") + " Movable Replay '" + a.name +
                 "' (" + std::to_string(a.frames.size()) + "f, " + megabytes_text(a) +
                 " MB) — Zero-lag playback";
    install_baked_animation(host, std::move(a));
    // Here the application calls fit_camera_to_baked. The file's positions
    // are kept as data, NaN and infinities included, so the fit's centroid
    // and radius must take only particles whose position is finite (and
    // fall back to the empty-frame view when none is), or one bad record
    // turns the camera itself non-finite.
    return true;
}

namespace bake {

std::vector<SavedReplay> list_saved_qmvs() {
    return list_binary_files(REPLAYS_FOLDER, "qmv");
}

}  // namespace bake

}  // namespace quilm
