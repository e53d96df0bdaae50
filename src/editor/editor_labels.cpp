// The tool hints; see editor_labels.hpp.
#include "editor/editor_labels.hpp"

namespace quilm {

// Maps the selected tool to a one-line usage hint, with separate wording for solid and hollow
// drawing in the tools where the filled flag matters; the returned views point at string literals,
// so they stay valid for the whole run.
std::string_view tool_hint(CadTool tool, bool filled) {
    switch (tool) {
        case CadTool::Brush:
            return "Left-drag to paint cells | Right-drag to erase | Alt+Click eyedropper";
        case CadTool::Line:
            return "Drag from point A to point B to draw armor plates, casings, or fuze leads";
        case CadTool::Rect:
            return filled ? "Drag corner-to-corner for a solid block/charge"
                          : "Drag corner-to-corner for a hollow casing/compartment box";
        case CadTool::Ellipse:
            return filled ? "Drag bounding box for a solid ellipse/disk/dome"
                          : "Drag bounding box for a hollow ring/curved shell wall";
        case CadTool::Cone:
            // Adjacent literals join into one string, so the space at the end of each piece is
            // needed.
            return filled ? "Drag base -> tip for a solid AP cap or nose cone (Tip: use None to "
                            "carve V-cavities!)"
                          : "Hollow V-Liner! Drag mouth -> apex to draw a shaped-charge copper "
                            "Munroe cone!";
        case CadTool::Fill:
            return "Left-click to flood-fill enclosed cavity with selected material (Right-click "
                   "clears cavity)";
        case CadTool::Erase:
            return "Drag to carve air cavities, standoff gaps, or hollow compartments";
    }
    // Reached just for a value outside the listed tools; callers then get an empty view.
    return "";
}

}  // namespace quilm
