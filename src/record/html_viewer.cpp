// The standalone HTML viewer's payload, page and export; see
// html_viewer.hpp.
#include "record/html_viewer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "record/export_names.hpp"
#include "scene/storage.hpp"

namespace quilm {
namespace {

// Turns a baked animation into one HTML page and stores it. export_movable_html drives the chain:
// html_bounds and html_stride scan all frames to fix one centre, scale and thinning step for the
// whole animation, encode_html_payload writes little-endian bytes with them, base64_encode makes
// those bytes text, and build_html_page joins the text with the escaped title and the template. No
// state is kept between calls. The byte helpers append to the caller's vector, so the order of
// their calls is the payload's layout.
void put_u8(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
}
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Shifting rather than copying memory fixes the order whatever the host's own: 0x01020304 goes out
// as 04 03 02 01.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
// Sends the float's bit pattern, not its value converted to an integer; memcpy reads the bits
// without breaking the aliasing rules.
void put_f32(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    put_u32(out, v);
}

bool finite3(const BakedParticle& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::size_t largest_frame(const BakedAnimation& a) {
    std::size_t n = 0;
    for (const BakedFrame& f : a.frames) n = std::max(n, f.particles.size());
    return n;
}

}  // namespace

// One box covers every frame, so the centre and scale hold still during playback. For x from -4 to
// 10 the centre is 3 and the half extent 7; if no axis is wider, the scale is 7.35.
HtmlBounds html_bounds(const BakedAnimation& a) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    bool any = false;
    for (const BakedFrame& f : a.frames) {
        for (const BakedParticle& p : f.particles) {
            // One bad coordinate drops the whole particle from the box, since a single infinity
            // would make the centre and scale useless. The particle is still encoded later.
            if (!finite3(p)) continue;
            any = true;
            const float v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
    }
    // Without this the bounds would stay at their infinite start values and the centre would be
    // inf - inf, a NaN. With it the centre is 0 and the scale 21.
    if (!any) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = -20.0f;
            hi[k] = 20.0f;
        }
    }
    HtmlBounds b;
    float c[3], half = 1.0f;
    for (int k = 0; k < 3; ++k) {
        // Halves first: max - min of two large finite values can overflow.
        c[k] = lo[k] * 0.5f + hi[k] * 0.5f;
        // The floor of 1 keeps the scale above zero when all particles share one point, so
        // html_quantize can divide by it.
        half = std::max(half, std::max(hi[k] * 0.5f - lo[k] * 0.5f, 1.0f));
    }
    b.cx = c[0];
    b.cy = c[1];
    b.cz = c[2];
    // For extents near the float limit the product can become infinite; the cap keeps the scale
    // finite.
    b.scale = std::min(1.05f * half, std::numeric_limits<float>::max());
    return b;
}

// A single stride serves all frames, so it comes from the fullest one. It is at least 1 even with
// no particles, because encode_html_payload divides by it and steps its loop by it.
std::size_t html_stride(const BakedAnimation& a) {
    return std::max<std::size_t>(1, largest_frame(a) / HTML_MAX_PARTICLES);
}

// Works in double because the difference of two large floats could overflow. With centre 0 and
// scale 21, v = 20 gives 20 * 32760 / 21 = 31200, so the 5% margin in the scale keeps the box's
// edge short of the clamp. An infinite v ends at -32767 or 32767.
std::int16_t html_quantize(float v, float centre, float scale) {
    const double q = (static_cast<double>(v) - static_cast<double>(centre)) *
                     static_cast<double>(HTML_QUANT) / static_cast<double>(scale);
    // A NaN fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(q)) return 0;
    return static_cast<std::int16_t>(std::trunc(std::clamp(q, -32767.0, 32767.0)));
}

