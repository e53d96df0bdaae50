// The status bar's body (see bars.hpp): the run-state, tool and recording
// pills and the pointer line from the left, the statistics line from the
// right, all rebuilt from the application's fields on every frame
// (bar_texts.hpp says what each reads). In a narrow window the two lines
// take their shorter forms (fit_status_texts) rather than meet.
#include <imgui.h>

#include "app/bar_texts.hpp"
#include "panels/bars.hpp"
#include "view/bar_layout.hpp"
#include "view/ui_theme.hpp"

namespace quilm {

namespace {

ImFont* line_font() {
    return gui::font(gui::FontStyle::Regular, 10.5f);
}

void pill(bar_layout::Row& row, const PillText& p) {
    if (!row.place_if_room(bar_layout::pill_size(p.text))) return;
    ui_theme::pill_badge(p.text, p.text_color, p.fill);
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
    // What is left beside the pills holds the pointer line and, from the
    // right edge, the statistics, in the longest forms that fit together.
    const StatusTexts texts = fit_status_texts(
        app, row.fits(0) ? row.free_width() : 0.0f, ImGui::GetStyle().ItemSpacing.x,
        [](std::string_view t) { return bar_layout::text_size(t, line_font()).x; });
    if (texts.pointer) {
        row.place(bar_layout::text_size(*texts.pointer, line_font()));
        ui_theme::label(*texts.pointer, gui::FontStyle::Regular, 10.5f, ui_theme::TEXT_BODY);
    }
    if (texts.stats) {
        row.place_right(bar_layout::text_size(texts.stats->text, line_font()));
        ui_theme::label(texts.stats->text, gui::FontStyle::Regular, 10.5f, texts.stats->color);
    }
}

}  // namespace quilm
