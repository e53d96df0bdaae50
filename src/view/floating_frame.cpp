// The floating frames and their buttons; see floating_frame.hpp.
#include "view/floating_frame.hpp"

#include <string>

#include "view/gui_text.hpp"
#include "view/ui_theme.hpp"

namespace quilm::floating {

namespace {

// Size and position are not the user's to change: the window fits its content and is placed anew
// each frame, so nothing is worth saving in the settings either.
constexpr ImGuiWindowFlags FRAME_FLAGS =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;

ImU32 lifted(Rgba8 fill, float k) {
    const auto up = [&](std::uint8_t c) { return static_cast<std::uint8_t>(c + (255 - c) * k); };
    return ui_theme::painter_color({up(fill.r), up(fill.g), up(fill.b), fill.a});
}

// Pushes a look onto ImGui's style stacks and pops exactly as much on leaving the scope. Copying
// is disabled because a copy would pop the same entries twice. Drawing and measuring both go
// through it, so they see the same font.
struct LookScope {
    int colors = 0, vars = 0;
    explicit LookScope(const ButtonLook& look) {
        // A font is pushed even when the look has none, so the destructor can pop one
        // unconditionally.
        ImGui::PushFont(look.font != nullptr ? look.font : ImGui::GetFont());
        ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(look.text));
        // A fill takes precedence over `transparent`. With neither, no button colours are pushed
        // and the theme's remain.
        if (look.fill) {
            ImGui::PushStyleColor(ImGuiCol_Button, ui_theme::painter_color(*look.fill));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lifted(*look.fill, 0.14f));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, lifted(*look.fill, 0.26f));
            colors += 3;
        } else if (look.transparent) {
            // Only the resting fill is hidden; the hovered and pressed fills stay the theme's.
            ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
            ++colors;
        }
        ImGui::PushStyleColor(ImGuiCol_Border,
                              look.outline ? ui_theme::painter_color(*look.outline) : 0u);
        colors += 2;
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, look.rounding);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, look.outline ? 1.0f : 0.0f);
        vars += 2;
    }
    ~LookScope() {
        ImGui::PopStyleVar(vars);
        ImGui::PopStyleColor(colors);
        ImGui::PopFont();
    }
    LookScope(const LookScope&) = delete;
    LookScope& operator=(const LookScope&) = delete;
};

}  // namespace

void begin(const char* id, ImVec2 anchor, ImVec2 pivot, ImVec2 padding, float spacing_x,
           Rgba8 outline) {
    ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, pivot);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui_theme::painter_color(FRAME_FILL));
    ImGui::PushStyleColor(ImGuiCol_Border, ui_theme::painter_color(outline));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, FRAME_ROUNDING);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::Begin(id, nullptr, FRAME_FLAGS);
    // Begin has already used these values, so they are removed at once and do not leak into popups
    // or tooltips opened from inside the frame.
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor(2);
    // Stays pushed until end() removes it, so every begin needs its end.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing_x, 0.0f));
}

void end() {
    ImGui::PopStyleVar();
    ImGui::End();
}

std::optional<ImRect> last_rect(const char* id) {
    const ImGuiWindow* w = ImGui::FindWindowByName(id);
    // A window that was never opened is null, and one opened earlier but not in the previous frame
    // still exists with an old box; both count as absent.
    if (w == nullptr || !w->WasActive) return std::nullopt;
    return w->Rect();
}

bool button(std::string_view label, const ButtonLook& look, std::string_view id_suffix) {
    const LookScope scope(look);
    // The suffix is appended after the label's conversion, so the identity reaches ImGui exactly
    // as the caller wrote it.
    const std::string t = gui::gui_text(label) + std::string(id_suffix);
    // A button of its own fill, or of none, is framed by that fill or by
    // nothing at rest, and a face of its own keeps its text colour.
    const bool plain = !look.fill && !look.transparent;
    const ui_theme::Outline kind =
        plain ? ui_theme::Outline::Always : ui_theme::Outline::OnInteraction;
    // A look with its own fill uses ImGui's plain button, which draws with the colours pushed by
    // the scope; the others go through the theme's button.
    if (look.fill) {
        const bool clicked = ImGui::Button(t.c_str());
        ui_theme::item_state_outline(kind);
        return clicked;
    }
    return ui_theme::button(t.c_str(), ImVec2(0, 0), 0, kind);
}

// Takes no identity suffix because hidden text adds no width. The scope must be active while
// measuring, since CalcTextSize uses the current font.
float button_width(std::string_view label, const ButtonLook& look) {
    const LookScope scope(look);
    const std::string t = gui::gui_text(label);
    return ImGui::CalcTextSize(t.c_str(), nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
}

void tooltip(const char* text) {
    // IsItemHovered refers to the item submitted last, so another item drawn in between would take
    // over the tooltip.
    if (ImGui::IsItemHovered()) ui_theme::tooltip(gui::gui_text(text).c_str());
}

void separator(float spacing) {
    ImGui::SameLine(0, spacing);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine(0, spacing);
}

void text(std::string_view utf8, ImFont* font, Rgba8 color) {
    const std::string t = gui::gui_text(utf8);
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, ui_theme::painter_color(color));
    // Unformatted output prints a percent sign as it stands, and the explicit end spares a search
    // for the terminator.
    ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

}  // namespace quilm::floating
