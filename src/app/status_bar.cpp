// The status bar's body (see bars.hpp): the run-state, tool and recording
// pills and the pointer line from the left, the statistics line from the
// right, all rebuilt from the application's fields on every frame
// (bar_texts.hpp says what each reads).
#include <imgui.h>

#include "app/bar_texts.hpp"
#include "app/bars.hpp"
#include "view/bar_layout.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

void pill(bar_layout::Row& row, const PillText& p) {
    row.place(bar_layout::pill_size(p.text));
    ui_theme::pill_badge(p.text, p.text_color, p.fill);
}

void line(bar_layout::Row& row, const std::string& text, Rgba8 color, bool from_right) {
    const ImVec2 size = bar_layout::text_size(text, gui::font(gui::FontStyle::Regular, 10.5f));
    if (from_right) {
        row.place_right(size);
    } else {
        row.place(size);
    }
    ui_theme::label(text, gui::FontStyle::Regular, 10.5f, color);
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
    line(row, pointer_line(app), ui_theme::TEXT_BODY, false);
    if (const std::optional<StatsLine> stats = stats_line(app)) {
        line(row, stats->text, stats->color, true);
    }
}

}  // namespace quilm
