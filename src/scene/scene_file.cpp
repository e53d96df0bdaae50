// The scene text: writer, strict reader and the file-name rule. Numbers are
// written in fixed point so a file never depends on how a reader handles
// exponents, and read back with one exact grammar rather than a library
// scanner, whose leniency (leading blanks, hex, "nan(...)", the locale's
// decimal point) would let a mangled file through. Only finite numbers read:
// a scene with a NaN or infinite size or speed would build a body of NaN
// particles. Every count read from a file is checked against the lines that
// remain before it is used, and the drawings of one scene together may
// claim no more cells than a world can hold particles, so neither a corrupt
// count nor a stack of three-line drawing headers can size an allocation
// beyond what a real scene needs.
#include "scene/scene_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <system_error>

#include "common/text.hpp"
#include "sim/materials.hpp"

namespace quilm {

namespace {

constexpr std::string_view MAGIC = "QUILM_SCENE_V1";
constexpr std::string_view SCENES = "scenes";
constexpr std::string_view EXTENSION = ".qsc";
constexpr std::string_view FALLBACK_FILE = "custom_scene.qsc";

// ------------------------------------------------------------------- writer

void append_fixed(std::string& out, float v, int decimals) {
    // The widest fixed-point float (3.4e38 with 8 decimals) fits easily.
    std::array<char, 128> buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed,
                                   decimals);
    out.append(buf.data(), res.ptr);
}

void append_clean_name(std::string& out, std::string_view name, bool bar_too) {
    for (char ch : name) out.push_back(ch == '\n' || ch == '\r' || (bar_too && ch == '|') ? ' ' : ch);
}

// Blueprint text preceded by its line count; the count includes a last
// line without LF, and a text that does not end in LF gets one so the next
// scene line starts on its own line.
void append_embedded(std::string& out, const PixelBlueprint& bp) {
    const std::string text = bp.serialize_text();
    std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++n;
    out.append(std::to_string(n)).push_back('\n');
    out.append(text);
    if (text.empty() || text.back() != '\n') out.push_back('\n');
}

struct Writer {
    std::string out;
    std::string error;
    std::string body = "the scene";  // what a refusal names

    void field() { out.push_back('|'); }
    // The reader takes finite numbers only, so a value that is not one would
    // make a file that never reads back.
    void fixed(float v, int decimals) {
        if (!std::isfinite(v) && error.empty())
            error = body + " holds a value that is not a finite number";
        append_fixed(out, v, decimals);
    }
    void num(float v, int decimals) {
        field();
        fixed(v, decimals);
    }
    void material(MaterialId id) {
        if (!id.is_valid()) {
            if (error.empty()) error = "material id " + std::to_string(id.value) + " has no code";
            return;
        }
        out.append(MATERIALS[id.value].code);
    }

    void target(const TargetSpec& t) {
        body = "target \"" + escape_for_display(t.name) + "\"";
        out.append("TARGET|");
        append_clean_name(out, t.name, true);
        num(t.x, 5);
        num(t.y, 5);
        num(t.angle_deg, 5);
        num(t.vx, 6);
        num(t.vy, 6);
        num(t.temperature_k, 3);
        out.push_back('\n');
        std::visit([this](const auto& k) { kind(k); }, t.kind);
    }

