// The input of one frame as the application reads it. The GUI toolkit gets
// the same events for its own widgets, but it keeps only the state at the
// end of a frame; commands need the events themselves (a key pressed and
// released within one frame, auto-repeat, a press at a given spot), so the
// window shell collects them here, in arrival order, independent of the
// windowing library.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

namespace quilm {

// The keys the application has commands for; every other key is Other.
enum class Key : std::uint8_t {
    Other,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Space,
    Escape,
    Enter,
    Tab,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    LeftBracket,
    RightBracket,
    Slash,
    Minus,
    Equals,
};

struct Modifiers {
    bool shift = false, ctrl = false, alt = false, super = false;
    // Ctrl or the platform command key.
    bool command() const { return ctrl || super; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct KeyPress {
    Key key = Key::Other;
    bool repeat = false;  // an auto-repeat of a held key
    Modifiers mods;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };

struct PointerEvent {
    PointerButton button = PointerButton::Primary;
    bool pressed = true;  // false: released
    glm::vec2 pos{0.0f};  // points, window coordinates
};

// One notch of a mouse wheel scrolls this many points: the views scale
// their zoom by exp(k * points), tuned for this step.
inline constexpr float WHEEL_POINTS_PER_NOTCH = 50.0f;

struct FrameInput {
    std::vector<KeyPress> keys;
    std::vector<PointerEvent> pointer_events;
    std::optional<glm::vec2> pointer;  // last known position in the window
    glm::vec2 pointer_delta{0.0f};     // movement during the frame, points
    glm::vec2 scroll{0.0f};            // points; +y scrolls up (away from the user)
    Modifiers mods;                    // held at the end of the frame
    bool primary_down = false;
    // A text field of the GUI holds the keyboard, so no key is a command;
    // the GUI layer says so (it alone knows its widgets).
    bool text_field_active = false;

    bool pressed(Key k) const {
        for (const KeyPress& p : keys) {
            if (p.key == k) return true;
        }
        return false;
    }
    // A press of `k` with Shift held.
    bool pressed_with_shift(Key k) const {
        for (const KeyPress& p : keys) {
            if (p.key == k && p.mods.shift) return true;
        }
        return false;
    }
    bool empty() const {
        return keys.empty() && pointer_events.empty() && pointer_delta == glm::vec2(0.0f) &&
               scroll == glm::vec2(0.0f);
    }
};

}  // namespace quilm
