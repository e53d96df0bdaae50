// The standalone HTML viewer: the payload's bounds, stride and quantising,
// Base64 and the title; the exported page decoded by an independent Python
// reader against the animation saved as a replay; and the page opened by
// headless Chromium, whose console must stay free of errors and whose
// screenshots of the 2D and 3D player are kept for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "baked_frames.hpp"
#include "image_checks.hpp"
#include "record/html_viewer.hpp"
#include "record/replay.hpp"
#include "scene/temp_home.hpp"

namespace quilm {
namespace {

namespace fs = std::filesystem;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Builds one frame per given size. The x values cycle through 0 to 99 and are all finite, so only
// the particle counts vary between cases.
BakedAnimation frames_of_sizes(std::initializer_list<std::size_t> sizes) {
    BakedAnimation a;
    a.dx = 0.5f;
    for (std::size_t n : sizes) {
        BakedFrame f;
        f.particles.resize(n);
        for (std::size_t i = 0; i < n; ++i) f.particles[i].x = static_cast<float>(i % 100);
        a.frames.push_back(std::move(f));
    }
    return a;
}

// The expected strides are the largest frame's count divided by 16000, rounded down, but at least
// 1: 31999 stays at 1 and 200000 gives 12. The size base grows with the square root of the stride
// and stops at 2 dx, since the root of 12 would be about 3.46.
TEST(HtmlPayload, StridesLargeFramesAndGrowsTheSizeBase) {
    struct Case {
        std::size_t largest, stride;
        float size_base;  // in dx
    };
    for (const Case& c : {Case{10, 1, 1.0f}, Case{16000, 1, 1.0f}, Case{31999, 1, 1.0f},
                          Case{40000, 2, std::sqrt(2.0f)}, Case{200000, 12, 2.0f}}) {
        // The small second frame shows that the largest frame sets the stride, which then holds
        // for the whole animation.
        const BakedAnimation a = frames_of_sizes({c.largest, 5});
        EXPECT_EQ(html_stride(a), c.stride) << c.largest;
        const std::vector<std::uint8_t> p = encode_html_payload(a);
        float base = 0;
        // The size base sits at byte 20 of the 28-byte header. Copying the bytes avoids reading a
        // float through a pointer that may be misaligned.
        std::memcpy(&base, p.data() + 20, 4);
        EXPECT_FLOAT_EQ(base, c.size_base * a.dx) << c.largest;
    }
    // A frame of 39999 beside the largest of 40000 keeps every second one.
    const BakedAnimation a = frames_of_sizes({40000, 39999});
    // With a stride of 2 the first frame keeps 20000 particles of 10 bytes each. Its 8-byte frame
    // header and those particles follow the file header, and the second frame's count lies 4 bytes
    // into its own header.
    const std::vector<std::uint8_t> p = encode_html_payload(a);
    std::uint32_t second = 0;
    std::memcpy(&second, p.data() + 28 + 8 + 20000 * 10 + 4, 4);
    // The kept count rounds up: indices 0, 2, up to 39998 make 20000 of 39999 particles.
    EXPECT_EQ(second, 20000u);
    EXPECT_EQ(p.size(), 28 + 2 * 8 + 40000u * 10);
}

TEST(HtmlPayload, BoundsSkipNonFiniteParticlesAndQuantisingClamps) {
    BakedAnimation none;
    // One bad coordinate excludes the whole particle: the finite z = 1 of the second one does not
    // move cz from 0. With no particle left, the half extent falls back to 20, and the 5 percent
    // margin makes it 21.
    none.frames.push_back({{{NaN, 0, 0, 0}, {Inf, 1, 1, 0}}, 0});
    const HtmlBounds b0 = html_bounds(none);
    EXPECT_EQ(b0.cx, 0.0f);
    EXPECT_EQ(b0.cz, 0.0f);
    EXPECT_FLOAT_EQ(b0.scale, 21.0f);

    BakedAnimation flat;  // z = 0 everywhere: its half extent counts as 1
    flat.frames.push_back({{{0.2f, 0.1f, 0, 0}, {0.4f, 0.3f, 0, 0}}, 0});
    EXPECT_FLOAT_EQ(html_bounds(flat).scale, 1.05f);

    BakedAnimation wide;
    // x runs from -10 to 30, which gives centre 10 and half extent 20, so the scale is 21. The NaN
    // particle's y of 1e9 would swamp the bounds if only its x were skipped.
    wide.frames.push_back({{{-10, 0, 0, 0}, {30, 4, 0, 0}, {NaN, 1e9f, 0, 0}}, 0});
    const HtmlBounds b = html_bounds(wide);
    EXPECT_FLOAT_EQ(b.cx, 10.0f);
    EXPECT_FLOAT_EQ(b.cy, 2.0f);
    EXPECT_FLOAT_EQ(b.scale, 21.0f);

    struct Case {
        float v;
        std::int16_t q;
    };
    // The offset from the centre is divided by the scale and multiplied by 32760, so one unit here
    // is 1560 steps. The bounds themselves land on 32760, and values far outside clamp at 32767.
    // The fraction is cut towards zero: 10.0005 gives about 0.78 and becomes 0, where rounding
    // would give 1. NaN becomes 0.
    for (const Case& c : {Case{10, 0}, Case{31, 32760}, Case{31.0001f, 32760}, Case{-11, -32760},
                          Case{1e30f, 32767}, Case{-1e30f, -32767}, Case{Inf, 32767},
                          Case{-Inf, -32767}, Case{NaN, 0}, Case{10.0005f, 0}, Case{9.9993f, -1}})
        EXPECT_EQ(html_quantize(c.v, b.cx, b.scale), c.q) << c.v;
}

TEST(HtmlPage, Base64AndTheTitleEscape) {
    // The lengths cover all three padding cases, and the last input consists of bytes above 127
    // that produce both "+" and "/".
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"},
                                                           {"\xFB\xFF", "+/8="}};
    for (const auto& [in, out] : vectors) {
        const std::string s = in;
        EXPECT_EQ(base64_encode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}), out);
    }
    EXPECT_EQ(html_escape_title("A<B & C>"), "A&lt;B &amp; C&gt;");
    // Text that already looks escaped is escaped again, so the reader sees the name as it was
    // typed. The ampersands added for "<" and ">" must not be escaped a second time, as the line
    // above shows.
    EXPECT_EQ(html_escape_title("&lt;"), "&amp;lt;");
    const std::string page = build_html_page("T", "QUJD");
    EXPECT_NE(page.find("<title>T — quilm Pre-Rendered Movable Area</title>"), std::string::npos);
    EXPECT_NE(page.find("const PAYLOAD = \"QUJD\";"), std::string::npos);
}