    void simple_kind(std::string_view tag, float a, float b, MaterialId m) {
        out.append(tag);
        num(a, 5);
        num(b, 5);
        field();
        material(m);
        out.push_back('\n');
    }
    void kind(const target_kind::Box& k) { simple_kind("KIND_BOX", k.width, k.height, k.material); }
    void kind(const target_kind::Ellipse& k) { simple_kind("KIND_ELLIPSE", k.rx, k.ry, k.material); }
    void kind(const target_kind::Ring& k) {
        simple_kind("KIND_RING", k.outer_radius, k.wall, k.material);
    }
    void kind(const target_kind::Wedge& k) { simple_kind("KIND_WEDGE", k.width, k.height, k.material); }
    void kind(const target_kind::Composite& k) {
        out.append("KIND_COMP");
        num(k.height, 5);
        field();
        for (std::size_t i = 0; i < k.layers.size(); ++i) {
            if (i > 0) out.push_back(',');
            fixed(k.layers[i].thickness, 5);
            out.push_back(':');
            material(k.layers[i].material);
        }
        out.push_back('\n');
    }
    void kind(const target_kind::Planet& k) {
        out.append("KIND_PLANET|");
        for (std::size_t i = 0; i < k.shells.size(); ++i) {
            if (i > 0) out.push_back(',');
            fixed(k.shells[i].thickness, 5);
            out.push_back(':');
            material(k.shells[i].material);
            out.push_back(':');
            fixed(k.shells[i].temperature_k, 2);
        }
        out.push_back('\n');
    }
    void kind(const target_kind::Blueprint& k) {
        out.append("KIND_BP|");
        append_embedded(out, k.blueprint);
    }

