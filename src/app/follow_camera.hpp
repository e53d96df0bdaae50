// The follow camera: while a run plays, the 2D pan point or the 3D orbit
// target eases towards the matter the user chose to follow (the centre of
// mass, or the fast-moving core). The easing gain grows with the real frame
// time, so the view settles at about the same wall-clock pace at any frame
// rate. Detonation gas is left out, or a fireball would drag the view off
// the bodies; a camera gesture of the user's always wins.
#pragma once

#include "app/quillmere_app.hpp"

namespace quilm {

// The share of the remaining distance covered this frame, from the frame's
// unclamped time (s): 7.5 per second of it, within [0.02, 0.55].
float follow_gain(float raw_dt);

// One frame of following, in live mode only.
void follow_camera(QuillmereApp& app, float raw_dt);

}  // namespace quilm
