// A Dear ImGui context with no window and no renderer, for checking GUI
// code vertex by vertex. It carries the program's real font set (one atlas,
// built once per test program and shared by every context), a display of a
// chosen size, a clock the test moves by hand and scripted input, runs the
// application's frame update, and reads back what was drawn: the glyphs of
// every draw list, decoded from their atlas coordinates, so a test can find
// a label on screen the way a person would.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/quillmere_app.hpp"
#include "panels/side_panel.hpp"
#include "panels/window_frame.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"

namespace quilm::test {

// The real font set, built once.
inline ImFontAtlas& shared_font_atlas() {
    return gui::system_font_atlas();
}

// Time that passes only when the test says so.
struct ManualClock {
    Instant now = Instant{} + std::chrono::hours(1);
    Clock clock() {
        return [this] { return now; };
    }
    void advance(double seconds) {
        now +=
            std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds));
    }
};

// Services for an application under test: the manual clock, a sink that
// hands out numbers, no compute engines, and the data folder's lists (tests
// point HOME at a temporary folder).
inline AppServices test_services(ManualClock& clock,
                                 std::string no_engine = "no device in the test") {
    AppServices s = default_services();
    s.now = clock.clock();
    s.engines = no_compute_engines(std::move(no_engine));
    auto next = std::make_shared<TextureHandle>(0);
    s.textures = {[next](const RgbaImageView&) { return std::optional<TextureHandle>(++*next); },
                  [](TextureHandle, const RgbaImageView&) {}, [](TextureHandle) {}};
    return s;
}

// Where the central area lies in a frame of a display of w x h points
// while the side panel has its starting width and no bar is at the bottom.
inline PanelRect default_central_rect(float w, float h) {
    return layout_rects({w, h}, SIDE_PANEL_DEFAULT_WIDTH, 0.0f).central;
}

// One glyph found in a draw list.
struct DrawnGlyph {
    ImWchar c = 0;
    const ImFont* font = nullptr;
    ImRect rect;
    ImU32 color = 0;
};

// A run of glyphs that spells a text.
struct TextHit {
    ImRect rect;  // union of its glyphs
    const ImFont* font = nullptr;
    ImU32 color = 0;
    std::vector<DrawnGlyph> glyphs;
};

struct HeadlessGui {
    ImGuiContext* ctx = nullptr;
    float frame_seconds = 1.0f / 60.0f;

    explicit HeadlessGui(float width = 1280, float height = 720) {
        IMGUI_CHECKVERSION();
        ctx = ImGui::CreateContext(&shared_font_atlas());
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = frame_seconds;
    }
    ~HeadlessGui() { ImGui::DestroyContext(ctx); }
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    void new_frame() { ImGui::NewFrame(); }
    void end_frame() { ImGui::Render(); }

    // Hands the frame's input to the toolkit the way the window shell does:
    // pointer position and buttons, wheel, modifiers.
    void feed(const FrameInput& in) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = frame_seconds;
        if (in.pointer) io.MousePos = ImVec2(in.pointer->x, in.pointer->y);
        for (const PointerEvent& e : in.pointer_events) {
            io.MousePos = ImVec2(e.pos.x, e.pos.y);
            io.MouseDown[static_cast<int>(e.button)] = e.pressed;
        }
        io.MouseWheel = in.scroll.y / WHEEL_POINTS_PER_NOTCH;
        io.MouseWheelH = in.scroll.x / WHEEL_POINTS_PER_NOTCH;
        io.KeyShift = in.mods.shift;
        io.KeyCtrl = in.mods.ctrl;
        io.KeyAlt = in.mods.alt;
        io.KeySuper = in.mods.super;
    }

    // One whole frame of the application; the clock moves by one frame
    // first, as the real one would between frames.
    FrameOutcome frame(QuillmereApp& app, ManualClock& clock, const FrameInput& in = {}) {
        clock.advance(frame_seconds);
        feed(in);
        ImGui::NewFrame();
        const FrameOutcome out = update(app, in);
        ImGui::Render();
        return out;
    }

    // Every glyph drawn in the last rendered frame, in painting order.
    static std::vector<DrawnGlyph> drawn_glyphs() {
        std::vector<DrawnGlyph> out;
        const ImDrawData* dd = ImGui::GetDrawData();
        if (dd == nullptr) return out;
        const auto& map = glyph_map();
        for (int l = 0; l < dd->CmdListsCount; ++l) {
            const ImDrawList& dl = *dd->CmdLists[l];
            for (int i = 0; i + 3 < dl.VtxBuffer.Size; ++i) {
                const ImDrawVert& v = dl.VtxBuffer[i];
                const auto it = map.find({v.uv.x, v.uv.y});
                if (it == map.end()) continue;
                const ImFontGlyph& g = *it->second.second;
                const ImDrawVert& v2 = dl.VtxBuffer[i + 2];
                if (v2.uv.x != g.U1 || v2.uv.y != g.V1) continue;
                out.push_back({static_cast<ImWchar>(g.Codepoint), it->second.first,
                               ImRect(v.pos, v2.pos), v.col});
                i += 3;
            }
        }
        return out;
    }

    // The first run of drawn glyphs that spells `text` (spaces and line
    // breaks are not drawn, so they are not looked for), among the glyphs
    // inside `within` when it is given.
    static std::optional<TextHit> find_text(std::string_view text,
                                            std::optional<ImRect> within = std::nullopt) {
        std::u16string want;
        for (char16_t c : gui::gui_chars(text)) {
            if (c != u' ' && c != u'\n' && c != u'\t') want.push_back(c);
        }
        std::vector<DrawnGlyph> glyphs = drawn_glyphs();
        if (within) {
            std::erase_if(
                glyphs, [&](const DrawnGlyph& g) { return !within->Contains(g.rect.GetCenter()); });
        }
        if (want.empty() || glyphs.size() < want.size()) return std::nullopt;
        for (std::size_t i = 0; i + want.size() <= glyphs.size(); ++i) {
            std::size_t k = 0;
            while (k < want.size() && glyphs[i + k].c == want[k]) ++k;
            if (k < want.size()) continue;
            TextHit hit;
            hit.font = glyphs[i].font;
            hit.color = glyphs[i].color;
            hit.rect = glyphs[i].rect;
            for (std::size_t j = i; j < i + want.size(); ++j) {
                hit.rect.Add(glyphs[j].rect);
                hit.glyphs.push_back(glyphs[j]);
            }
            return hit;
        }
        return std::nullopt;
    }

  private:
    using GlyphMap =
        std::map<std::pair<float, float>, std::pair<const ImFont*, const ImFontGlyph*>>;
    // Atlas coordinates of each glyph's top-left corner, for every font.
    static const GlyphMap& glyph_map() {
        static const GlyphMap map = [] {
            GlyphMap m;
            for (const ImFont* f : shared_font_atlas().Fonts) {
                for (const ImFontGlyph& g : f->Glyphs) {
                    if (g.Visible) m.emplace(std::make_pair(g.U0, g.V0), std::make_pair(f, &g));
                }
            }
            return m;
        }();
        return map;
    }
};

}  // namespace quilm::test
