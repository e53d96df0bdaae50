// Triad geometry from the camera's own basis, so the triad turns exactly as
// the picture does, including the pole fallback of the right vector.
#include "render/axis_triad.hpp"

#include <algorithm>

namespace quilm {

AxisTriad axis_triad_layout(const Camera3D& camera, float left, float bottom) {
    AxisTriad t;
    t.centre = {left + 56.0f, bottom - 68.0f};
    const CameraBasis3D b = camera.basis(1.0f);
    const glm::vec3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const char labels[3] = {'X', 'Y', 'Z'};
    const Rgb8u colors[3] = {{248, 113, 113}, {52, 211, 153}, {56, 189, 248}};
    for (int k = 0; k < 3; ++k) {
        const glm::vec3 a = unit[k];
        TriadAxis& ax = t.axes[static_cast<std::size_t>(k)];
        ax.label = labels[k];
        ax.color = colors[k];
        ax.dir = {a.x * b.right.x + a.y * b.right.y + a.z * b.right.z,
                  -(a.x * b.up.x + a.y * b.up.y + a.z * b.up.z)};
        ax.depth_key = a.x * b.forward.x + a.y * b.forward.y + a.z * b.forward.z;
        ax.tip = t.centre + 21.0f * ax.dir;
        ax.text = t.centre + 26.0f * ax.dir;
    }
    std::stable_sort(t.axes.begin(), t.axes.end(), [](const TriadAxis& p, const TriadAxis& q) {
        return p.depth_key > q.depth_key;
    });
    return t;
}

}  // namespace quilm
