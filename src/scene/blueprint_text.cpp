// The blueprint text: a three-line header and one line of material codes per
// row. The reader is strict about the header, because a file that fails it is
// not a blueprint at all and is best left out of the lists, and lenient about
// the cells, because a design with an unknown or mistyped code is still worth
// opening. Cells are always placed by the clamped grid size, so a wrong size
// line can neither write outside the grid nor shift rows against each other.
#include <algorithm>
#include <new>
#include <span>
#include <string>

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
    // A short list writes its missing cells as empty ones, so the text
    // always holds the whole grid.
    std::string out;
    out.reserve(64 + name.size() + width * height * 4);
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
            out.append(cell_code(cell(x, y)));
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

// The header from the text's first three lines (nothing where a line is
// missing).
std::optional<Header> read_header(std::optional<std::string_view> magic,
                                  std::optional<std::string_view> name,
                                  std::optional<std::string_view> size_line) {
    if (!magic || !name || !size_line) return std::nullopt;
    if (trim_whitespace(*magic) != MAGIC) return std::nullopt;
    if (!name->starts_with(NAME_PREFIX)) return std::nullopt;
    if (!size_line->starts_with(SIZE_PREFIX)) return std::nullopt;

    const std::string_view size = size_line->substr(SIZE_PREFIX.size());
    const std::size_t cross = size.find('x');
    if (cross == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint64_t> w = parse_u64(size.substr(0, cross));
    const std::optional<std::uint64_t> h = parse_u64(size.substr(cross + 1));
    if (!w || !h) return std::nullopt;
    return Header{name->substr(NAME_PREFIX.size()), *w, *h};
}

std::size_t clamp_side(std::uint64_t side) {
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(side, PixelBlueprint::MIN_SIDE, PixelBlueprint::MAX_SIDE));
}

// The readers below take their lines from `next_line()`, which gives the
// next one or nothing at the end, so a whole text and the lines a scene
// embeds read alike. Lines are asked for only up to the last row the grid
// holds and a row is split only into the tokens that fit in it: rows and
// columns past the grid cost nothing, however many a file has.
template <typename NextLine>
std::optional<Header> next_header(NextLine& next_line) {
    std::optional<std::string_view> magic = next_line();
    std::optional<std::string_view> name = next_line();
    std::optional<std::string_view> size = next_line();
    return read_header(magic, name, size);
}

template <typename NextLine>
std::optional<std::size_t> cell_count(NextLine next_line) {
    const std::optional<Header> h = next_header(next_line);
    if (!h) return std::nullopt;
    return clamp_side(h->width) * clamp_side(h->height);
}

template <typename NextLine>
std::optional<PixelBlueprint> read_blueprint(NextLine next_line) {
    const std::optional<Header> h = next_header(next_line);
    if (!h) return std::nullopt;

    PixelBlueprint bp = PixelBlueprint::new_empty(std::string(h->name), clamp_side(h->width),
                                                  clamp_side(h->height));
    for (std::size_t y = 0; y < bp.height; ++y) {
        const std::optional<std::string_view> line = next_line();
        if (!line) break;
        const std::vector<std::string_view> tokens = split_whitespace(*line, bp.width);
        for (std::size_t x = 0; x < tokens.size(); ++x) {
            // "." and every token that is no code leave the cell empty.
            bp.cells[y * bp.width + x] = MaterialId::from_code(tokens[x]);
        }
    }
    return bp;
}

// Hands out the lines of a list in order.
struct ListedLines {
    std::span<const std::string_view> lines;
    std::size_t next = 0;
    std::optional<std::string_view> operator()() {
        if (next >= lines.size()) return std::nullopt;
        return lines[next++];
    }
};

}  // namespace

std::optional<std::size_t> PixelBlueprint::text_cell_count(std::string_view text) {
    LineCursor cursor(text);
    return cell_count([&] { return cursor.next(); });
}

std::optional<PixelBlueprint> PixelBlueprint::deserialize_text(std::string_view text) {
    // The design lists read every file of a folder; one whose name is too
    // big to copy is left out like any unreadable file instead of ending
    // the program.
    try {
        LineCursor cursor(text);
        return read_blueprint([&] { return cursor.next(); });
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::size_t> PixelBlueprint::lines_cell_count(
    std::span<const std::string_view> lines) {
    return cell_count(ListedLines{lines});
}

std::optional<PixelBlueprint> PixelBlueprint::deserialize_lines(
    std::span<const std::string_view> lines) {
    return read_blueprint(ListedLines{lines});
}

}  // namespace quilm
