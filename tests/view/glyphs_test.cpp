// The font set: every character of every label beyond ASCII has a glyph of
// its own in every baked font (no replacement box), pictographs come through
// the private-use mapping in colour, and missing font files degrade to the
// toolkit's font with one message each.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "app/staging_labels.hpp"
#include "editor/editor_labels.hpp"
#include "editor/editor_readouts.hpp"
#include "panels/help_window.hpp"
#include "scene/scenarios.hpp"
#include "view/colorbar.hpp"
#include "view/emoji_raster.hpp"
#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/headless_gui.hpp"
#include "view/label_strings.hpp"

namespace quilm {
namespace {

// Checks the path from a UTF-8 label to a drawn glyph: gui_chars turns text into 16-bit
// characters, with known pictographs moved into the private-use range, and the baked fonts must
// hold a glyph for each. Most tests first create a HeadlessGui, which makes a toolkit context
// current and lends it the shared atlas. The degradation test builds atlases of its own from
// altered file lists instead. The last test covers the area averaging of pictures on its own. The
// helper here only names characters in failure messages.
std::string hex(char16_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "U+%04X", static_cast<unsigned>(c));
    return b;
}

TEST(Glyphs, EveryLabelCharacterHasItsOwnGlyphInEveryBakedFont) {
    test::HeadlessGui gui;
    // Holds views, not copies, so whatever owns each text has to outlive the loops below.
    std::vector<std::string_view> labels(std::begin(test::LABELS_BEYOND_ASCII),
                                         std::end(test::LABELS_BEYOND_ASCII));
    for (const HelpShortcut& s : HELP_SHORTCUTS)
        labels.insert(labels.end(), {s.key, s.description});
    labels.insert(labels.end(), HELP_ARCHITECTURE.begin(), HELP_ARCHITECTURE.end());
    labels.insert(labels.end(), {HELP_TITLE, HELP_SHORTCUTS_CARD, HELP_ARCHITECTURE_CARD});
    // The blueprint editor's tables, and the description of every material
    // its palette can show.
    labels.insert(labels.end(), CAD_TOOL_LABELS.begin(), CAD_TOOL_LABELS.end());
    labels.insert(labels.end(), SYMMETRY_LABELS.begin(), SYMMETRY_LABELS.end());
    labels.insert(labels.end(), {WARHEAD_BANNER, TARGET_BANNER});
    // The staging gizmos' shape names, straight from their tables.
    labels.insert(labels.end(), CREATE_SHAPE_LABELS.begin(), CREATE_SHAPE_LABELS.end());
    labels.insert(labels.end(), PROJECTILE_SHAPE_NAMES.begin(), PROJECTILE_SHAPE_NAMES.end());
    // Owns the texts that the labels only view. It is filled completely before its views are
    // taken, because growth moves the strings and would leave views of short ones dangling.
    std::vector<std::string> descriptions;
    for (std::uint8_t id = 0; id < MATERIAL_COUNT; ++id)
        descriptions.push_back(material_description(MaterialId{id}).text);
    labels.insert(labels.end(), descriptions.begin(), descriptions.end());
    // The Simulation tab's brief of every scenario.
    for (const ScenarioPreset p : ScenarioPreset::ALL) labels.push_back(p.brief());
    // The colour bar's titles and ticks (εp, σ_eq).
    for (std::uint8_t channel = 0; channel < 8; ++channel) {
        // Channels without a colour bar row add no labels.
        if (const auto row = analysis::colorbar_row(channel))
            labels.insert(labels.end(), {row->title, row->left, row->middle, row->right});
    }
    int fonts = 0;
    for (gui::FontStyle style : gui::FONT_STYLES) {
        for (float size : gui::baked_sizes(style)) {
            const ImFont* f = gui::font(style, size);
            // The lookup returns the nearest baked size, so an exact match shows that the font
            // under test is the one asked for and not a neighbour.
            ASSERT_FLOAT_EQ(f->FontSize, size);
            ++fonts;
            std::set<std::string> missing;
            for (std::string_view label : labels) {
                for (char16_t c : gui::gui_chars(label)) {
                    if (c == u'\n') continue;
                    // The plain lookup would hand back the fallback glyph and hide the gap; this
                    // one returns null. Line breaks are skipped above because they are never
                    // drawn.
                    if (f->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
                        missing.insert(hex(c) + " in \"" + std::string(label) + "\"");
                    }
                }
            }
            // The streamed part runs only when the check fails, so begin() is not dereferenced on
            // an empty set.
            EXPECT_TRUE(missing.empty()) << f->GetDebugName() << ": " << missing.size()
                                         << " missing, first " << *missing.begin();
        }
    }
    // Guards against the loops passing because a size list is empty. Baking another size means
    // changing this number.
    EXPECT_EQ(fonts, 32);
}

TEST(Glyphs, TheToolkitReceivesPictographsAsPrivateUseCharacters) {
    struct Case {
        std::string_view in;
        std::u16string want;
    };
    // The added numbers are positions in PICTOGRAPHS, so reordering that table changes them. A
    // well-formed but unknown character gives one replacement, broken input one for each byte: two
    // bytes give two, three give three. The literal with \xFF is split because a following b would
    // be read as part of the hex escape.
    const Case cases[] = {
        {"plain ascii", u"plain ascii"},
        {"🎯 Targets", std::u16string(1, gui::PUA_BASE + 6) + u" Targets"},
        {"🚀", std::u16string(1, gui::PUA_BASE + 21)},
        // BMP symbols pass unchanged; an emoji presentation selector goes.
        {"▶ ⏸ ρ₀ —", u"▶ ⏸ ρ₀ —"},
        {"⚡\xEF\xB8\x8F Jet", u"⚡ Jet"},
        // A pictograph the program does not know, and broken bytes, become
        // the replacement character rather than whatever the toolkit guesses.
        {"\xF0\x9F\xA6\x84", u"\uFFFD"},
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xE2\x96", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gui::gui_chars(c.in), c.want) << c.in;
        // gui_text says the same in UTF-8.
        std::u16string round;
        // Converting a second time must change nothing: private-use and replacement characters
        // have to pass through gui_chars as they are.
        for (char16_t ch : gui::gui_chars(gui::gui_text(c.in))) round.push_back(ch);
        EXPECT_EQ(round, c.want) << c.in;
    }
    for (std::size_t i = 0; i < gui::PICTOGRAPHS.size(); ++i) {
        EXPECT_EQ(gui::pictograph_slot(gui::PICTOGRAPHS[i]), gui::PUA_BASE + i);
    }
}

TEST(Glyphs, PictographsAreColouredPicturesOnTheBaseline) {
    test::HeadlessGui gui;
    ImFontAtlas& atlas = test::shared_font_atlas();
    unsigned char* tex = nullptr;
    int w = 0, h = 0;
    // The pixels belong to the atlas and are not freed here. Each takes four bytes, red first and
    // alpha last.
    atlas.GetTexDataAsRGBA32(&tex, &w, &h);
    for (float size : gui::baked_sizes(gui::FontStyle::Regular)) {
        const ImFont* f = gui::font(gui::FontStyle::Regular, size);
        // A capital H has no descender, so its lower edge marks the baseline.
        const ImFontGlyph* letter = f->FindGlyphNoFallback('H');
        for (std::size_t k = 0; k < gui::PICTOGRAPHS.size(); ++k) {
            const ImFontGlyph* g = f->FindGlyphNoFallback(static_cast<ImWchar>(gui::PUA_BASE + k));
            ASSERT_NE(g, nullptr) << size << " #" << k;
            EXPECT_TRUE(g->Colored);
            // About one em tall, sitting on the text's baseline (a capital's
            // foot) with a small dip below it.
            EXPECT_NEAR(g->Y1 - g->Y0, 0.86f * size, 1.0f);
            // Y grows downwards, so Y1 is the lower edge. At size 13 a picture is about 11.2 tall
            // and may dip at most 2.6 below the baseline.
            EXPECT_GE(g->Y1, letter->Y1);
            EXPECT_LE(g->Y1, letter->Y1 + 0.2f * size);
            // The picture in the atlas is a picture, not the white of a
            // text glyph's coverage mask.
            int coloured = 0;
            // Texture coordinates are fractions of the atlas, so multiplying by its width and
            // height gives the glyph's pixel rectangle.
            for (int y = static_cast<int>(g->V0 * h); y < static_cast<int>(g->V1 * h); ++y) {
                for (int x = static_cast<int>(g->U0 * w); x < static_cast<int>(g->U1 * w); ++x) {
                    const unsigned char* p = tex + (static_cast<std::size_t>(y) * w + x) * 4;
                    // Text glyphs are white with their shape in alpha, so a channel below 200
                    // means real colour. Faint edge pixels are left out by the alpha test.
                    if (p[3] > 128 && (p[0] < 200 || p[1] < 200 || p[2] < 200)) ++coloured;
                }
            }
            EXPECT_GT(coloured, 4) << size << " #" << k;
        }
    }
}

TEST(Glyphs, DrawnPictographsKeepTheirColoursWhateverTheTextColour) {
    test::HeadlessGui gui;
    gui.new_frame();
    const std::string t = gui::gui_text("🔥 Laser");
    ImFont* f = gui::font(gui::FontStyle::Regular, 13.0f);
    ImGui::GetForegroundDrawList()->AddText(f, 13.0f, ImVec2(10, 10), IM_COL32(56, 189, 248, 200),
                                            t.c_str());
    // Draw data exists only after the frame is rendered, so the glyphs are read after this call.
    gui.end_frame();
    const std::vector<test::DrawnGlyph> glyphs = test::HeadlessGui::drawn_glyphs();
    // The pictograph and the five letters; the space leaves no glyph.
    ASSERT_EQ(glyphs.size(), 6u);
    EXPECT_EQ(glyphs[0].c, gui::PUA_BASE + 18);
    EXPECT_EQ(glyphs[0].color, IM_COL32(255, 255, 255, 200));  // untinted, text alpha kept
    EXPECT_EQ(glyphs[1].color, IM_COL32(56, 189, 248, 200));
}

TEST(Glyphs, MissingFontFilesDegradeWithOneMessageEach) {
    // The first row expects no messages at all, so the machine running the test needs every one of
    // these font files.
    const gui::FontFiles real = gui::system_font_files();
    struct Case {
        const char* what;
        gui::FontFiles files;
        bool text, symbols, pictographs;
        int messages;
    };
    gui::FontFiles no_regular = real, no_symbols = real, no_emoji = real, not_emoji = real,
                   no_mono_strong = real;
    no_regular.regular = "/nonexistent/DejaVuSans.ttf";
    no_mono_strong.mono_strong = "/nonexistent/DejaVuSansMono-Bold.ttf";
    no_symbols.symbols = "/nonexistent/Symbola.ttf";
    no_emoji.emoji = "";
    not_emoji.emoji = real.regular;  // a font, but without colour pictures
    // Without the regular face everything falls back together: symbols and pictographs are off
    // too, although their files exist, and still only one message appears. The strong monospace
    // face has no flag of its own, so its loss shows only in the message count.
    const Case cases[] = {
        {"all there", real, true, true, true, 0},
        {"no regular face", no_regular, false, false, false, 1},
        {"no symbol face", no_symbols, true, false, true, 1},
        {"no emoji face", no_emoji, true, true, false, 1},
        {"emoji face without pictures", not_emoji, true, true, false, 1},
        {"no strong monospace face", no_mono_strong, true, true, true, 1},
    };
    for (const Case& c : cases) {
        // A new atlas for each row, so no glyph from an earlier row can answer the lookups.
        ImFontAtlas atlas;
        std::ostringstream warn;
        const gui::FontSetReport r = gui::build_font_atlas(atlas, c.files, warn);
        EXPECT_EQ(r.text_fonts, c.text) << c.what;
        EXPECT_EQ(r.symbols, c.symbols) << c.what;
        EXPECT_EQ(r.pictographs, c.pictographs) << c.what;
        const std::string text = warn.str();
        // Each message is one line, so counting line breaks counts messages.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.messages) << c.what << ": " << text;
        EXPECT_TRUE(atlas.IsBuilt()) << c.what;
        ASSERT_FALSE(atlas.Fonts.empty()) << c.what;
        if (!c.text) {
            EXPECT_EQ(atlas.Fonts.Size, 1) << c.what;
        }
        // The first private-use slot belongs to the first pictograph, so one lookup tells whether
        // pictures were baked into the main font.
        const bool has_picture = atlas.Fonts[0]->FindGlyphNoFallback(gui::PUA_BASE) != nullptr;
        EXPECT_EQ(has_picture, c.pictographs) << c.what;
    }
    // Without its file the strong monospace is the plain one.
    ImGuiContext* ctx = ImGui::CreateContext();
    // Created without a shared atlas, the context owns this one and frees it on destruction; the
    // atlas of the other tests stays untouched.
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    std::ostringstream warn;
    gui::build_font_atlas(atlas, no_mono_strong, warn);
    EXPECT_EQ(gui::font(gui::FontStyle::MonoStrong, 10.5f), gui::font(gui::FontStyle::Mono, 10.5f));
    ImGui::DestroyContext(ctx);
}

TEST(Glyphs, NearestBakedSize) {
    test::HeadlessGui gui;
    struct Case {
        gui::FontStyle style;
        float asked, got;
    };
    // Requests beyond the range go to the nearest end: 40 gives 17 and 1 gives 10.5. In between,
    // 12.5 is closer to 13 than to 11.5.
    const Case cases[] = {
        {gui::FontStyle::Mono, 10.5f, 10.5f},    {gui::FontStyle::Mono, 10.2f, 10.2f},
        {gui::FontStyle::Regular, 11.5f, 11.5f}, {gui::FontStyle::Regular, 40.0f, 17.0f},
        {gui::FontStyle::Strong, 1.0f, 10.5f},   {gui::FontStyle::Regular, 12.5f, 13.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(gui::font(c.style, c.asked)->FontSize, c.got) << c.asked;
    // The toolkit uses the first font in the atlas when none is chosen, so the body size has to be
    // baked first.
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], gui::font(gui::FontStyle::Regular, gui::BODY_SIZE));
    // Compares pointers at equal size, which shows that the style is not dropped in the lookup.
    EXPECT_NE(gui::font(gui::FontStyle::Strong, 13.0f), gui::font(gui::FontStyle::Regular, 13.0f));
    EXPECT_FLOAT_EQ(gui::font(gui::FontStyle::MonoStrong, 12.0f)->FontSize, 10.5f);
    EXPECT_NE(gui::font(gui::FontStyle::MonoStrong, 10.5f), gui::font(gui::FontStyle::Mono, 10.5f));
}

TEST(Glyphs, DownscaleAveragesWholeAreas) {
    gui::PictureRgba src;
    src.width = 4;
    src.height = 2;
    // Left half opaque red, right half clear.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool red = x < 2;
            src.pixels.insert(src.pixels.end(),
                              {std::uint8_t(red ? 255 : 0), 0, 0, std::uint8_t(red ? 255 : 0)});
        }
    }
    const gui::PictureRgba one = gui::downscale(src, 1, 1);
    // Half the area is 255 and half 0, so red and alpha average 127.5 and round up to 128.
    EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{128, 0, 0, 128}));
    // Each target pixel covers 4/3 source pixels. The middle one spans 1.33 to 2.67, half of it
    // red, and so gets 128. The indices 3, 7 and 11 are the alpha bytes.
    const gui::PictureRgba three = gui::downscale(src, 3, 1);
    ASSERT_EQ(three.pixels.size(), 12u);
    EXPECT_EQ(three.pixels[3], 255);  // first third all red
    EXPECT_EQ(three.pixels[7], 128);  // the middle straddles the edge
    EXPECT_EQ(three.pixels[11], 0);
    // An empty source gives a clear picture of the requested size, 2 * 2 * 4 = 16 zero bytes.
    EXPECT_EQ(gui::downscale(gui::PictureRgba{}, 2, 2).pixels, std::vector<std::uint8_t>(16, 0));
}

}  // namespace
}  // namespace quilm
