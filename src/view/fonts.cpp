// Building the font atlas; see fonts.hpp. The text faces are rasterised by
// the toolkit's own TrueType builder, which honours fractional sizes (10.5,
// 11.5 points) exactly; the pictographs are registered as custom glyph
// rectangles before the build and painted into the finished texture after
// it, then flagged as coloured so the text colour does not tint them.
#include "view/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "view/emoji_raster.hpp"
#include "view/gui_text.hpp"

namespace quilm::gui {
namespace {

constexpr std::array<float, 10> REGULAR_SIZES = {9.8f,  10.0f, 10.5f, 11.0f, 11.5f,
                                                 12.0f, 13.0f, 13.5f, 15.0f, 17.0f};
constexpr std::array<float, 8> STRONG_SIZES = {10.5f, 11.0f, 11.5f, 12.0f,
                                               13.0f, 13.5f, 15.0f, 18.0f};
constexpr std::array<float, 13> MONO_SIZES = {9.2f,  9.3f,  9.5f,  9.8f,  10.0f, 10.2f, 10.5f,
                                              10.6f, 10.8f, 11.0f, 11.5f, 12.0f, 13.0f};
constexpr std::array<float, 1> MONO_STRONG_SIZES = {10.5f};
static_assert(REGULAR_SIZES[6] == BODY_SIZE && REGULAR_SIZES[9] == HEADING_SIZE);

// Letters and punctuation of the labels and of typed names: Latin-1, Greek
// (densities, stresses), general punctuation (dashes, bullets, ellipsis),
// super- and subscripts (cm³, ρ₀).
constexpr ImWchar TEXT_RANGES[] = {
    0x0020, 0x007E, 0x00A0, 0x00FF, 0x0391, 0x03C9, 0x2010, 0x2027,
    0x2030, 0x203A, 0x2070, 0x209C, 0xFFFD, 0xFFFD, 0,
};

// The symbols of the labels (arrows, transport and tool marks, shapes),
// with a few close relatives a new label is likely to want. Symbola fills
// in the ones the DejaVu faces lack.
constexpr char16_t SYMBOLS[] = {
    u'←', u'↑', u'→', u'↓', u'↔', u'↕', u'↩', u'↪', u'↺', u'↻', u'−', u'∞', u'√',   u'∠',   u'≈',
    u'≠', u'≤', u'≥', u'⊕', u'⌖', u'⌨', u'⏩', u'⏪', u'⏭', u'⏮', u'⏯', u'⏱', u'⏸', u'⏹', u'⏺',
    u'■', u'□', u'▪', u'▫', u'▦', u'▲', u'▶', u'▼', u'◀', u'◆', u'○', u'●', u'★',   u'☆',   u'☄',
    u'☰', u'⚙', u'⚠', u'⚡', u'⚪', u'✂', u'✏', u'✓', u'✔', u'✕', u'✖', u'✗', u'➡',   u'⭐',   u'⭕',
};

const ImWchar* text_ranges() {
    static const ImVector<ImWchar> ranges = [] {
        ImFontGlyphRangesBuilder b;
        b.AddRanges(TEXT_RANGES);
        for (char16_t c : SYMBOLS) b.AddChar(static_cast<ImWchar>(c));
        ImVector<ImWchar> r;
        b.BuildRanges(&r);
        return r;
    }();
    return ranges.Data;
}

const ImWchar* symbol_ranges() {
    static const ImVector<ImWchar> ranges = [] {
        ImFontGlyphRangesBuilder b;
        for (char16_t c : SYMBOLS) b.AddChar(static_cast<ImWchar>(c));
        ImVector<ImWchar> r;
        b.BuildRanges(&r);
        return r;
    }();
    return ranges.Data;
}

char style_tag(FontStyle s) {
    switch (s) {
        case FontStyle::Regular:
            return 'R';
        case FontStyle::Strong:
            return 'S';
        case FontStyle::Mono:
            return 'M';
        case FontStyle::MonoStrong:
            return 'B';
    }
    return 'R';
}

// The bytes of a font file, read once per process: every baked size shares
// them, and the atlas may be built again (a test builds several).
const std::vector<char>* font_bytes(const std::string& path) {
    static std::map<std::string, std::vector<char>> cache;
    if (const auto it = cache.find(path); it != cache.end()) return &it->second;
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) return nullptr;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return nullptr;
    if (bytes.empty()) return nullptr;
    return &cache.emplace(path, std::move(bytes)).first->second;
}

bool readable(const std::string& path) {
    return font_bytes(path) != nullptr;
}

ImFont* add_face(ImFontAtlas& atlas, const std::string& path, float size, ImFontConfig& cfg,
                 const ImWchar* ranges) {
    const std::vector<char>* bytes = font_bytes(path);
    cfg.FontDataOwnedByAtlas = false;
    return atlas.AddFontFromMemoryTTF(const_cast<char*>(bytes->data()),
                                      static_cast<int>(bytes->size()), size, &cfg, ranges);
}

// A face's line height (ascender to descender) in ems. The atlas builder
// sizes a face by its line height, so a face with a taller line draws its
// glyphs smaller at the same size; merged faces are sized by this ratio to
// share the em of the face they join. 1 when the file cannot be read.
float line_height_in_ems(const std::string& path) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return 1.0f;
    float ratio = 1.0f;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
        if (face->units_per_EM > 0 && face->ascender > face->descender) {
            ratio = static_cast<float>(face->ascender - face->descender) / face->units_per_EM;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return ratio;
}

// One pictograph glyph to paint once the atlas is built.
struct PendingPicture {
    int rect = 0;
    ImFont* font = nullptr;
    std::size_t picture = 0;
};

// Square-ish pictures one em tall, the size emoji take beside text.
int picture_height(float size) {
    return std::max(1, static_cast<int>(std::lround(size * 0.86f)));
}

}  // namespace

