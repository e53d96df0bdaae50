// The camera and channel cards of the Simulation tab through whole frames:
// the camera card only in 3D, between the live tools and the channels; its
// snap views and the readout; the cut switched by its view and its check
// box, with the plane's slider shown in the same frame and its value kept
// and held in range; the channel grid picking a channel and describing it
// in the same frame; and both cards fitting the panel at its default and
// its narrowest width.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>
#include <string_view>
#include <vector>

#include "render/camera_presets.hpp"
#include "view/side_panel_driver.hpp"
#include "view/ui_theme.hpp"

namespace quilm {
namespace {

constexpr std::string_view CUT_CHECK = "✂ Z-Cutaway Cross-Section Plane";
constexpr std::string_view GRID_CHECK = "3D Metric Reference Grid";
constexpr std::string_view SLICE = "Slice Z (cm)";
constexpr std::string_view READOUT_START = "3D Spacing dx=";
constexpr std::string_view VIEW_BUTTONS[] = {"Iso 3/4", "Front", "Top", "Side", "Cutaway"};

struct ChannelCase {
    VisChannel code;
    std::string_view label, description;
};
const ChannelCase CHANNEL_CASES[] = {
    {VisChannel::Material, "1: Material + Detonation + Cracks",
     "True material colors + dark fracture cracks + Planck blackbody thermal glow (>700 K)"},
    {VisChannel::ShockSpall, "2: Shockwave & Spall Tension (GPa)",
     "Cyan/White = Compressive Shockwave (+GPa) | Magenta/Red = Tensile Spall Wave (-GPa)"},
    {VisChannel::PlasticStrain, "3: Plastic Deformation (Strain)",
     "Permanent plastic deformation εp (Dark = Elastic, Orange/Yellow = Yielded Shear Bands)"},
    {VisChannel::FracturePhase, "4: Fracture, Spall & Gas Phase",
     "Blue = Elastic | Green = Plastic | Gold = Cracking | Red = Spalled | Violet = Molten Fluid"},
    {VisChannel::Speed, "5: Velocity Magnitude (km/s)",
     "Particle speed (Indigo = 0 km/s -> Cyan = 1.5 km/s -> Yellow/Red = 5+ km/s)"},
    {VisChannel::Temperature, "6: Temperature FLIR (Kelvin)",
     "Thermal FLIR temperature (Dark Purple = 290 K -> Orange = 1500 K -> White = 3500+ K)"},
    {VisChannel::VonMises, "7: Von Mises Shear Stress (GPa)",
     "Von Mises deviatoric shear stress σ_eq (Indigo = Relaxed -> Cyan/Green = Elastic -> Red = "
     "Yielding)"},
    {VisChannel::XRay, "8: Ballistic X-Ray / Jet Trace",
     "Ballistic X-Ray: Slate/Amber = Intact Structure & ERA/Ammo | Bright = Jets, Darts & Spall"},
};

class ViewCards : public test::SidePanelDriver {
  protected:
    void go_3d() {
        app->set_sim_dimension(true);
        frame();
    }
    static std::optional<test::TextHit> in_camera_card(std::string_view text) {
        return in_card(CAMERA_CARD_TITLE, text);
    }
    static std::optional<test::TextHit> in_channels_card(std::string_view text) {
        return in_card(CHANNELS_CARD_TITLE, text);
    }
    // A view button by its label, every glyph whole ("Top" and "Cutaway"
    // hold descenders, which a small button without padding cut short).
    static std::optional<test::TextHit> view_button(std::string_view label) {
        return in_camera_card(label);
    }
    void click_check_box(std::string_view label) {
        SidePanelDriver::click_check_box(CAMERA_CARD_TITLE, label);
    }
};

TEST_F(ViewCards, TheCameraCardShowsOnlyIn3DBetweenTheLiveToolsAndTheChannels) {
    ASSERT_FALSE(app->dim_3d);
    EXPECT_FALSE(test::HeadlessGui::find_text(CAMERA_CARD_TITLE));
    EXPECT_FALSE(test::HeadlessGui::find_text(READOUT_START));
    ASSERT_TRUE(card(CHANNELS_CARD_TITLE));

    go_3d();
    const auto live = test::HeadlessGui::find_text(LIVE_TOOLS_CARD_TITLE, panel());
    const auto camera = test::HeadlessGui::find_text(CAMERA_CARD_TITLE, panel());
    const auto channels = test::HeadlessGui::find_text(CHANNELS_CARD_TITLE, panel());
    ASSERT_TRUE(live && camera && channels);
    EXPECT_LT(live->rect.Max.y, camera->rect.Min.y);
    EXPECT_LT(camera->rect.Max.y, channels->rect.Min.y);
    for (std::string_view label : VIEW_BUTTONS) EXPECT_TRUE(view_button(label)) << label;
    for (std::string_view text : {CUT_CHECK, GRID_CHECK, READOUT_START}) {
        EXPECT_TRUE(in_camera_card(text)) << text;
    }

    // Away and back: the card goes, and the cut and the grid keep their
    // settings until it returns.
    app->cutaway_3d = true;
    app->cut_plane_z = -6.5f;
    app->show_grid_3d = false;
    app->set_sim_dimension(false);
    frame();
    EXPECT_FALSE(test::HeadlessGui::find_text(CAMERA_CARD_TITLE));
    go_3d();
    EXPECT_TRUE(app->cutaway_3d);
    EXPECT_EQ(app->cut_plane_z, -6.5f);
    EXPECT_FALSE(app->show_grid_3d);
    EXPECT_TRUE(in_camera_card(SLICE));
    EXPECT_TRUE(in_camera_card("-6.5"));
}

TEST_F(ViewCards, EachViewButtonTurnsTheCameraKeepsTheZoomAndShowsInTheReadout) {
    go_3d();
    struct Case {
        std::string_view button;
        float yaw, pitch;
        std::string_view readout;  // spaces are not drawn, so not compared
    };
    const Case cases[] = {
        {"Top", 0.0f, 1.46f, "Yaw 0° Pitch 84°"},
        {"Side", 1.5707964f, 0.08f, "Yaw 90° Pitch 5°"},
        {"Front", 0.0f, 0.0f, "Yaw 0° Pitch 0°"},
        {"Cutaway", 0.42f, 0.26f, "Yaw 24° Pitch 15°"},
        {"Iso 3/4", 0.56f, 0.34f, "Yaw 32° Pitch 19°"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button));
        // Zoomed in and panned, as a user leaves it before picking a view.
        app->camera_3d.target = {4.0f, -3.0f, 2.0f};
        app->camera_3d.distance = 37.0f;
        frame();
        const auto button = view_button(c.button);
        ASSERT_TRUE(button);
        click(*button);
        EXPECT_FLOAT_EQ(app->camera_3d.yaw, c.yaw);
        EXPECT_FLOAT_EQ(app->camera_3d.pitch, c.pitch);
        EXPECT_EQ(app->camera_3d.target, glm::vec3(4.0f, -3.0f, 2.0f));
        EXPECT_EQ(app->camera_3d.distance, 37.0f);
        EXPECT_TRUE(in_camera_card(c.readout));
        EXPECT_TRUE(in_camera_card("Dist 37 cm"));
    }
    // The readout is the monospace body text at 10 points.
    const auto readout = in_camera_card(READOUT_START);
    ASSERT_TRUE(readout);
    EXPECT_EQ(readout->font, gui::font(gui::FontStyle::Mono, 10.0f));
    EXPECT_EQ(readout->color, ui_theme::painter_color(ui_theme::TEXT_BODY));
}

TEST_F(ViewCards, TheCutawayViewOpensTheCutAtZeroAndTheCheckBoxClosesItKeepingThePlane) {
    go_3d();
    app->cut_plane_z = 9.0f;
    frame();
    ASSERT_FALSE(app->cutaway_3d);
    EXPECT_FALSE(in_camera_card(SLICE));

    // The view opens the cut at the middle; the slider is there in the
    // frame of the click.
    click(*view_button("Cutaway"));
    EXPECT_TRUE(app->cutaway_3d);
    EXPECT_EQ(app->cut_plane_z, 0.0f);
    EXPECT_TRUE(in_camera_card(SLICE));

    // Closed by its check box: the slider goes in the same frame, the plane
    // stays where it was put; opened again, the slider shows it there.
    app->cut_plane_z = 6.0f;
    frame();
    click_check_box(CUT_CHECK);
    EXPECT_FALSE(app->cutaway_3d);
    EXPECT_FALSE(in_camera_card(SLICE));
    EXPECT_EQ(app->cut_plane_z, 6.0f);
    click_check_box(CUT_CHECK);
    EXPECT_TRUE(app->cutaway_3d);
    EXPECT_TRUE(in_camera_card(SLICE));
    EXPECT_EQ(app->cut_plane_z, 6.0f);
    EXPECT_TRUE(in_camera_card("6.0"));

    // The grid's check box switches the grid.
    ASSERT_TRUE(app->show_grid_3d);
    click_check_box(GRID_CHECK);
    EXPECT_FALSE(app->show_grid_3d);
}

TEST_F(ViewCards, APlaneSetOutsideTheSliderRangeIsPulledInOnceTheSliderShows) {
    go_3d();
    struct Case {
        float set, shown;
    };
    const Case cases[] = {{40.0f, 24.0f}, {-31.5f, -24.0f}, {24.0f, 24.0f}, {-12.25f, -12.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        app->cutaway_3d = false;
        app->cut_plane_z = c.set;
        frame();
        EXPECT_EQ(app->cut_plane_z, c.set);  // no slider, nothing changed
        app->cutaway_3d = true;
        frame();
        EXPECT_EQ(app->cut_plane_z, c.shown);
    }
}

TEST_F(ViewCards, AChannelPickedInTheGridIsDescribedInTheSameFrame) {
    ASSERT_EQ(app->vis_channel, VisChannel::Material);
    EXPECT_TRUE(in_channels_card(CHANNEL_CASES[0].description));
    // From the last to the first, so that every click changes the channel.
    for (int i = VIS_CHANNEL_COUNT - 1; i >= 0; --i) {
        const ChannelCase& c = CHANNEL_CASES[i];
        SCOPED_TRACE(std::string(c.label));
        const std::string_view before =
            CHANNEL_CASES[static_cast<int>(app->vis_channel)].description;
        const auto cell = in_channels_card(c.label);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->color, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
        click(*cell);
        EXPECT_EQ(app->vis_channel, c.code);
        const auto description = in_channels_card(c.description);
        ASSERT_TRUE(description);
        EXPECT_FALSE(in_channels_card(before));
        EXPECT_EQ(description->font, gui::font(gui::FontStyle::Regular, 11.0f));
        EXPECT_EQ(description->color, IM_COL32(160, 210, 195, 255));
        // The picked cell reads as selected from the next frame on, when
        // its highlight follows too.
        frame();
        EXPECT_EQ(in_channels_card(c.label)->color, ui_theme::painter_color(ui_theme::ACCENT_SKY));
    }
}

TEST_F(ViewCards, BothCardsFitThePanelAtItsDefaultAndItsNarrowestWidth) {
    go_3d();
    app->cutaway_3d = true;
    // The longest readout: negative three-digit angles, a long way out.
    app->camera_3d.yaw = -3.5f;
    app->camera_3d.pitch = -1.4f;
    app->camera_3d.distance = 240.0f;
    app->vis_channel = VisChannel::VonMises;  // the longest description
    const std::string readout = camera_readout(app->world_3d.dx, app->camera_3d);
    ASSERT_NE(readout.find("Yaw -201° Pitch -80° Dist 240 cm"), std::string::npos);
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrowest" : "default");
        if (narrow) narrow_panel();
        frame();
        // Each text whole, and within the card's margins (a glyph may
        // start a little left of its pen position).
        const auto inside = [](const std::optional<test::TextHit>& hit, std::string_view text) {
            EXPECT_TRUE(hit) << text;
            if (!hit) return ImRect();
            EXPECT_GE(hit->rect.Min.x, card_text_left() - 1.0f) << text;
            EXPECT_LE(hit->rect.Max.x, card_text_right() + 1.0f) << text;
            return hit->rect;
        };
        for (std::string_view label : VIEW_BUTTONS) inside(view_button(label), label);
        for (std::string_view t : {CUT_CHECK, SLICE, GRID_CHECK, std::string_view(readout)}) {
            inside(in_camera_card(t), t);
        }
        std::vector<ImRect> cells;
        for (const ChannelCase& c : CHANNEL_CASES)
            cells.push_back(inside(in_channels_card(c.label), c.label));
        const std::string_view longest = CHANNEL_CASES[6].description;
        const ImRect description = inside(in_channels_card(longest), longest);
        // Two columns, rows top to bottom, no two labels touching, the
        // description below them all.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i % 2 == 1) {
                EXPECT_GT(cells[i].Min.x, cells[i - 1].Max.x) << i;
            }
            if (i >= 2) {
                EXPECT_GT(cells[i].Min.y, cells[i - 2].Max.y) << i;
            }
            for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(cells[i].Overlaps(cells[j])) << i << j;
            EXPECT_GT(description.Min.y, cells[i].Max.y) << i;
        }
    }
}

}  // namespace
}  // namespace quilm
