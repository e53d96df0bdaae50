// The material chooser: the one drop-down through which every material
// choice of the panels and the dock is made, and the one-line read-out of
// a material's constants shown beneath it. Both only read the static
// material table and write nothing but the id they are handed.
//
// The texts and the grouping are plain functions so their exact figures
// can be checked without drawing anything; the widgets only lay them out.
// The drop-down's identity is a salt of texts and indices (or pairs and
// tuples of them) because the same chooser appears in many forms at once,
// and each needs its own open state and scroll position in the toolkit.
#pragma once

#include <imgui.h>

#include <array>
#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "render/pixel.hpp"
#include "sim/materials.hpp"

namespace quilm {

// Width of the closed drop-down: room for the widest short name and the
// arrow, so no name is ever clipped.
inline constexpr float MATERIAL_COMBO_WIDTH = 150.0f;
inline constexpr float MATERIAL_HEADING_SIZE = 10.5f;
inline constexpr Rgba8 MATERIAL_HEADING_COLOR{130, 185, 235, 255};
inline constexpr float MATERIAL_SWATCH_SIZE = 11.0f;
inline constexpr float MATERIAL_STATS_SIZE = 10.0f;
inline constexpr Rgba8 MATERIAL_STATS_COLOR{155, 175, 195, 255};

// One heading of the popup and its materials, in listing order.
struct MaterialGroup {
    MaterialCategory category;
    std::string_view heading;
    std::vector<MaterialId> ids;
};

// The popup's groups: every category in its own order, each holding the
// materials of that category in display order.
const std::array<MaterialGroup, MATERIAL_CATEGORY_COUNT>& material_groups();

// The shortest decimal text that reads back as the same 32-bit float, never
// in exponent form; a whole number has no decimal point.
std::string shortest_float_text(float v);
// The float's exact value rounded to `digits` after the point.
std::string fixed_float_text(float v, int digits);

// The popup row's hover text: the long name, then density, sound speed and
// melting point.
std::string material_hover_text(MaterialId id);
// The stats card's line: density, sound speed, bulk modulus, yield and
// spall strength, melting point.
std::string material_stats_text(MaterialId id);

// Pushes the parts of a salt onto the toolkit's id stack and pops them
// when it goes.
class SaltScope {
  public:
    SaltScope() = default;
    ~SaltScope();
    SaltScope(const SaltScope&) = delete;
    SaltScope& operator=(const SaltScope&) = delete;

    void add(std::string_view text);
    void add(const char* text) { add(std::string_view(text)); }
    void add(const std::string& text) { add(std::string_view(text)); }
    template <std::integral I>
    void add(I index) {
        add_index(static_cast<int>(index));
    }
    template <class A, class B>
    void add(const std::pair<A, B>& p) {
        add(p.first);
        add(p.second);
    }
    template <class... T>
    void add(const std::tuple<T...>& t) {
        std::apply([this](const auto&... part) { (add(part), ...); }, t);
    }

  private:
    void add_index(int index);
    int depth_ = 0;
};

// The chooser drawn under the id scope already pushed; see material_combo.
bool material_combo_in_scope(std::string_view label, MaterialId& value);

// A label (shown even when empty) and a drop-down of all materials, grouped
// under their category headings, each row with its colour swatch and a hover
// summary. True when a row was clicked this frame, also the row of the
// material already chosen (the value then stays as it is). `value` must be
// a valid material.
template <class Salt>
bool material_combo(const Salt& salt, std::string_view label, MaterialId& value) {
    SaltScope scope;
    scope.add(salt);
    return material_combo_in_scope(label, value);
}

// The text broken only between its " | "-separated items, into lines no
// wider than `width` as `measure` says, counting the " |" a broken line
// keeps at its end; an item too wide for any line gets a line of its own.
std::string wrap_at_separators(std::string_view text, float width,
                               const std::function<float(std::string_view)>& measure);

// The material's constants on one line, in the small monospace style. In
// a panel too narrow for it, it breaks between its items rather than inside
// a number.
void material_stats_card(MaterialId id);

}  // namespace quilm
