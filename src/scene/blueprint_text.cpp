// The blueprint text: a three-line header and one line of material codes per
// row. The reader is strict about the header, because a file that fails it is
// not a blueprint at all and is best left out of the lists, and lenient about
// the cells, because a design with an unknown or mistyped code is still worth
// opening. Cells are always placed by the clamped grid size, so a wrong size
// line can neither write outside the grid nor shift rows against each other.
#include <algorithm>
#include <string>

#include "common/invariant.hpp"
#include "common/text.hpp"
#include "scene/blueprint.hpp"

namespace quilm {

namespace {

constexpr std::string_view MAGIC = "QUILM_BP_V1";
constexpr std::string_view NAME_PREFIX = "name=";
constexpr std::string_view SIZE_PREFIX = "size=";

std::string_view cell_code(MaterialId id) {
    // Ids past the table cannot come from painting or reading; writing them
    // as empty keeps the text readable should one slip into a grid anyway.
    return id.is_valid() ? MATERIALS[id.value].code : std::string_view(".");
}

}  // namespace

std::string PixelBlueprint::serialize_text() const {
    QUILM_INVARIANT(cells.size() == width * height, "blueprint cells do not match its size");
    std::string out;
    out.reserve(64 + name.size() + cells.size() * 4);
    out.append(MAGIC).push_back('\n');
    out.append(NAME_PREFIX);
    // A line break would end the name line early and the text would never
    // read back, so it is written as a blank.
    for (char ch : name) out.push_back(ch == '\n' || ch == '\r' ? ' ' : ch);
    out.push_back('\n');
    out.append(SIZE_PREFIX)
        .append(std::to_string(width))
        .append("x")
        .append(std::to_string(height))
        .push_back('\n');
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            if (x > 0) out.push_back(' ');
            out.append(cell_code(cells[y * width + x]));
        }
        out.push_back('\n');
    }
    return out;
}

namespace {

struct Header {
    std::string_view name;
    std::uint64_t width, height;
};

std::optional<Header> read_header(const std::vector<std::string_view>& lines) {
    if (lines.size() < 3) return std::nullopt;
    if (trim_whitespace(lines[0]) != MAGIC) return std::nullopt;
    if (!lines[1].starts_with(NAME_PREFIX)) return std::nullopt;
    if (!lines[2].starts_with(SIZE_PREFIX)) return std::nullopt;

    const std::string_view size = lines[2].substr(SIZE_PREFIX.size());
    const std::size_t cross = size.find('x');
    if (cross == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint64_t> w = parse_u64(size.substr(0, cross));
    const std::optional<std::uint64_t> h = parse_u64(size.substr(cross + 1));
    if (!w || !h) return std::nullopt;
    return Header{lines[1].substr(NAME_PREFIX.size()), *w, *h};
}

std::size_t clamp_side(std::uint64_t side) {
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(side, PixelBlueprint::MIN_SIDE, PixelBlueprint::MAX_SIDE));
}

}  // namespace

std::optional<std::size_t> PixelBlueprint::text_cell_count(std::string_view text) {
    // Only the three header lines are looked at.
    std::size_t end = 0;
    for (int k = 0; k < 3 && end != std::string_view::npos; ++k) {
        end = text.find('\n', end);
        if (end != std::string_view::npos) ++end;
    }
    const std::optional<Header> h = read_header(split_lines(text.substr(0, end)));
    if (!h) return std::nullopt;
    return clamp_side(h->width) * clamp_side(h->height);
}

std::optional<PixelBlueprint> PixelBlueprint::deserialize_text(std::string_view text) {
    const std::vector<std::string_view> lines = split_lines(text);
    const std::optional<Header> h = read_header(lines);
    if (!h) return std::nullopt;

    PixelBlueprint bp =
        new_empty(std::string(h->name), clamp_side(h->width), clamp_side(h->height));
    const std::size_t rows = std::min(bp.height, lines.size() - 3);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::vector<std::string_view> tokens = split_whitespace(lines[3 + y]);
        const std::size_t cols = std::min(bp.width, tokens.size());
        for (std::size_t x = 0; x < cols; ++x) {
            // "." and every token that is no code leave the cell empty.
            bp.cells[y * bp.width + x] = MaterialId::from_code(tokens[x]);
        }
    }
    return bp;
}

}  // namespace quilm
