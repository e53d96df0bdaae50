// The status bar's body (see bars.hpp): the run-state, tool and recording
// pills and the pointer line from the left, the statistics line from the
// right, all rebuilt from the application's fields on every frame
// (bar_texts.hpp says what each reads).
#include <imgui.h>

#include "app/bar_texts.hpp"
#include "panels/bars.hpp"
#include "view/bar_layout.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

void pill(bar_layout::Row& row, const PillText& p) {
    row.place(bar_layout::pill_size(p.text));
    ui_theme::pill_badge(p.text, p.text_color, p.fill);
}

void line(bar_layout::Row& row, const std::string& text, Rgba8 color) {
    row.place(bar_layout::text_size(text, gui::font(gui::FontStyle::Regular, 10.5f)));
    ui_theme::label(text, gui::FontStyle::Regular, 10.5f, color);
}

// The statistics end at the right edge; in a window too narrow for the
// whole row they start after the pointer line instead and lose their tail
// at the edge, so nothing is drawn over the pills.
void right_line(bar_layout::Row& row, const std::string& text, Rgba8 color) {
    const ImVec2 size = bar_layout::text_size(text, gui::font(gui::FontStyle::Regular, 10.5f));
    const bool fits = size.x <= row.free_width();
    ImGui::PushClipRect(ImVec2(row.left(), row.top()), ImVec2(row.right(), row.bottom()), true);
    if (fits) {
        row.place_right(size);
    } else {
        row.place(size);
    }
    ui_theme::label(text, gui::FontStyle::Regular, 10.5f, color);
    ImGui::PopClipRect();
}

}  // namespace

void draw_status_bar(const QuillmereApp& app) {
    bar_layout::Row row;
    pill(row, run_state_pill(app));
    if (app.run_mode != RunMode::Playback) {
        pill(row, {std::string(live_tool_label(app.live_tool)), ui_theme::TEXT_BRIGHT,
                   ui_theme::CARD_FILL});
    }
    if (app.gif.gif_recording) pill(row, gif_recording_pill(app.gif.gif_frames.size()));
    line(row, pointer_line(app), ui_theme::TEXT_BODY);
    if (const std::optional<StatsLine> stats = stats_line(app)) {
        right_line(row, stats->text, stats->color);
    }
}

}  // namespace quilm
