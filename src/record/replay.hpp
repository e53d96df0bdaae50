// Movable replays: a baked animation as a little-endian ".qmv" file in the
// "replays" folder, so a baked run can be played back, scrubbed and viewed
// from any camera later without the physics.
//
// The layout is a fixed header, the name, then frames of a time, a count
// and the particles exactly as BakedParticle holds them, so a frame is
// written and read as one block. A replay file is outside input: the
// reader opens regular files only, refuses a file larger than the caps on
// frames and particles allow before reading anything, checks every count
// against the bytes still present before allocating for it, refuses a
// replay whose particles would not fit in the memory this process can
// spare, and brings the header values into their ranges. Particle records
// are kept as they are, non-finite positions included; whatever later
// walks them (the camera fit, loop bounds drawn from positions) must skip
// those.
//
// The commands take what they change of the application as a BakeHost, the
// same plain state a bake touches, and report through its toast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/bake_job.hpp"
#include "record/baked.hpp"
#include "record/timeline.hpp"
#include "scene/storage.hpp"
#include "sim/world2d.hpp"
#include "sim/world3d.hpp"

namespace quilm {

inline constexpr char QMV_MAGIC[] = "QUILM_PLAY01";  // 12 bytes, no terminator in the file
inline constexpr std::size_t QMV_MAGIC_BYTES = 12;
// Magic, is_3d, channel, fps, dx, name length, frame count.
inline constexpr std::size_t QMV_FIXED_BYTES = 26;
inline constexpr std::size_t QMV_FRAME_HEADER_BYTES = 8;  // time, count
inline constexpr std::size_t QMV_PARTICLE_BYTES = 16;
inline constexpr std::uint32_t QMV_MAX_FRAMES = 4096;
inline constexpr std::uint32_t QMV_MAX_PARTICLES = 500000;  // per frame
inline constexpr std::size_t QMV_MAX_NAME_BYTES = 65535;
// The largest file the caps allow: longest name, most frames, fullest
// frames. Anything larger is refused unread.
inline constexpr std::uint64_t QMV_MAX_FILE_BYTES =
    QMV_FIXED_BYTES + QMV_MAX_NAME_BYTES +
    std::uint64_t{QMV_MAX_FRAMES} *
        (QMV_FRAME_HEADER_BYTES + std::uint64_t{QMV_MAX_PARTICLES} * QMV_PARTICLE_BYTES);

// Ranges the reader brings header values into.
inline constexpr std::uint16_t QMV_MIN_FPS = 10;
inline constexpr std::uint16_t QMV_MAX_FPS = 120;
inline constexpr float QMV_MIN_DX = 0.05f;  // cm; also what a non-finite dx reads as
inline constexpr float QMV_MAX_DX = 10.0f;

// (stem, full path) of a saved replay.
using SavedReplay = std::pair<std::string, std::filesystem::path>;

// The file's bytes: 26 + L + 8 F + 16 (all particles), L the name's length
// in bytes cut at 65535.
std::vector<std::uint8_t> encode_qmv(const BakedAnimation& animation);

// The same bytes handed to `write` in pieces, the particles of a frame as
// one piece straight from the animation (on a little-endian host), so a
// file of any size is written with next to no memory of its own.
// False when `write` refused a piece; nothing more is written then.
bool stream_qmv(const BakedAnimation& animation, const ByteSink& write);

// "{prefix}_{2d|3d}_{seconds}.qmv".
std::string qmv_file_name(const BakedAnimation& animation, std::uint64_t unix_seconds);

// The most bytes of particles (16 per particle, the figure the load
// message reports in MB) a replay may bring into this process: half of the
// least of the physical memory and what the address-space and data limits
// leave above the memory already mapped. The caps let a file hold about
// 32.8 GB, more than most machines have; the other half is left for the
// live worlds, the renderers and the animation a load replaces.
std::uint64_t qmv_memory_budget();

// The animation a file holds, or the reason it holds none ("Read failed:
// ..." when the file cannot be read, else the first problem the parser met).
// A file whose frames declare more particle bytes than `memory_budget` is
// refused before any frame is read.
struct QmvRead {
    std::optional<BakedAnimation> animation;
    std::string error;
};
QmvRead read_qmv(const std::filesystem::path& path,
                 std::uint64_t memory_budget = qmv_memory_budget());

// Saves the baked animation, or one built from the live timeline for this
// save only, into "replays"; refreshes `saved_replays` after a write
// attempt. An animation the reader's caps would refuse is not written.
// The file is streamed, so saving costs little memory beyond the
// animation, and a save that fails part way leaves no file behind. Any
// failure, running out of memory included, is a "Replay save failed: ..."
// toast. Reports by host.toast; changes nothing else.
void save_baked_qmv_now(BakeHost& host, const TimelineRecorder& timeline_2d,
                        const TimelineRecorder3D& timeline_3d, const ContinuumWorld& world_2d,
                        const ContinuumWorld3D& world_3d, const BakeSettings& settings,
                        std::vector<SavedReplay>& saved_replays);

// Cancels a running bake, then reads the file and, when it holds frames,
// installs it for playback. Reports by host.toast. Returns whether it was
// installed: the caller then fits the camera to the first frame, skipping
// particles whose position is not finite.
bool load_qmv(BakeHost& host, ContinuumWorld& world_2d, ContinuumWorld3D& world_3d,
              const std::filesystem::path& path, std::uint64_t memory_budget = qmv_memory_budget());

namespace bake {

// The saved replays, newest first for one prefix (descending stem order).
std::vector<SavedReplay> list_saved_qmvs();

}  // namespace bake

}  // namespace quilm
