// The standalone HTML viewer: a baked animation as one self-contained web
// page that plays its frames with pan, zoom and orbit in any browser, with
// no physics and no other file.
//
// The frames travel as a compact little-endian payload (positions
// quantised to 16 bits around the scene's centre, at most about 16000
// particles a frame) in standard Base64 inside the page's script. The page
// is put together by concatenation: fixed template text, the escaped title,
// more template text, the Base64, the rest. Nothing is searched and
// replaced, so no animation name can reach the payload or the script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/baked.hpp"

namespace quilm {

inline constexpr std::size_t HTML_MAX_PARTICLES = 16000;  // per frame, before striding
inline constexpr std::size_t HTML_HEADER_BYTES = 28;
inline constexpr std::size_t HTML_FRAME_HEADER_BYTES = 8;
inline constexpr std::size_t HTML_PARTICLE_BYTES = 10;
inline constexpr float HTML_QUANT = 32760.0f;

// What the payload's header carries besides the counts.
struct HtmlBounds {
    float cx = 0, cy = 0, cz = 0;
    float scale = 21.0f;  // 1.05 x the largest half extent, at least 1.05
};

// Centre and scale over the particles whose three coordinates are finite;
// -20..20 on every axis when none is.
HtmlBounds html_bounds(const BakedAnimation& animation);

// max(1, largest frame / 16000).
std::size_t html_stride(const BakedAnimation& animation);

// (v - c) * 32760 / S clamped to -32767..32767, truncated toward zero;
// NaN gives 0.
std::int16_t html_quantize(float v, float centre, float scale);

std::vector<std::uint8_t> encode_html_payload(const BakedAnimation& animation);

// Standard Base64 with '=' padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// '&', '<' and '>' as entities, in that order.
std::string html_escape_title(std::string_view name);

// The page: the escaped title and the Base64 payload in the template.
std::string build_html_page(std::string_view escaped_title, std::string_view base64_payload);

// "{prefix}_{2d|3d}_movable_{seconds}.html".
std::string html_file_name(const BakedAnimation& animation, std::uint64_t unix_seconds);

// The export command's work once the source is known (null: none could be
// had); writes into `captures` and returns the toast.
std::string export_movable_html(const BakedAnimation* animation);

// The template around the two slots (html_page.cpp).
struct HtmlTemplate {
    std::string_view before_title, before_payload, after_payload;
};
HtmlTemplate html_template();

}  // namespace quilm