    void projectile(const ProjectileSpec& p) {
        body = "projectile \"" + escape_for_display(p.name) + "\"";
        out.append("PROJ|");
        append_clean_name(out, p.name, true);
        field();
        if (p.shape.value < ProjectileShape::COUNT) {
            out.append(p.shape.code());
        } else if (error.empty()) {
            error = "projectile shape " + std::to_string(p.shape.value) + " has no code";
        }
        num(p.x, 5);
        num(p.y, 5);
        num(p.speed_kms, 5);
        num(p.angle_deg, 5);
        field();
        material(p.material);
        field();
        material(p.core_material);
        num(p.size_a, 5);
        num(p.size_b, 5);
        num(p.core_fraction, 5);
        num(p.temperature_k, 3);
        out.push_back('\n');
        if (p.blueprint) {
            out.append("PROJ_BP|");
            append_embedded(out, *p.blueprint);
        } else {
            out.append("PROJ_NOBP\n");
        }
    }
};

// ------------------------------------------------------------------- reader

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the leading digit of a syntactically valid unsigned
// decimal (1 for 1.0, 0 for 0.5, -1 for 0.05), saturated; only its sign is
// used, to tell an overflow from an underflow.
long long leading_exponent(std::string_view s) {
    const std::size_t e = s.find_first_of("eE");
    const std::string_view mant = s.substr(0, e);
    long long exp = 0;
    if (e != std::string_view::npos) {
        std::string_view ex = s.substr(e + 1);
        bool neg = false;
        if (ex.front() == '+' || ex.front() == '-') {
            neg = ex.front() == '-';
            ex.remove_prefix(1);
        }
        for (char c : ex) exp = std::min(exp * 10 + (c - '0'), 1'000'000'000LL);
        if (neg) exp = -exp;
    }
    const std::size_t point = std::min(mant.find('.'), mant.size());
    const std::size_t first = mant.find_first_of("123456789");
    if (first == std::string_view::npos) return 0;  // zero never leaves the range
    const long long pos = first < point ? static_cast<long long>(point - first)
                                        : -static_cast<long long>(first - point - 1);
    return exp + pos;
}

// sign? (digits ['.' digits*] | '.' digits) [('e'|'E') sign? digits],
// rounded to the nearest float. A magnitude below the float's smallest step
// reads as zero; one past the float range, like the words inf and nan, does
// not read at all.
std::optional<float> parse_number(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    float value = 0.0f;
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        if (leading_exponent(s) > 0) return std::nullopt;
        value = 0.0f;
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<MaterialId> parse_material(std::string_view s) {
    const MaterialId id = MaterialId::from_code(s);
    if (!id.is_valid()) return std::nullopt;
    return id;
}

// The first `max_pieces` pieces between separators, empty ones included.
// Fields past those a line needs are ignored, so they are not even split:
// a line of nothing but bars must not cost a view per bar.
std::vector<std::string_view> split_at(std::string_view s, char sep, std::size_t max_pieces) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (parts.size() < max_pieces) {
        const std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            break;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

// Calls `take` with every piece between separators, empty ones included,
// until it returns false; false then. Lists whose every item is used are
// walked this way rather than split into views first.
template <typename Take>
bool each_piece(std::string_view s, char sep, Take take) {
    for (;;) {
        const std::size_t at = s.find(sep);
        if (!take(s.substr(0, at))) return false;
        if (at == std::string_view::npos) return true;
        s.remove_prefix(at + 1);
    }
}

// Reads numbers into floats; the first that fails marks the whole read bad.
struct Fields {
    bool ok = true;
    void num(std::string_view s, float& out) {
        const std::optional<float> v = parse_number(s);
        if (v) {
            out = *v;
        } else {
            ok = false;
        }
    }
    void mat(std::string_view s, MaterialId& out) {
        const std::optional<MaterialId> m = parse_material(s);
        if (m) {
            out = *m;
        } else {
            ok = false;
        }
    }
};

// Reads the lines in one pass as they are needed; no line is split or
// copied ahead, so a file costs little beyond what it describes.
class Reader {
public:
    explicit Reader(std::string_view text) : lines_(text) {}

    std::optional<std::pair<std::string, SceneSpec>> read() {
        std::array<std::string_view, 4> head;
        for (std::string_view& line : head) {
            const std::optional<std::string_view> next = lines_.next();
            if (!next) return std::nullopt;
            line = *next;
        }
        if (trim_whitespace(head[0]) != MAGIC) return std::nullopt;
        constexpr std::string_view NAME = "name=", SELF = "self_gravity=", GRAV = "grav_g=";
        if (!head[1].starts_with(NAME) || !head[2].starts_with(SELF) || !head[3].starts_with(GRAV))
            return std::nullopt;
        std::pair<std::string, SceneSpec> out;
        out.first = std::string(head[1].substr(NAME.size()));
        SceneSpec& scene = out.second;
        const std::string_view self = head[2].substr(SELF.size());
        if (self != "true" && self != "false") return std::nullopt;
        scene.self_gravity = self == "true";
        const std::optional<float> g = parse_number(head[3].substr(GRAV.size()));
        if (!g) return std::nullopt;
        scene.grav_g = *g;

        while (const std::optional<std::string_view> next = lines_.next()) {
            const std::string_view line = trim_whitespace(*next);
            if (line.starts_with("TARGET|")) {
                std::optional<TargetSpec> t = target(line.substr(7));
                if (!t) return std::nullopt;
                scene.targets.push_back(std::move(*t));
            } else if (line.starts_with("PROJ|")) {
                std::optional<ProjectileSpec> p = projectile(line.substr(5));
                if (!p) return std::nullopt;
                scene.projectiles.push_back(std::move(*p));
            }
            // Empty lines, comments and anything else are left alone.
        }
        return out;
    }

private:
    std::optional<TargetSpec> target(std::string_view rest) {
        const std::vector<std::string_view> f = split_at(rest, '|', 7);
        if (f.size() < 7) return std::nullopt;
        TargetSpec t;
        t.name = std::string(f[0]);
        Fields r;
        r.num(f[1], t.x);
        r.num(f[2], t.y);
        r.num(f[3], t.angle_deg);
        r.num(f[4], t.vx);
        r.num(f[5], t.vy);
        r.num(f[6], t.temperature_k);
        if (!r.ok) return std::nullopt;
        const std::optional<std::string_view> line = lines_.next();
        if (!line) return std::nullopt;
        std::optional<TargetKind> k = kind(trim_whitespace(*line));
        if (!k) return std::nullopt;
        t.kind = std::move(*k);
        return t;
    }

    template <typename K, float K::*A, float K::*B>
    static std::optional<TargetKind> simple_kind(std::string_view rest) {
        const std::vector<std::string_view> f = split_at(rest, '|', 3);
        if (f.size() < 3) return std::nullopt;
        K k;
        Fields r;
        r.num(f[0], k.*A);
        r.num(f[1], k.*B);
        r.mat(f[2], k.material);
        if (!r.ok) return std::nullopt;
        return k;
    }

    std::optional<TargetKind> kind(std::string_view line) {
        using namespace target_kind;
        if (line.starts_with("KIND_BOX|"))
            return simple_kind<Box, &Box::width, &Box::height>(line.substr(9));
        if (line.starts_with("KIND_ELLIPSE|"))
            return simple_kind<Ellipse, &Ellipse::rx, &Ellipse::ry>(line.substr(13));
        if (line.starts_with("KIND_RING|"))
            return simple_kind<Ring, &Ring::outer_radius, &Ring::wall>(line.substr(10));
        if (line.starts_with("KIND_COMP|")) return composite(line.substr(10));
        if (line.starts_with("KIND_WEDGE|"))
            return simple_kind<Wedge, &Wedge::width, &Wedge::height>(line.substr(11));
        if (line.starts_with("KIND_PLANET|")) return planet(line.substr(12));
        if (line.starts_with("KIND_BP|")) {
            std::optional<PixelBlueprint> bp = embedded(line.substr(8));
            if (!bp) return std::nullopt;
            return Blueprint{std::move(*bp)};
        }
        return std::nullopt;
    }

    static std::optional<TargetKind> composite(std::string_view rest) {
        const std::size_t bar = rest.find('|');
        if (bar == std::string_view::npos) return std::nullopt;
        target_kind::Composite c;
        Fields r;
        r.num(rest.substr(0, bar), c.height);
        const std::string_view list = rest.substr(bar + 1);
        const auto take_layer = [&](std::string_view item) {
            const std::size_t colon = item.find(':');
            if (colon == std::string_view::npos) return false;
            ArmorLayer layer;
            r.num(item.substr(0, colon), layer.thickness);
            r.mat(item.substr(colon + 1), layer.material);
            c.layers.push_back(layer);
            return true;
        };
        if (!list.empty() && !each_piece(list, ',', take_layer)) return std::nullopt;
        if (!r.ok) return std::nullopt;
        return c;
    }

    static std::optional<TargetKind> planet(std::string_view rest) {
        target_kind::Planet p;
        Fields r;
        const auto take_shell = [&](std::string_view item) {
            const std::vector<std::string_view> parts = split_at(item, ':', 3);
            if (parts.size() < 3) return false;
            PlanetShell shell;
            r.num(parts[0], shell.thickness);
            r.mat(parts[1], shell.material);
            r.num(parts[2], shell.temperature_k);
            p.shells.push_back(shell);
            return true;
        };
        if (!rest.empty() && !each_piece(rest, ',', take_shell)) return std::nullopt;
        if (!r.ok) return std::nullopt;
        return p;
    }

    // The n lines after the count, taken as they are: the drawing's text is
    // those lines with an LF after each. A drawing reads no more than its
    // header and its rows, so only that many lines are kept (as views into
    // the file, not copied) and the rest are only passed over. A line that
    // still ends in CR (its file line ended in CR CR LF, or the file in CR)
    // loses that CR too, as it would in the text with the LF put after it.
    // The drawing's grid is sized by its header, so its cells are counted
    // against the scene's bound before anything is allocated for them.
    std::optional<PixelBlueprint> embedded(std::string_view count) {
        static constexpr std::uint64_t DRAWING_LINES = 3 + PixelBlueprint::MAX_SIDE;
        const std::optional<std::uint64_t> n = parse_u64(count);
        if (!n) return std::nullopt;
        drawing_.clear();
        while (drawing_.size() < std::min(*n, DRAWING_LINES)) {
            std::optional<std::string_view> line = lines_.next();
            if (!line) return std::nullopt;
            if (line->ends_with('\r')) line->remove_suffix(1);
            drawing_.push_back(*line);
        }
        const std::uint64_t unused = *n - drawing_.size();
        if (lines_.skip(unused) != unused) return std::nullopt;
        const std::optional<std::size_t> cells = PixelBlueprint::lines_cell_count(drawing_);
        if (!cells || *cells > MAX_SCENE_DRAWING_CELLS - drawing_cells_) return std::nullopt;
        drawing_cells_ += *cells;
        return PixelBlueprint::deserialize_lines(drawing_);
    }

    std::optional<ProjectileSpec> projectile(std::string_view rest) {
        const std::vector<std::string_view> f = split_at(rest, '|', 12);
        if (f.size() < 12) return std::nullopt;
        ProjectileSpec p;
        p.name = std::string(f[0]);
        const std::optional<ProjectileShape> shape = ProjectileShape::from_code(f[1]);
        if (!shape) return std::nullopt;
        p.shape = *shape;
        Fields r;
        r.num(f[2], p.x);
        r.num(f[3], p.y);
        r.num(f[4], p.speed_kms);
        r.num(f[5], p.angle_deg);
        r.mat(f[6], p.material);
        r.mat(f[7], p.core_material);
        r.num(f[8], p.size_a);
        r.num(f[9], p.size_b);
        r.num(f[10], p.core_fraction);
        r.num(f[11], p.temperature_k);
        if (!r.ok) return std::nullopt;
        // The next line says whether a drawing follows. Anything else there
        // means the file is damaged: taking it as "no drawing" would swallow
        // a following TARGET line and silently lose that body.
        const std::optional<std::string_view> next = lines_.next();
        if (!next) return std::nullopt;
        const std::string_view line = trim_whitespace(*next);
        constexpr std::string_view BP = "PROJ_BP|";
        if (line.starts_with(BP)) {
            p.blueprint = embedded(line.substr(BP.size()));
            if (!p.blueprint) return std::nullopt;
        } else if (line != "PROJ_NOBP") {
            return std::nullopt;
        }
        return p;
    }

    LineCursor lines_;
    // The lines of the drawing being read, reused from one to the next.
    std::vector<std::string_view> drawing_;
    std::size_t drawing_cells_ = 0;
};

}  // namespace

std::string scene_file_name(std::string_view name) {
    return file_name_from_user_name(name, EXTENSION, FALLBACK_FILE);
}

SceneTextResult write_scene_text(std::string_view name, const SceneSpec& scene) {
    Writer w;
    w.out.append(MAGIC).push_back('\n');
    w.out.append("name=");
    append_clean_name(w.out, name, false);
    w.out.push_back('\n');
    w.out.append("self_gravity=").append(scene.self_gravity ? "true" : "false").push_back('\n');
    w.out.append("grav_g=");
    w.fixed(scene.grav_g, 8);
    w.out.push_back('\n');
    for (const TargetSpec& t : scene.targets) w.target(t);
    for (const ProjectileSpec& p : scene.projectiles) w.projectile(p);
    if (!w.error.empty()) return {{}, std::move(w.error)};
    return {std::move(w.out), {}};
}

std::optional<std::pair<std::string, SceneSpec>> read_scene_text(std::string_view text) {
    return Reader(text).read();
}

StoreResult save_scene_to_disk(std::string_view name, const SceneSpec& scene) {
    static constexpr NamedFileKind SCENE_FILES{
        SCENES, "scene", EXTENSION, FALLBACK_FILE,
        [](std::string_view text) -> std::optional<std::string> {
            std::optional<std::pair<std::string, SceneSpec>> read = read_scene_text(text);
            if (!read) return std::nullopt;
            return std::move(read->first);
        }};
    return save_named_item(SCENE_FILES, name, [&](std::string_view repaired) {
        // A scene that could not be read back must not be reported as saved.
        SceneTextResult text = write_scene_text(repaired, scene);
        return ItemText{std::move(text.text), std::move(text.error)};
    });
}

std::vector<std::pair<std::string, SceneSpec>> list_saved_scenes() {
    std::vector<std::pair<std::string, SceneSpec>> scenes;
    // The list is built at start-up; a file too big to hold in memory is
    // left out like any unreadable one rather than ending the program, and
    // should memory run out outside the reader, the scenes had so far stay.
    try {
        visit_text_items(SCENES, EXTENSION, [&](std::string&& text) {
            try {
                if (auto s = read_scene_text(text)) scenes.push_back(std::move(*s));
            } catch (const std::bad_alloc&) {
            }
        });
    } catch (const std::bad_alloc&) {
    }
    std::stable_sort(scenes.begin(), scenes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return scenes;
}

}  // namespace quilm
