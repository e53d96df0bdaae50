// What the export commands read from the application besides its
// animation: the MP4 frame size its quality setting and views give.
#pragma once

#include "app/quillmere_app.hpp"
#include "record/mp4_export.hpp"

namespace quilm {

// 720p, 1080p, or the size of the view the animation is shown in (the
// baked canvas in playback, else the 3D or 2D view, else 1280 x 720),
// clamped and made even.
Mp4Size mp4_export_size(const QuillmereApp& app, bool animation_3d);

}  // namespace quilm
