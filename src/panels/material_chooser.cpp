// The material chooser's texts and widgets; see material_chooser.hpp.
// Numbers are printed with to_chars: exact, independent of the locale, and
// for the shortest form the one routine that guarantees the read-back.
#include "panels/material_chooser.hpp"

#include <imgui_internal.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <functional>

#include "view/fonts.hpp"
#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

// Densities in g/cm³ and speeds in cm/µs make ρ·c² come out in Mbar, so a single factor of 100
// turns moduli and strengths into GPa.
constexpr float MBAR_TO_GPA = 100.0f;
constexpr float CM_PER_US_TO_KM_PER_S = 10.0f;

std::string to_text(float v, std::chars_format format, const int* digits) {
    // Fixed notation of the largest float needs 39 digits before the point.
    char buf[96];
    // A null `digits` selects the overload without a precision, which yields the shortest
    // round-trip text. With a precision, sign, point and 39 leading digits leave 55 characters of
    // the buffer for decimals.
    const auto r = digits != nullptr ? std::to_chars(buf, buf + sizeof buf, v, format, *digits)
                                     : std::to_chars(buf, buf + sizeof buf, v, format);
    // to_chars writes no terminating zero, so the length has to come from the returned end
    // pointer.
    return std::string(buf, r.ptr);
}

}  // namespace

const std::array<MaterialGroup, MATERIAL_CATEGORY_COUNT>& material_groups() {
    // Built on the first call and kept for the life of the program, so the open popup can walk the
    // groups every frame without rebuilding them, and the returned reference stays valid.
    static const std::array<MaterialGroup, MATERIAL_CATEGORY_COUNT> groups = [] {
        std::array<MaterialGroup, MATERIAL_CATEGORY_COUNT> g;
        for (int c = 0; c < MATERIAL_CATEGORY_COUNT; ++c) {
            const auto cat = static_cast<MaterialCategory>(c);
            g[c].category = cat;
            g[c].heading = category_label(cat);
            // Rescanning the display order for each category keeps that order within the group. An
            // id absent from MATERIAL_DISPLAY_ORDER appears in no group and so cannot be picked
            // from the popup.
            for (std::uint8_t id : MATERIAL_DISPLAY_ORDER) {
                if (MATERIALS[id].category == cat) g[c].ids.push_back(MaterialId{id});
            }
        }
        return g;
    }();
    return groups;
}

std::string shortest_float_text(float v) {
    return to_text(v, std::chars_format::fixed, nullptr);
}

std::string fixed_float_text(float v, int digits) {
    return to_text(v, std::chars_format::fixed, &digits);
}

std::string material_hover_text(MaterialId id) {
    const MaterialProps& m = material_props(id);
    std::string s(m.name);
    s += "\nρ₀=" + fixed_float_text(m.rho0, 2);
    s += " g/cm³ | c₀=" + fixed_float_text(m.c0 * CM_PER_US_TO_KM_PER_S, 2);
    s += " km/s | Tm=" + shortest_float_text(m.melt_temperature) + " K";
    return s;
}

std::string material_stats_text(MaterialId id) {
    const MaterialProps& m = material_props(id);
    // Not bulk_modulus(): the read-out shows the plain product, without the
    // solver's floor.
    const float k_gpa = ((m.rho0 * m.c0) * m.c0) * MBAR_TO_GPA;
    // Items are joined by exactly " | ", the separator at which wrap_at_separators may break the
    // line; a different spelling would fuse two items into one.
    std::string s = "ρ₀=" + fixed_float_text(m.rho0, 2);
    s += " g/cm³ | c₀=" + fixed_float_text(m.c0 * CM_PER_US_TO_KM_PER_S, 2);
    // The shortest form exposes the last bits of the float, so regrouping the product above can
    // change the printed digits. Density 2 and speed 0.5 give 0.5 Mbar, shown as "50".
    s += " km/s | K=" + shortest_float_text(k_gpa);
    s += " GPa | Y₀=" + fixed_float_text(m.yield_strength * MBAR_TO_GPA, 2);
    s += " | Spall=" + fixed_float_text(m.spall_strength * MBAR_TO_GPA, 2);
    s += " | Tm=" + shortest_float_text(m.melt_temperature) + "K";
    return s;
}

// The id stack belongs to the current window, so the scope must end in the window where it began.
// material_combo meets this because the popup is closed before the scope goes.
SaltScope::~SaltScope() {
    for (int i = 0; i < depth_; ++i) ImGui::PopID();
}

void SaltScope::add(std::string_view text) {
    ImGui::PushID(text.data(), text.data() + text.size());
    ++depth_;
}

void SaltScope::add_index(int index) {
    ImGui::PushID(index);
    ++depth_;
}

