// The video and HTML exports: the whole MP4 export of a 120-frame 720p bake
// in seconds (rasterising every frame and the ffmpeg encoder included, so
// it is how long the window stays blocked), and the standalone page's size
// in bytes per frame per 1000 particles of the bake and per 1000 that
// reach the page (10 bytes a kept particle, 4/3 for Base64: about 13.3 kB).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_worlds.hpp"
#include "record/baked.hpp"
#include "record/html_viewer.hpp"
#include "record/mp4_export.hpp"

namespace quilm {
namespace {

// 120 frames of the 2D lattice drifting, as a bake would hold them.
const BakedAnimation& drifting_lattice() {
    static const BakedAnimation a = [] {
        BakedAnimation out;
        out.name = "bench";
        ContinuumWorld w = bench::lattice_2d();
        out.dx = w.dx;
        out.push_from_world_2d(w);
        for (int k = 1; k < 120; ++k) {
            BakedFrame f = out.frames.back();
            for (BakedParticle& p : f.particles) p.x += 0.05f;
            f.time_us = static_cast<float>(k);
            out.frames.push_back(std::move(f));
        }
        return out;
    }();
    return a;
}

// The data folder is a temporary one, so the bench writes nothing the
// user keeps.
struct TempHome {
    std::string old;
    std::filesystem::path dir;
    TempHome() {
        char tmpl[] = "/tmp/quilm-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        if (const char* h = std::getenv("HOME")) old = h;
        ::setenv("HOME", dir.c_str(), 1);
    }
    ~TempHome() {
        ::setenv("HOME", old.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_Export_Mp4_720p_120f(benchmark::State& s) {
    const BakedAnimation& a = drifting_lattice();
    const TempHome home;
    Mp4View view;
    view.camera_2d = Camera2D{{52.0f, 45.0f}, 6.5f};
    for (auto _ : s) {
        const Mp4Report r = export_mp4_report(&a, MP4_HD720, view);
        if (r.toast.rfind("Exported MP4", 0) != 0) s.SkipWithError(r.toast.c_str());
    }
    s.counters["frames"] = static_cast<double>(a.frames.size());
    s.counters["particles"] = static_cast<double>(a.frames[0].particles.size());
}
BENCHMARK(BM_Export_Mp4_720p_120f)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_Export_Html_120f(benchmark::State& s) {
    const BakedAnimation& a = drifting_lattice();
    std::size_t bytes = 0;
    for (auto _ : s) {
        const std::string page =
            build_html_page(html_escape_title(a.name), base64_encode(encode_html_payload(a)));
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    const double per_frame_per_1000 = static_cast<double>(bytes) /
                                      static_cast<double>(a.frames.size()) /
                                      (static_cast<double>(a.frames[0].particles.size()) / 1000.0);
    const double kept =
        static_cast<double>((a.frames[0].particles.size() + html_stride(a) - 1) / html_stride(a));
    s.counters["page_bytes"] = static_cast<double>(bytes);
    s.counters["stride"] = static_cast<double>(html_stride(a));
    s.counters["bytes_per_frame_per_1000_kept"] =
        static_cast<double>(bytes) / static_cast<double>(a.frames.size()) / (kept / 1000.0);
    s.counters["bytes_per_frame_per_1000"] = per_frame_per_1000;
}
BENCHMARK(BM_Export_Html_120f)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quilm
