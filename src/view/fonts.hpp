// The font set of the GUI: four text styles (regular, strong, monospace and
// strong monospace), each baked into the toolkit's atlas at every size a label
// uses, so no text is ever drawn by scaling a glyph bitmap. The text faces
// are DejaVu Sans, Sans Bold, Sans Mono and Sans Mono Bold with Symbola merged in for the
// symbols they lack; the pictographs above U+FFFF come from the colour emoji
// font as extra atlas glyphs behind private-use characters (gui_text.hpp).
// Fonts are system files: a missing one degrades the look, never the
// program, and is reported once.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace quilm::gui {

enum class FontStyle : std::uint8_t { Regular, Strong, Mono, MonoStrong };
inline constexpr FontStyle FONT_STYLES[] = {FontStyle::Regular, FontStyle::Strong, FontStyle::Mono,
                                            FontStyle::MonoStrong};

// The sizes of the stock text styles, in points.
inline constexpr float BODY_SIZE = 13.0f;
inline constexpr float HEADING_SIZE = 17.0f;
inline constexpr float MONO_SIZE = 12.0f;

struct FontFiles {
    std::string regular, strong, mono;  // required for the baked set
    std::string mono_strong;            // optional: monospace stands in for it
    std::string symbols;                // merged into every text font
    std::string emoji;                  // colour pictographs
};

// The Debian locations of the fonts the program installs.
FontFiles system_font_files();

// What went into the atlas.
struct FontSetReport {
    bool text_fonts = false;   // the baked set; false: the toolkit's own font only
    bool symbols = false;      // Symbola merged
    bool pictographs = false;  // colour pictographs added
};

// Fills an empty atlas with the whole set, builds it and makes its RGBA
// texture data ready (the renderer uploads it as it is). Each missing or
// unreadable file is named once on `warn`; without the text fonts the atlas
// holds the toolkit's built-in font instead.
FontSetReport build_font_atlas(ImFontAtlas& atlas, const FontFiles& files, std::ostream& warn);

// The system's font set in an atlas built on first use and kept for the
// process, for GUI contexts without a window (tests, benchmarks); warnings
// of missing files are dropped, the report of `build_font_atlas` says more.
ImFontAtlas& system_font_atlas();

// The sizes baked for a style, ascending.
std::span<const float> baked_sizes(FontStyle style);

// The baked font of the current context's atlas nearest to `size` in
// `style` (monospace for a strong monospace that could not be read; the
// atlas's first font when the set is missing).
ImFont* font(FontStyle style, float size);

}  // namespace quilm::gui