namespace {

// Dummy reserves a full text line so the name can follow on the same row, while the square is only
// painted. Rounding keeps its offset whole: a line of 14 gives (14 - 11) / 2 = 1.5, hence 2.
void swatch(Rgb8 color) {
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(MATERIAL_SWATCH_SIZE, line));
    const float y = p.y + std::round((line - MATERIAL_SWATCH_SIZE) / 2);
    ImGui::GetWindowDrawList()->AddRectFilled(
        ImVec2(p.x, y), ImVec2(p.x + MATERIAL_SWATCH_SIZE, y + MATERIAL_SWATCH_SIZE),
        IM_COL32(color.r, color.g, color.b, 255), 2.0f);
}

// One row of the popup; true when clicked.
bool material_row(MaterialId id, MaterialId& value) {
    const MaterialProps& m = MATERIALS[id.value];
    ImGui::PushID(id.value);
    swatch(m.color);
    ImGui::SameLine();
    const bool selected = value == id;
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(selected ? ui_theme::ACCENT_SKY
                                                                          : ui_theme::TEXT_BRIGHT));
    const bool clicked = ui_theme::selectable(gui::gui_text(m.name).c_str(), selected);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) {
        const std::string hover = gui::gui_text(material_hover_text(id));
        ui_theme::tooltip(hover.c_str());
    }
    ImGui::PopID();
    // Rows drawn after this one in the same frame already compare against the new value, while
    // rows above keep the highlight they were drawn with.
    if (clicked && value != id) value = id;
    return clicked;
}

}  // namespace

bool material_combo_in_scope(std::string_view label, MaterialId& value) {
    const MaterialProps& current = material_props(value);
    ImGui::AlignTextToFramePadding();
    ui_theme::label(label, gui::FontStyle::Regular, gui::BODY_SIZE, ui_theme::TEXT_BODY);
    ImGui::SameLine();

    constexpr const char* COMBO_ID = "##material";
    // The size limit must only be set when the popup will be begun, or it
    // would pass to the next window begun. The toolkit derives the popup's
    // id from the drop-down's; the popup-height test notices if that changes.
    const ImGuiID popup_id = ImHashStr("##ComboPopup", 0, ImGui::GetID(COMBO_ID));
    if (ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None)) {
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0),
                                            ImVec2(FLT_MAX, ui_theme::COMBO_POPUP_MAX_HEIGHT));
    }
    ImGui::SetNextItemWidth(MATERIAL_COMBO_WIDTH);
    const std::string preview = gui::gui_text(current.short_name);
    // Idle controls read in the bright text; the popup keeps the body text.
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(ui_theme::TEXT_BRIGHT));
    const bool open = ui_theme::begin_combo(COMBO_ID, preview.c_str());
    // Popped before the early return so the colour stack balances whether or not the popup is
    // open.
    ImGui::PopStyleColor();
    if (!open) return false;

    bool clicked = false;
    for (const MaterialGroup& g : material_groups()) {
        ui_theme::label(g.heading, gui::FontStyle::Regular, MATERIAL_HEADING_SIZE,
                        MATERIAL_HEADING_COLOR);
        // `|=` does not short-circuit, so the remaining rows are still drawn after a click.
        for (MaterialId id : g.ids) clicked |= material_row(id, value);
    }
    ImGui::EndCombo();
    return clicked;
}

std::string wrap_at_separators(std::string_view text, float width,
                               const std::function<float(std::string_view)>& measure) {
    constexpr std::string_view SEP = " | ";
    std::string out;
    std::size_t line_start = 0;  // in `out`
    std::size_t pos = 0;
    // `<=` lets an empty text, or one ending in a separator, yield its final empty piece before
    // the loop stops.
    while (pos <= text.size()) {
        const std::size_t next = text.find(SEP, pos);
        const std::string_view piece =
            text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        const bool last = next == std::string_view::npos;
        // The first piece of a line is appended unmeasured, which is how an overlong item stays
        // whole.
        if (out.size() > line_start) {
            // The line as it would stand, with the " |" it keeps if it
            // breaks after this piece.
            const std::string joined =
                out.substr(line_start) + std::string(SEP) + std::string(piece) + (last ? "" : " |");
            // Measuring one unit per character with width 8, "aa | bb | cc" first tries "aa | bb
            // |", 9 wide, and breaks; then "bb | cc", 7 wide, fits. The result is "aa |" above "bb
            // | cc".
            if (measure(joined) <= width) {
                out += SEP;
            } else {
                out += " |\n";
                line_start = out.size();
            }
        }
        out += piece;
        if (last) break;
        pos = next + SEP.size();
    }
    return out;
}

void material_stats_card(MaterialId id) {
    ImFont* f = gui::font(gui::FontStyle::Mono, MATERIAL_STATS_SIZE);
    const float width = ImGui::GetContentRegionAvail().x;
    // Measuring uses the same font and size as the label below; if they differed, the breaks would
    // no longer match the drawn width.
    const std::string text =
        wrap_at_separators(material_stats_text(id), width, [&](std::string_view t) {
            return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
        });
    ui_theme::label(text, gui::FontStyle::Mono, MATERIAL_STATS_SIZE, MATERIAL_STATS_COLOR);
}

}  // namespace quilm
