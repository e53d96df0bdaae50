// The material chooser through the real renderer: three choosers as the
// editors will show them (a labelled one, one with an empty label, a core
// material), each with its stats card, the first one's popup open at its
// top and then scrolled to its end, and the hover texts beside them. The
// pictures are saved for check_screenshots.py and for a person to look at.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panels/material_chooser.hpp"
#include "scene/temp_home.hpp"
#include "shell/shell.hpp"
#include "shell/window_options.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

struct Shot {
    std::vector<Rgba8> pixels;
    int width = 0, height = 0;
};

std::size_t count_exact(const Shot& s, Rgb8 want) {
    return static_cast<std::size_t>(std::count_if(s.pixels.begin(), s.pixels.end(), [&](Rgba8 p) {
        return p.r == want.r && p.g == want.g && p.b == want.b;
    }));
}

class MaterialChooserWindow : public testing::TempHome {};

TEST_F(MaterialChooserWindow, ShowsThePopupTopAndEndWithCardsAndHoverTexts) {
    Shot top, end;
    MaterialId body{mat::RHA}, layer{mat::ICE}, core{mat::WHA};
    ShellHooks hooks;
    hooks.max_frames = 12;
    hooks.after_update = [&](int frame, QuillmereApp&) {
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(430, 920));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ui_theme::painter_color(ui_theme::PANEL_FILL));
        ImGui::Begin("material choosers", nullptr, flags);
        if (frame == 1) {
            // The pointer is the display server's; the popup is opened
            // from the inside, under the chooser's own id.
            SaltScope scope;
            scope.add("shot_mat");
            ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, ImGui::GetID("##material")));
        }
        material_combo("shot_mat", "Material:", body);
        material_stats_card(body);
        ui_theme::add_space(330);
        material_combo(std::make_tuple("comp_l", 0), "", layer);
        material_stats_card(layer);
        material_combo(std::make_pair("sel_proj", "proj_core"), "Core Material:", core);
        material_stats_card(core);
        ImGui::End();
        ImGui::PopStyleColor();

        ImGui::SetNextWindowPos(ImVec2(450, 40));
        ImGui::Begin("hover texts", nullptr, flags | ImGuiWindowFlags_AlwaysAutoResize);
        for (std::uint8_t id : {mat::PB, mat::ICE, mat::THERM}) {
            const std::string t = gui::gui_text(material_hover_text(MaterialId{id}));
            ImGui::TextUnformatted(t.c_str());
            ImGui::Separator();
        }
        ImGui::End();

        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (frame >= 7 && !g.OpenPopupStack.empty()) {
            ImGuiWindow* pop = g.OpenPopupStack.back().Window;
            if (pop != nullptr) ImGui::SetScrollY(pop, pop->ScrollMax.y);
        }
    };
    hooks.capture_frames = {5, 10};
    hooks.on_capture = [&](int frame, const std::vector<Rgba8>& px, int w, int h) {
        (frame == 5 ? top : end) = {px, w, h};
    };
    AppServices services = default_services();
    services.engines = no_compute_engines("no device in the test");
    const ShellResult r = run_shell(window_options(), services, hooks);
    ASSERT_TRUE(r.ok()) << r.error;
    for (const auto& [shot, name] : {std::pair{&top, "window_materials_top.png"},
                                     std::pair{&end, "window_materials_end.png"}}) {
        ASSERT_EQ(shot->width, 1520);
        ASSERT_EQ(shot->height, 920);
        const std::string path = std::string(QUILM_SHOT_DIR) + "/" + name;
        ASSERT_NE(stbi_write_png(path.c_str(), shot->width, shot->height, 4, shot->pixels.data(),
                                 shot->width * 4),
                  0);
    }
    // Nothing was chosen; the swatches of the popup's first rows are on
    // screen at the top and the last ones at the end, 11 points square
    // less their rounded corners.
    EXPECT_EQ(body, MaterialId{mat::RHA});
    for (std::uint8_t id : {mat::HHA, mat::AU, mat::PB})
        EXPECT_GE(count_exact(top, MATERIALS[id].color), 100u) << int(id);
    for (std::uint8_t id : {mat::OCTOL, mat::ATTR, mat::REPL})
        EXPECT_GE(count_exact(end, MATERIALS[id].color), 100u) << int(id);
    EXPECT_LT(count_exact(top, MATERIALS[mat::REPL].color), 20u);
}

}  // namespace
}  // namespace quilm
