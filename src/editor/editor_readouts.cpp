// The editor's figures and texts; see editor_readouts.hpp. Numbers are
// printed with the C library in the "C" locale the program runs in, so the
// decimal mark is always a point.
#include "editor/editor_readouts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/text.hpp"

namespace quilm {

namespace {

// Turns a design's cells and the material table into figures, and those figures into the strings
// the editor prints. The size and Gurney functions each walk the grid once, skip cells without a
// valid material and weigh a cell as density times cell area, so both give masses per cm of depth.
// Their text functions only format the finished structs. Nothing is kept between calls, so a
// result holds only for the design and cell size passed in.
double d(float f) {
    return static_cast<double>(f);
}

// A cell is cell_cm wide and a row cell_cm * ROW_PITCH high, so a 0.5 cm cell covers 0.5 * 0.866 *
// 0.5, about 0.217 cm².
float cell_area(float cell_cm) {
    return cell_cm * ROW_PITCH * cell_cm;
}

// Fuzes are detonable as well, but gurney_estimate must count them as case mass. The id indexes
// MATERIALS directly, so the caller checks is_valid first.
bool is_charge(std::uint8_t id) {
    return MATERIALS[id].detonable && id != mat::FUZE && id != mat::DFUZE;
}

}  // namespace

DesignStats design_stats(const PixelBlueprint& bp, float cell_cm) {
    DesignStats s;
    double mass = 0.0;
    for (MaterialId m : bp.grid_cells()) {
        if (!m.is_valid()) continue;
        ++s.cells;
        mass += MATERIALS[m.value].rho0;
    }
    // The loop sums densities only; as every cell has the same area, one multiplication here turns
    // the sum into g per cm of depth.
    s.mass_g_per_cm = static_cast<float>(mass * cell_area(cell_cm));
    // An empty design has no box and keeps the 4 x 4 defaults. The bounds are inclusive, hence the
    // + 1: columns 3 to 7 are 5 cells, 2.5 cm at 0.5 cm each.
    if (const std::optional<CellBounds> box = bp.occupied_bounds()) {
        s.width_cm = static_cast<float>(box->max_x - box->min_x + 1) * cell_cm;
        s.height_cm = static_cast<float>(box->max_y - box->min_y + 1) * ROW_PITCH * cell_cm;
    }
    return s;
}

std::string stats_text(const DesignStats& s) {
    return printf_string("Blueprint: %zu pts | %.1f × %.1f cm | %.0f g/cm", s.cells, d(s.width_cm),
                         d(s.height_cm), d(s.mass_g_per_cm));
}

std::optional<GurneyEstimate> gurney_estimate(const PixelBlueprint& bp, float cell_cm) {
    const double a = cell_area(cell_cm);
    double charge = 0.0, case_mass = 0.0, energy = 0.0;
    for (MaterialId m : bp.grid_cells()) {
        if (!m.is_valid()) continue;
        const MaterialProps& p = MATERIALS[m.value];
        const double mass = p.rho0 * a;
        if (is_charge(m.value)) {
            // The Gurney velocity sqrt(2E) of an explosive, km/s, from its
            // detonation velocity.
            const double g = p.det_velocity * 10.0 / 2.85;
            charge += mass;
            // Weighting 2E by mass lets a design mix explosives: energy / charge below is then
            // their mass average.
            energy += mass * g * g;
        } else {
            case_mass += mass;
        }
    }
    // Also guards the divisions by charge below.
    if (charge <= 1e-6) return std::nullopt;
    GurneyEstimate g;
    g.charge_g_per_cm = static_cast<float>(charge);
    g.case_g_per_cm = static_cast<float>(case_mass);
    const double mean_square = energy / charge;
    // V = sqrt(2E / (M/C + 1/2)). With 2E = 9 and equal charge and case masses, that is sqrt(9 /
    // 1.5), about 2.45 km/s.
    if (case_mass > 1e-6) {
        g.ratio = static_cast<float>(charge / case_mass);
        g.velocity_kms =
            static_cast<float>(std::sqrt(std::max(mean_square / (case_mass / charge + 0.5), 0.0)));
    } else {
        // C/M has no finite value without a case, so 99 stands in for it. The factor 1.4 is close
        // to the formula's own limit at M = 0, sqrt(1 / 0.5) = 1.414.
        g.ratio = 99.0f;
        g.velocity_kms = static_cast<float>(1.4 * std::sqrt(mean_square));
    }
    return g;
}

std::string gurney_text(const GurneyEstimate& g) {
    return printf_string(
        "Warhead HE: %.0f g/cm | Case: %.0f g/cm (C/M %.2f) | V_Gurney ~ %.2f km/s",
        d(g.charge_g_per_cm), d(g.case_g_per_cm), d(g.ratio), d(g.velocity_kms));
}

MaterialDescription material_description(MaterialId id) {
    const MaterialProps& m = material_props(id);
    const std::string name(m.name), short_name(m.short_name);
    // Tested before detonable, so these two ids get this text whatever their other properties. The
    // table holds velocities in cm/µs and pressures in Mbar, so the texts multiply by 10 for km/s
    // and by 100 for GPa: 0.8 cm/µs prints as 8.00 km/s.
    if (id.value == mat::ATTR || id.value == mat::REPL) {
        const bool attract = id.value == mat::ATTR;
        const float k = m.rho0 * m.c0 * m.c0 * 100.0f;
        return {printf_string("%s | ρ₀=%.2f | Grav=%+.1f× (%s) | K=%.0f GPa | Y₀=%.2f GPa",
                              name.c_str(), d(m.rho0), attract ? 3.5 : -3.5,
                              attract ? "Attract" : "Repel vs matter", d(k),
                              d(m.yield_strength * 100.0f)),
                9.8f, attract ? Rgba8{95, 215, 255, 255} : Rgba8{225, 130, 255, 255}};
    }
    if (m.detonable) {
        return {printf_string("💥 %s | ρ₀=%.2f | D_CJ=%.2f km/s | P_init=%.2f GPa | Delay=%.1f µs",
                              name.c_str(), d(m.rho0), d(m.det_velocity * 10.0f),
                              d(m.init_pressure * 100.0f), d(m.reaction_delay)),
                10.0f,
                {255, 195, 105, 255}};
    }
    // Impedance in MRayl is density in g/cm³ times sound speed in km/s: 7.85 with c0 = 0.46 gives
    // 36.1.
    return {printf_string("%s | ρ₀=%.2f | Z₀=%.1f MRayl | G=%.0f GPa (ν=%.2f) | Y₀=%.2f GPa | "
                          "Spall=%.2f GPa",
                          short_name.c_str(), d(m.rho0), d(m.rho0 * m.c0 * 10.0f),
                          d(shear_modulus(m) * 100.0f), d(poisson_ratio(m)),
                          d(m.yield_strength * 100.0f), d(m.spall_strength * 100.0f)),
            9.8f,
            {165, 185, 210, 255}};
}

Rgba8 palette_text_color(Rgb8 fill) {
    // Weights red, green and blue 2:3:1, so the sum runs from 0 to 1530. Pure yellow reaches 1275
    // and gets dark text, pure red only 510 and gets light text.
    const int luma = 2 * fill.r + 3 * fill.g + fill.b;
    return luma >= 851 ? PALETTE_TEXT_DARK : PALETTE_TEXT_LIGHT;
}

std::string info_bar_text(const PixelBlueprint& bp, std::optional<GridCell> cell_inside,
                          float cell_cm) {
    if (cell_inside) {
        const MaterialId m = bp.get(cell_inside->x, cell_inside->y);
        // An empty cell has no entry in MATERIALS, so validity is tested before the lookup.
        const std::string what =
            m.is_valid() ? std::string(MATERIALS[m.value].name) : "Empty Air / Standoff Cavity";
        return printf_string(
            "Cell (%d, %d)  |  %s  |  1 cell = %.2f cm  |  Ctrl+Z Undo / Ctrl+Y Redo",
            cell_inside->x, cell_inside->y, what.c_str(), d(cell_cm));
    }
    const float w = static_cast<float>(bp.width), h = static_cast<float>(bp.height);
    return printf_string(
        "Grid %zu×%zu (%.1f×%.1f cm)  |  Scroll: Zoom  |  Middle-Drag: Pan  |  Right-Click: Erase",
        bp.width, bp.height, d(w * cell_cm), d(h * cell_cm * 0.866f));
}

}  // namespace quilm