std::vector<std::uint8_t> encode_html_payload(const BakedAnimation& a) {
    const HtmlBounds b = html_bounds(a);
    const std::size_t stride = html_stride(a);
    std::size_t kept = 0;
    // Rounds up, to match the loop below that takes indices 0, stride, 2 * stride and so on: 7
    // particles at stride 3 give (7 + 2) / 3 = 3, the indices 0, 3 and 6.
    for (const BakedFrame& f : a.frames) kept += (f.particles.size() + stride - 1) / stride;
    std::vector<std::uint8_t> out;
    // The sum is the exact final size, so a field added or resized below needs its HTML_ byte
    // constant changed too.
    out.reserve(HTML_HEADER_BYTES + HTML_FRAME_HEADER_BYTES * a.frames.size() +
                HTML_PARTICLE_BYTES * kept);

    put_u32(out, static_cast<std::uint32_t>(a.frames.size()));
    put_f32(out, b.cx);
    put_f32(out, b.cy);
    put_f32(out, b.cz);
    put_f32(out, b.scale);
    // The written spacing grows with the square root of the stride as fewer particles are kept:
    // stride 2 gives about 1.41 * dx, and from stride 4 on it stays at 2 * dx.
    put_f32(out, std::min(std::sqrt(static_cast<float>(stride)), 2.0f) * a.dx);
    put_u16(out, a.fps);
    put_u8(out, a.is_3d ? 1 : 0);
    // Fills the header to its 28 bytes: 4 for the count, 20 for five floats, 2 for the rate, 1 for
    // the flag and this one.
    put_u8(out, 0);
    for (const BakedFrame& f : a.frames) {
        put_f32(out, f.time_us);
        // The count must equal the number of records that follow, as the records carry no end
        // mark. Particles with bad coordinates are therefore written too, not skipped.
        put_u32(out, static_cast<std::uint32_t>((f.particles.size() + stride - 1) / stride));
        for (std::size_t i = 0; i < f.particles.size(); i += stride) {
            const BakedParticle& p = f.particles[i];
            // The cast to unsigned keeps the two's complement bits, so -2 goes out as FE FF.
            put_u16(out, static_cast<std::uint16_t>(html_quantize(p.x, b.cx, b.scale)));
            put_u16(out, static_cast<std::uint16_t>(html_quantize(p.y, b.cy, b.scale)));
            put_u16(out, static_cast<std::uint16_t>(html_quantize(p.z, b.cz, b.scale)));
            put_u32(out, p.packed);  // R, G, B, then the style byte
        }
    }
    return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Comparing i + 3 with the size, not i with size - 3, avoids unsigned wraparound for inputs
    // under three bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += ALPHABET[v >> 18];
        out += ALPHABET[(v >> 12) & 63];
        out += ALPHABET[(v >> 6) & 63];
        out += ALPHABET[v & 63];
    }
    // One or two bytes are left over here, or none. The missing low bits are zero: the single byte
    // 0x4D gives indices 19 and 16, so "TQ==", while two bytes give three letters and one '='.
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out += ALPHABET[v >> 18];
        out += ALPHABET[(v >> 12) & 63];
        out += rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A single pass over the input means the '&' of an entity just written is never escaped again:
// "a<b" becomes "a&lt;b". Quotes pass unchanged, so the result suits element text, not an
// attribute value.
std::string html_escape_title(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

// Inserts both arguments as they are, so the title must already have gone through
// html_escape_title. The Base64 alphabet has no '<', so the payload cannot close the script
// element around it.
std::string build_html_page(std::string_view escaped_title, std::string_view base64_payload) {
    const HtmlTemplate t = html_template();
    std::string page;
    page.reserve(t.before_title.size() + escaped_title.size() + t.before_payload.size() +
                 base64_payload.size() + t.after_payload.size());
    page += t.before_title;
    page += escaped_title;
    page += t.before_payload;
    page += base64_payload;
    page += t.after_payload;
    return page;
}

std::string html_file_name(const BakedAnimation& a, std::uint64_t unix_seconds) {
    return bake::safe_prefix(a.name) + (a.is_3d ? "_3d_movable_" : "_2d_movable_") +
           std::to_string(unix_seconds) + ".html";
}

std::string export_movable_html(const BakedAnimation* a) {
    if (!a) return "Bake frames first (or run simulation to record timeline)";
    if (a->frames.empty()) return "Movable HTML export failed: No baked frames available to export";
    // The inner results are temporaries passed as views; they live until the end of this
    // statement, by which time the page holds its own copy.
    const std::string page =
        build_html_page(html_escape_title(a->name), base64_encode(encode_html_payload(*a)));
    // The span only points into page, which must stay alive and unchanged during the call.
    const StoreResult written = export_binary_asset(
        "captures", html_file_name(*a, unix_seconds_now()),
        std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size()));
    if (!written.ok()) return "Movable HTML export failed: " + written.error;
    return "Exported Standalone Movable HTML (" + std::to_string(a->frames.size()) +
           "f): " + written.path.string();
}

}  // namespace quilm