FontFiles system_font_files() {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    return {dejavu + "DejaVuSans.ttf",
            dejavu + "DejaVuSans-Bold.ttf",
            dejavu + "DejaVuSansMono.ttf",
            dejavu + "DejaVuSansMono-Bold.ttf",
            "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
            "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"};
}

std::span<const float> baked_sizes(FontStyle style) {
    switch (style) {
        case FontStyle::Regular:
            return REGULAR_SIZES;
        case FontStyle::Strong:
            return STRONG_SIZES;
        case FontStyle::Mono:
            break;
        case FontStyle::MonoStrong:
            return MONO_STRONG_SIZES;
    }
    return MONO_SIZES;
}

FontSetReport build_font_atlas(ImFontAtlas& atlas, const FontFiles& files, std::ostream& warn) {
    FontSetReport report;
    atlas.Clear();
    for (const std::string* path : {&files.regular, &files.strong, &files.mono}) {
        if (!readable(*path)) {
            warn << "Warning: font file " << (path->empty() ? "(none)" : *path)
                 << " is missing; using the toolkit's built-in font\n";
            atlas.AddFontDefault();
            atlas.Build();
            return report;
        }
    }
    // Only the remnant figures are set in it: without the file they are
    // set in plain monospace, which font() hands out in its place.
    const bool mono_strong = readable(files.mono_strong);
    if (!mono_strong) {
        warn << "Warning: font file " << (files.mono_strong.empty() ? "(none)" : files.mono_strong)
             << " is missing; bold figures are set in plain monospace\n";
    }
    report.symbols = readable(files.symbols);
    if (!report.symbols) {
        warn << "Warning: symbol font " << files.symbols
             << " is missing; some symbols will not show\n";
    }
    std::vector<PictureRgba> pictures;
    std::string picture_error;
    report.pictographs = readable(files.emoji) &&
                         load_pictographs(files.emoji, PICTOGRAPHS, pictures, picture_error);
    if (!report.pictographs) {
        warn << "Warning: emoji font " << files.emoji << " is unusable"
             << (picture_error.empty() ? "" : " (" + picture_error + ")")
             << "; pictographs will not show\n";
    }

    const float symbol_scale =
        report.symbols ? line_height_in_ems(files.symbols) / line_height_in_ems(files.regular)
                       : 1.0f;
    atlas.TexDesiredWidth = 2048;
    std::vector<PendingPicture> pending;
    const auto add_font = [&](FontStyle style, float size) {
        const std::string& path = style == FontStyle::Regular      ? files.regular
                                  : style == FontStyle::Strong     ? files.strong
                                  : style == FontStyle::MonoStrong ? files.mono_strong
                                                                   : files.mono;
        ImFontConfig cfg;
        cfg.OversampleH = 2;
        cfg.OversampleV = 1;
        std::snprintf(cfg.Name, sizeof cfg.Name, "%c%.1f quilm", style_tag(style), size);
        ImFont* f = add_face(atlas, path, size, cfg, text_ranges());
        if (report.symbols) {
            ImFontConfig merge;
            merge.MergeMode = true;
            merge.OversampleH = 2;
            merge.OversampleV = 1;
            add_face(atlas, files.symbols, size * symbol_scale, merge, symbol_ranges());
        }
        if (!report.pictographs) return;
        const int h = picture_height(size);
        for (std::size_t k = 0; k < pictures.size(); ++k) {
            if (pictures[k].width == 0) continue;
            const int w =
                std::max(1, static_cast<int>(std::lround(static_cast<double>(h) *
                                                         pictures[k].width / pictures[k].height)));
            const float advance = static_cast<float>(w) + std::round(size * 0.1f);
            const int rect =
                atlas.AddCustomRectFontGlyph(f, static_cast<ImWchar>(PUA_BASE + k), w, h, advance);
            pending.push_back({rect, f, k});
        }
    };
    // The regular body size goes first: the toolkit's default font is the
    // atlas's first.
    add_font(FontStyle::Regular, BODY_SIZE);
    for (FontStyle style : FONT_STYLES) {
        if (style == FontStyle::MonoStrong && !mono_strong) continue;
        for (float size : baked_sizes(style)) {
            if (style != FontStyle::Regular || size != BODY_SIZE) add_font(style, size);
        }
    }

    if (!atlas.Build()) {
        warn << "Warning: the font atlas could not be built; using the toolkit's built-in font\n";
        atlas.Clear();
        atlas.AddFontDefault();
        atlas.Build();
        return FontSetReport{};
    }
    report.text_fonts = true;

    unsigned char* tex = nullptr;
    int tex_w = 0, tex_h = 0;
    atlas.GetTexDataAsRGBA32(&tex, &tex_w, &tex_h);
    for (const PendingPicture& p : pending) {
        const ImFontAtlasCustomRect& r = *atlas.GetCustomRectByIndex(p.rect);
        const PictureRgba pic = downscale(pictures[p.picture], r.Width, r.Height);
        for (int y = 0; y < r.Height; ++y) {
            for (int x = 0; x < r.Width; ++x) {
                const std::uint8_t* s =
                    pic.pixels.data() + (static_cast<std::size_t>(y) * r.Width + x) * 4;
                unsigned char* d =
                    tex + ((static_cast<std::size_t>(r.Y) + y) * tex_w + r.X + x) * 4;
                // The toolkit blends unmultiplied colour.
                const unsigned a = s[3];
                for (int c = 0; c < 3; ++c) {
                    d[c] = static_cast<unsigned char>(
                        a == 0 ? 0 : std::min(255u, (s[c] * 255u + a / 2) / a));
                }
                d[3] = static_cast<unsigned char>(a);
            }
        }
        // Sit the picture on the baseline, dipping a little below it the way
        // emoji do beside text, and keep the text colour from tinting it.
        auto* g = const_cast<ImFontGlyph*>(
            p.font->FindGlyphNoFallback(static_cast<ImWchar>(PUA_BASE + p.picture)));
        if (g == nullptr) continue;
        const float baseline = std::round(p.font->Ascent);
        const float dip = std::round(static_cast<float>(r.Height) * 0.12f);
        g->Y0 = baseline + dip - static_cast<float>(r.Height);
        g->Y1 = baseline + dip;
        g->Colored = 1;
    }
    return report;
}

ImFont* font(FontStyle style, float size) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* best = nullptr;
    float best_d = 0;
    const char tag = style_tag(style);
    for (ImFont* f : atlas->Fonts) {
        if (f->ConfigData == nullptr || f->ConfigData->Name[0] != tag) continue;
        const float d = std::fabs(f->FontSize - size);
        if (best == nullptr || d < best_d || (d == best_d && f->FontSize > best->FontSize)) {
            best = f;
            best_d = d;
        }
    }
    if (best != nullptr) return best;
    if (style == FontStyle::MonoStrong) return font(FontStyle::Mono, size);
    return atlas->Fonts.empty() ? ImGui::GetFont() : atlas->Fonts[0];
}

ImFontAtlas& system_font_atlas() {
    // Never freed: contexts made from it may outlive any owner we could pick.
    static ImFontAtlas* atlas = [] {
        auto* a = new ImFontAtlas;
        std::ostringstream warnings;
        build_font_atlas(*a, system_font_files(), warnings);
        return a;
    }();
    return *atlas;
}

}  // namespace quilm::gui