// Titles travel to the checker as hex because they may hold quotes, angle brackets and non-ASCII
// bytes that the shell would interpret or split.
std::string hex_of(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned because a plain char may be negative for bytes above 127, and
    // the shift would then give a negative index.
    for (unsigned char ch : s) {
        out += digits[ch >> 4];
        out += digits[ch & 15];
    }
    return out;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class HtmlExport : public testing::TempHome {
  protected:
    // Exports `a` and has the Python reader check the page against the
    // animation saved as a replay; returns the page's path.
    fs::path export_and_check(const BakedAnimation& a, const std::string& title) {
        const std::string toast = export_movable_html(&a);
        const std::string head =
            "Exported Standalone Movable HTML (" + std::to_string(a.frames.size()) + "f): ";
        EXPECT_EQ(toast.rfind(head, 0), 0u) << toast;
        const fs::path page = toast.substr(head.size());
        EXPECT_EQ(page.parent_path(), data_dir("captures"));
        // The replay encoder gives the Python reader a second record of the same animation, made
        // without the HTML payload code, to compare the page with.
        const std::string qmv = testing::scratch_path("source.qmv");
        testing::write_bytes(qmv, encode_qmv(a));
        std::string output;
        EXPECT_EQ(testing::run_checker(testing::python() + " '" + testing::script("html_check.py") +
                                           "' '" + page.string() + "' '" + qmv + "' " +
                                           hex_of(title + " — quilm Pre-Rendered Movable Area"),
                                       output),
                  0)
            << output;
        std::remove(qmv.c_str());
        return page;
    }
};

TEST_F(HtmlExport, APythonReaderDecodesTheBakeFromThePage) {
    BakedAnimation a;
    a.name = "Impact";
    a.fps = 24;
    a.dx = 0.35f;
    const BakedFrame base = testing::impact_frame_2d();
    // Each frame moves the particles 0.5 further down and the clock 1.25 on, so frames that are
    // swapped or repeated do not match the replay.
    for (int k = 0; k < 3; ++k) {
        BakedFrame f = base;
        f.time_us = 1.25f * static_cast<float>(k);
        for (BakedParticle& p : f.particles) p.y -= 0.5f * static_cast<float>(k);
        a.frames.push_back(std::move(f));
    }
    // Non-finite positions are written (as 0 and the clamp) but do not
    // move the bounds.
    a.frames[1].particles[0].x = NaN;
    a.frames[1].particles[1].y = Inf;
    a.frames[2].particles[2].z = -Inf;
    const fs::path page = export_and_check(a, "Impact");
    EXPECT_NE(page.filename().string().find("Impact_2d_movable_"), std::string::npos);
    EXPECT_EQ(page.extension(), ".html");
}

TEST_F(HtmlExport, NoNameReachesTheScriptAndTheTitleIsEscaped) {
    BakedAnimation a = testing::struck_plate_3d();
    // The name contains text that would close the title, open a script and end the payload's
    // string literal if it were copied as it is. In the title only "&", "<" and ">" are replaced;
    // the double quotes stay, as they have no special meaning there.
    a.name = "A<B & C></title><script>alert(1)</script>\";PAYLOAD=\"x";
    const fs::path page = export_and_check(
        a, "A&lt;B &amp; C&gt;&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;\";PAYLOAD=\"x");
    // The file name keeps the first 28 characters with everything but letters and digits replaced,
    // which cuts "alert" to "aler".
    EXPECT_EQ(page.filename().string().rfind("A_B___C___title__script_aler_3d_movable_", 0), 0u)
        << page;
}

// No animation and an animation without frames get different messages: the first tells the user
// what to do, the second reports a failed export.
TEST_F(HtmlExport, NoSourceOrNoFramesWritesNothing) {
    EXPECT_EQ(export_movable_html(nullptr),
              "Bake frames first (or run simulation to record timeline)");
    BakedAnimation empty;
    EXPECT_EQ(export_movable_html(&empty),
              "Movable HTML export failed: No baked frames available to export");
    // The folder may have been created on the way, but it must then be empty.
    EXPECT_FALSE(fs::exists(data_dir("captures")) && !fs::is_empty(data_dir("captures")));
}

// Headless Chromium opens the page from the file system. Its console is
// logged to standard error; any error there, or a script that never ran
// (the information line stays empty in the DOM), fails the test.
std::string chromium() {
    // The first of these names found on the PATH is used. The shell's output is discarded because
    // only the exit status counts, and an empty result makes the test skip.
    for (const char* c : {"chromium", "chromium-browser", "google-chrome"})
        if (std::system((std::string("command -v ") + c + " >/dev/null 2>&1").c_str()) == 0)
            return c;
    return {};
}

class HtmlInChromium : public testing::TempHome {};

TEST_F(HtmlInChromium, PlaysThe2DAnd3DPagesWithoutAConsoleError) {
    const std::string browser = chromium();
    if (browser.empty())
        GTEST_SKIP() << "Chromium is not installed (scripts/deps.sh installs Debian's chromium)";
    BakedAnimation a2;
    a2.name = "Impact";
    a2.dx = 0.35f;
    // The same frame four times is enough, since only the frame count shows in the information
    // line.
    for (int k = 0; k < 4; ++k) a2.frames.push_back(testing::impact_frame_2d());
    BakedAnimation a3 = testing::struck_plate_3d();
    a3.name = "Struck plate";
    struct Shot {
        const BakedAnimation* a;
        const char* name;
        const char* info;
    };
    for (const Shot& s : {Shot{&a2, "html_player_2d", "2D | 4f @ 30 FPS"},
                          Shot{&a3, "html_player_3d", "3D | 1f @ 30 FPS"}}) {
        SCOPED_TRACE(s.name);
        const std::string toast = export_movable_html(s.a);
        // The path starts after the parenthesis that closes the frame count in the message.
        const std::string page = toast.substr(toast.find("): ") + 3);
        const std::string shot = ::testing::TempDir() + "quilm_" + s.name + ".png";
        // The browser profile lives in the test's own home folder, so a running browser or the
        // user's settings do not affect the result.
        const std::string profile = (home_ / "chromium").string();
        // Virtual time lets the page's timers run through one second before the picture or the DOM
        // is taken, without waiting in real time. Logging to standard error is what makes console
        // lines searchable below.
        const std::string common = browser +
                                   " --headless --no-sandbox --disable-gpu --hide-scrollbars"
                                   " --no-first-run --user-data-dir='" +
                                   profile +
                                   "' --window-size=1280,720 --virtual-time-budget=1000 "
                                   "--enable-logging=stderr --v=0 ";
        std::string log;
        // The page is loaded twice, once for the picture and once for the DOM, and both outputs
        // are searched for console messages.
        testing::run_checker(common + "--screenshot='" + shot + "' 'file://" + page + "'", log);
        std::string dom;
        testing::run_checker(common + "--dump-dom 'file://" + page + "'", dom);
        for (const std::string* out : {&log, &dom}) {
            EXPECT_EQ(out->find("Uncaught"), std::string::npos) << *out;
            // The page writes nothing to its console: any line there is a
            // complaint (Chromium logs every level as INFO:CONSOLE).
            EXPECT_EQ(out->find(":CONSOLE"), std::string::npos) << *out;
        }
        EXPECT_NE(dom.find(std::string("<span id=\"info\">") + s.info + "</span>"),
                  std::string::npos)
            << dom.substr(0, 3000);
        EXPECT_NE(dom.find("<span id=\"readout\">F "), std::string::npos);
        std::printf("wrote %s\n", shot.c_str());
        std::string check;
        // A pixel counts as lit when at least one channel is more than 30 away from the background
        // colour. More than 5000 of the 921600 pixels must be lit, so a page that shows only its
        // background fails even when the script reported no error.
        EXPECT_EQ(
            testing::run_checker(
                testing::python() +
                    " -c \"import sys; from PIL import Image; "
                    "im = Image.open(sys.argv[1]).convert('RGB'); "
                    "bg = (9, 12, 18); px = list(im.getdata()); "
                    "lit = sum(1 for p in px if max(abs(p[k] - bg[k]) for k in range(3)) > 30); "
                    "print(im.size, lit); "
                    "sys.exit(0 if im.size == (1280, 720) and lit > 5000 else 1)\" '" +
                    shot + "'",
                check),
            0)
            << check;
    }
}

}  // namespace
}  // namespace quilm
