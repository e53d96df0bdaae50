#!/usr/bin/env python3
"""Reads back the window test's screenshots apart from the code that wrote
them: pngcheck verifies every chunk and checksum, and Pillow decodes each
picture, which must be a 1520x920 PNG that is not blank, with the dark
blue backdrop of the empty 2D view, the window fill and the keycap amber where the help window was open,
coloured pictographs on the glyph sheet, and on the two pictures of the
blueprint editor the canvas fill, the sidebar's card fill, the amber of the
warhead banner and the cells of the design (Comp-B) and of the stroke drawn
over it (boron carbide) at the canvas's zoom, and on the two pictures of the
HEAT preset in the 2D view (staged, then running) the backdrop, the RHA
armour and the copper liner, with the run having changed the picture, and on
the two pictures of the material chooser the side panel's fill and the
swatches of the popup's first rows (gold) and of its last ones (repulsor).
The pictures of the frame layout (at 1520x920 and at the minimum 1024x640)
must show each panel's fill and border at its place: the top bar 48 high,
the side panel 358 wide, the status bar 26 high at the bottom right of it.
The pictures right after F12 (again at both sizes) must show the toast's
green box at the bottom of the 2D view, and those of the Simulation tab its
cards in the side panel at its default and its narrowest width. The
pictures of the solver and instruments cards of a running preset (at both
window sizes) must show the amber line that says why no device is used and
the inset fill of the remnant grid. The pictures of the 2D instruments over
a running preset (pressure, then speed, at both sizes) must show the
caliper's green line, the oscilloscope's plot fill, the gauges' blue rings,
and in the colour bar at the view's top right the pink low end of the
pressure ramp or the green middle of the speed ramp, never both. The
pictures of the staging previews (three staged presets, a sling and a
create drag under way) must show the projectiles' amber arrows and speed
labels, the sling's rubber band, launch label and cyan outline, and the
created body's outline and size label in the view. The pictures of the
Targets tab's designer (a selected composite, then a planet, at the
panel's default and narrowest width, at both window sizes) must show the
cards' fill and their sky-blue header bars in the side panel. The pictures of the
welcome card and of the dock (staged and running, at both sizes) must show
the card's sky button in the view's middle, the dock's run button at the
view's top, the staging banner's text below the dock, and the
oscilloscope and the pressure ramp of the running preset. The pictures of the 3D
view (the HEAT preset staged, running, cut away, from inside its fireball
and with a particle pinned, the planetary preset staged and running, and
two at the minimum size) and the PNG that F12 saved of it are checked by
check_view3d. The pictures
of the Projectiles tab's designer (a selected rod, jet and drawn warhead,
at both panel widths and window sizes) must show the cards' fill and amber
header bars in the panel and the projectiles' amber launch arrows in the
view. The pictures of the scenario library (every preset at full size, the
naval and structural ones at the minimum size) must show, in the window's
middle, the cards' fill, the blue of the load buttons and the chosen
filter, the sky outline of the chosen filter (and at full size of the
loaded card), the pills' tints, and at full size the green of the loaded
card's button."""
import os
import shutil
import subprocess
import sys

from PIL import Image


def near(px, want, tol):
    return all(abs(a - b) <= tol for a, b in zip(px[:3], want))


def check(path, wants, size=(1520, 920)):
    pngcheck = shutil.which("pngcheck")
    assert pngcheck, "pngcheck is not installed"
    run = subprocess.run([pngcheck, "-q", path], capture_output=True, text=True)
    assert run.returncode == 0, f"{path}: pngcheck: {run.stdout}{run.stderr}"
    im = Image.open(path)
    im.load()
    assert im.format == "PNG", f"{path}: not a PNG ({im.format})"
    assert im.size == size, f"{path}: size {im.size}"
    rgb = im.convert("RGB")
    colours = rgb.getcolors(maxcolors=im.size[0] * im.size[1])
    assert colours is not None and len(colours) > 50, f"{path}: {len(colours or [])} colours, looks blank"
    for want, tol, at_least in wants:
        n = sum(count for count, p in colours if near(p, want, tol))
        assert n >= at_least, f"{path}: {n} pixels near {want}, want at least {at_least}"
    print(f"{path}: {im.size[0]}x{im.size[1]}, {len(colours)} colours, ok")
    return rgb


TOP_FILL, SIDE_FILL, STATUS_FILL, BORDER = (13, 17, 26), (13, 17, 26), (10, 14, 22), (38, 49, 70)


def check_panels(path, rgb, side_empty_at_bottom):
    w, h = rgb.size
    want = [((6, 24), TOP_FILL), ((w // 2, 47), BORDER), ((357, h // 2), BORDER),
            ((w - 6, h - 13), STATUS_FILL), ((w // 2 + 179, h - 26), BORDER)]
    if side_empty_at_bottom:
        want.append(((179, h - 20), SIDE_FILL))
    for (x, y), colour in want:
        got = rgb.getpixel((x, y))
        assert near(got, colour, 2), f"{path}: pixel ({x}, {y}) is {got}, want {colour}"


def count_rows(rgb, want, y0, y1):
    """Pixels of exactly `want` in the rows y0 to y1 (exclusive)."""
    return sum(1 for p in rgb.crop((0, y0, rgb.size[0], y1)).getdata() if p[:3] == want)


def check_bars(folder):
    """The bars in their four states: the run button's colour in the top
    bar (green Launch, amber Pause, green Resume), no bottom bar while
    staging, the timeline bar's fill while live, and the bake bar's fill
    and violet border while baking."""
    green, amber, violet = (52, 211, 153), (251, 191, 36), (167, 139, 250)
    timeline_fill, bake_fill = (13, 18, 28), (16, 16, 30)
    bottom = (920 - 26 - 36, 920 - 26)
    shots = {}
    for name in ("staged", "running", "scrubbed", "baking"):
        path = f"{folder}/window_bars_{name}.png"
        shots[name] = check(path, [((13, 17, 26), 0, 50000)])
        check_panels(name, shots[name], False)
    for name, colour in (("staged", green), ("running", amber), ("scrubbed", green)):
        n = count_rows(shots[name], colour, 0, 47)
        assert n > 1000, f"{name}: {n} pixels of the run button's {colour} in the top bar"
    # The view's scale bar sits just above the status bar, and a few of its
    # blended edge pixels happen to match the fill; a bar would be thousands.
    assert count_rows(shots["staged"], timeline_fill, *bottom) < 200, "staged: a bottom bar"
    for name in ("running", "scrubbed"):
        n = count_rows(shots[name], timeline_fill, *bottom)
        assert n > 20000, f"{name}: {n} pixels of the timeline bar's fill"
    assert count_rows(shots["baking"], bake_fill, *bottom) > 20000, "baking: no bake bar fill"
    assert count_rows(shots["baking"], violet, *bottom) > 1000, "baking: no violet border"


def check_toasts(folder):
    """The toast of a saved PNG at the bottom of the 2D view, at full and at
    the minimum size: its green outline and text in its own rows, and no
    such green in the view above them."""
    def green(p):
        return p[1] > 120 and p[1] - p[0] > 60

    def text(p):
        return p[1] > 190 and p[1] - p[0] > 40

    for name, size in (("window_toast_png.png", (1520, 920)),
                       ("window_toast_png_min.png", (1024, 640))):
        rgb = check(f"{folder}/{name}", [((112, 128, 150), 40, 5000)], size)
        centre = size[1] - 26 - 26
        band = list(rgb.crop((358, centre - 16, size[0], centre + 16)).getdata())
        rows = list(rgb.crop((358, centre - 7, size[0], centre + 8)).getdata())
        # From below the staging banner, whose text is green too.
        above = list(rgb.crop((358, 48 + 90, size[0], centre - 20)).getdata())
        n_line, n_text = sum(map(green, band)), sum(map(text, rows))
        assert n_line > 800, f"{name}: {n_line} green pixels of the toast"
        assert n_text > 120, f"{name}: {n_text} pixels of the toast's text"
        stray = sum(map(green, above))
        assert stray == 0, f"{name}: {stray} green pixels above the toast"


def check_simulation_tab(folder):
    """The Simulation tab's cards over their fill in the side panel, at its
    default width and its narrowest, staged (with the start button's green),
    running and in 3D."""
    card_fill, green, border = (19, 25, 37), (52, 211, 153), (38, 49, 70)
    for name, width, staged in (("staged", 358, True), ("staged_min", 316, True),
                                ("running", 358, False), ("3d", 358, True),
                                ("3d_min", 316, True)):
        path = f"{folder}/window_simtab_{name}.png"
        rgb = check(path, [(card_fill, 0, 60000)])
        panel = list(rgb.crop((0, 48, width - 1, rgb.size[1])).getdata())
        n_fill = sum(1 for p in panel if p == card_fill)
        assert n_fill > 60000, f"{path}: {n_fill} pixels of the cards' fill in the panel"
        edge = rgb.getpixel((width - 1, rgb.size[1] // 2))
        assert near(edge, border, 2), f"{path}: the panel's edge at {width} is {edge}"
        n_green = sum(1 for p in panel if p == green)
        if staged:
            assert n_green > 3000, f"{path}: {n_green} pixels of the start button's green"
        else:
            assert n_green < 1000, f"{path}: a start button while running ({n_green})"


def check_targets_designer(folder):
    """The Targets tab's designer scrolled to the selected composite, then
    the selected planet, at the panel's default width and its narrowest,
    in the window at its full and its minimum size: the cards' fill and the
    sky accent of their header bars in the panel, its edge where its width
    says."""
    card_fill, sky, border = (19, 25, 37), (56, 189, 248), (38, 49, 70)
    for suffix, size in (("", (1520, 920)), ("_small", (1024, 640))):
        for name, width in (("composite", 358), ("composite_min", 316), ("planet", 358),
                            ("planet_min", 316)):
            path = f"{folder}/window_targets_{name}{suffix}.png"
            rgb = check(path, [(card_fill, 0, 40000)], size)
            panel = list(rgb.crop((0, 48, width - 1, size[1] - 1)).getdata())
            n_fill = sum(1 for p in panel if p == card_fill)
            assert n_fill > 40000, f"{path}: {n_fill} pixels of the cards' fill in the panel"
            n_sky = sum(1 for p in panel if p == sky)
            assert n_sky > 30, f"{path}: {n_sky} pixels of the cards' accent"
            edge = rgb.getpixel((width - 1, size[1] // 2))
            assert near(edge, border, 2), f"{path}: the panel's edge at {width} is {edge}"


def check_projectiles_designer(folder):
    """The Projectiles tab's designer scrolled to the selected rod, jet and
    drawn warhead, at the panel's default width and its narrowest, in the
    window at its full and its minimum size: the cards' fill and the amber
    of their header bars in the panel, its edge where its width says, and
    the launch arrows of the staged projectiles in the view."""
    card_fill, amber, border = (19, 25, 37), (251, 191, 36), (38, 49, 70)
    arrow = (255, 180, 65)
    for suffix, size in (("", (1520, 920)), ("_small", (1024, 640))):
        for name in ("rod", "jet", "warhead"):
            for narrow, width in (("", 358), ("_min", 316)):
                path = f"{folder}/window_projectiles_{name}{narrow}{suffix}.png"
                rgb = check(path, [(card_fill, 0, 40000)], size)
                panel = list(rgb.crop((0, 48, width - 1, size[1] - 1)).getdata())
                n_fill = sum(1 for p in panel if p == card_fill)
                assert n_fill > 40000, f"{path}: {n_fill} pixels of the cards' fill"
                n_amber = sum(1 for p in panel if p == amber)
                assert n_amber > 30, f"{path}: {n_amber} pixels of the cards' accent"
                edge = rgb.getpixel((width - 1, size[1] // 2))
                assert near(edge, border, 2), f"{path}: the panel's edge at {width} is {edge}"
                view = rgb.crop((width, 48, size[0], size[1] - 26)).getdata()
                n_arrow = sum(1 for p in view if near(p, arrow, 40))
                assert n_arrow > 150, f"{path}: {n_arrow} pixels of the launch arrows"


def check_solver_and_instruments(folder):
    """The solver card's amber reason and the remnant grid's inset, in the
    side panel of a running preset at the window's full and minimum size."""
    amber, inset = (251, 191, 36), (12, 18, 28)
    for suffix, size in (("", (1520, 920)), ("_min", (1024, 640))):
        # The solver card stands at the panel's top: its reason is looked
        # for there, clear of the amber figures of the card below it.
        for card, colour, tol, at_least, rows in (("solver", amber, 24, 30, 150),
                                                  ("instruments", inset, 0, 5000, size[1])):
            path = f"{folder}/window_{card}_card{suffix}.png"
            rgb = check(path, [((19, 25, 37), 0, 30000)], size)
            panel = rgb.crop((0, 48, 356, min(size[1], 48 + rows))).getdata()
            n = sum(1 for p in panel if near(p, colour, tol))
            assert n >= at_least, f"{path}: {n} pixels near {colour} in the panel"


def check_instruments(folder):
    """The caliper, oscilloscope, gauges and the colour bar of the channel
    shown, over the running preset at the window's full and minimum size."""
    caliper, scope, gauge = (115, 245, 190), (7, 10, 15), (56, 189, 248)
    for suffix, size in (("", (1520, 920)), ("_min", (1024, 640))):
        for channel in ("pressure", "speed"):
            path = f"{folder}/window_instruments_{channel}{suffix}.png"
            rgb = check(path, [(caliper, 10, 150), (scope, 0, 20000), (gauge, 10, 250)], size)
            w = size[0]
            # The bar stands at the view's top right, or beneath the dock
            # where the dock reaches that corner.
            bar = rgb.crop((w - 250, 48, w, 48 + 180)).getdata()
            pink = sum(1 for p in bar if p[0] > 220 and p[1] < 80 and p[2] > 110)
            green = sum(1 for p in bar if p[0] < 120 and p[1] > 200 and p[2] < 140)
            if channel == "pressure":
                assert pink >= 30 and green == 0, f"{path}: colour bar pink {pink}, green {green}"
            else:
                assert green >= 100 and pink == 0, f"{path}: colour bar pink {pink}, green {green}"


def check_staging(folder):
    """The gizmos of three staged presets and of two drags under way, in the
    view (right of the side panel, between the bars)."""
    def count(rgb, want, tol):
        w, h = rgb.size
        return sum(1 for p in rgb.crop((358, 48, w, h - 26)).getdata() if near(p, want, tol))

    presets = [((255, 180, 65), 40, 300), ((255, 220, 130), 30, 30)]
    sling = [((100, 220, 255), 20, 300), ((255, 195, 70), 20, 150), ((255, 225, 120), 30, 30)]
    create = [((95, 225, 255), 20, 300), ((150, 230, 255), 30, 30)]
    for name, size, wants in (("heat", (1520, 920), presets), ("planetary", (1520, 920), presets),
                              ("slingshot", (1520, 920), presets), ("sling", (1520, 920), sling),
                              ("create", (1520, 920), create), ("heat_min", (1024, 640), presets),
                              ("sling_min", (1024, 640), sling)):
        path = f"{folder}/window_staging_{name}.png"
        rgb = check(path, [], size)
        for want, tol, at_least in wants:
            n = count(rgb, want, tol)
            assert n >= at_least, f"{path}: {n} pixels near {want} in the view"


def view_rows(rgb, y0, y1):
    """The pixels of the view (right of the side panel) in rows y0 to y1
    below the top bar."""
    return list(rgb.crop((358, 48 + y0, rgb.size[0], 48 + y1)).getdata())


def check_welcome_and_dock(folder):
    """The welcome card over the empty view (its sky primary button and
    title in the view's middle rows, the dock's green Start in its top
    rows), and the dock over the HEAT preset: staged with the brush's row
    and the staging banner's green text below it, running with the laser's
    row, the oscilloscope's plot fill and the pressure ramp's pink, at the
    window's full and minimum size."""
    green, amber, sky, scope = (52, 211, 153), (251, 191, 36), (56, 189, 248), (7, 10, 15)

    def count(pixels, want, tol):
        return sum(1 for p in pixels if near(p, want, tol))

    for suffix, size in (("", (1520, 920)), ("_min", (1024, 640))):
        mid = (size[1] - 48 - 26) // 2
        path = f"{folder}/window_welcome{suffix}.png"
        rgb = check(path, [((10, 14, 22), 4, 100000)], size)
        n = count(view_rows(rgb, mid - 80, mid + 80), sky, 6)
        assert n > 2000, f"{path}: {n} sky pixels of the card's button and title"
        n = count(view_rows(rgb, 0, 50), green, 6)
        assert n > 800, f"{path}: {n} green pixels of the dock's Start"
        assert count(view_rows(rgb, 60, mid - 80), sky, 6) < 50, f"{path}: sky above the card"

        path = f"{folder}/window_dock_staged{suffix}.png"
        rgb = check(path, [((10, 14, 22), 4, 50000)], size)
        n = count(view_rows(rgb, 0, 70), green, 6)
        assert n > 800, f"{path}: {n} green pixels of the dock's Start"
        # The banner's text sits in its own rows, below the dock.
        n = sum(1 for p in view_rows(rgb, 78, 95) if p[1] > 120 and p[1] - p[0] > 60)
        assert n > 300, f"{path}: {n} green pixels of the staging banner's text"

        path = f"{folder}/window_dock_running{suffix}.png"
        rgb = check(path, [(scope, 0, 20000)], size)
        n = count(view_rows(rgb, 0, 40), amber, 6)
        assert n > 800, f"{path}: {n} amber pixels of the dock's Pause and Det"
        w = size[0]
        bar = rgb.crop((w - 250, 48, w, 48 + 180)).getdata()
        pink = sum(1 for p in bar if p[0] > 220 and p[1] < 80 and p[2] > 110)
        assert pink >= 30, f"{path}: {pink} pixels of the pressure ramp's pink"


def check_view3d(folder):
    """The 3D view's pictures: the dark gradient behind the scene, the shaded
    steel of the plates (bluish grey in every shade), the violet staging
    banner while staged, the cut plane's outline with the cutaway open, the
    fireball's warm colours from inside it, the violet pin ring, the
    planetary preset's ice, and the PNG that F12 wrote of the staged view at
    the view's own size."""
    backdrop = ((10, 14, 22), 7, 50000)

    def count(rgb, pred):
        return sum(1 for p in rgb.crop((360, 48, rgb.size[0], rgb.size[1] - 40)).getdata()
                   if pred(p))

    def steel(p):
        return p[2] > p[0] + 12 and p[2] > 90 and p[1] > 70

    def warm(p):
        return p[0] > p[2] + 40

    shots = {}
    for name in ("heat_staged", "heat_running", "heat_cutaway", "heat_inside", "heat_pinned"):
        shots[name] = check(f"{folder}/window_view3d_{name}.png", [] if name == "heat_inside"
                            else [backdrop])
    for name in ("heat_staged", "heat_running", "heat_cutaway", "heat_pinned"):
        n = count(shots[name], steel)
        assert n > 20000, f"{name}: {n} pixels of shaded steel"
    def violet(p):
        return p[2] > 120 and p[0] > p[1] + 8 and p[2] > p[0] + 25

    banner = shots["heat_staged"].crop((360, 118, 1520, 142))
    n = sum(1 for p in banner.getdata() if violet(p))
    assert n > 100, f"heat_staged: {n} pixels of the banner's violet"
    n = count(shots["heat_cutaway"], lambda p: near(p, (38, 108, 138), 12))
    assert n > 300, f"heat_cutaway: {n} pixels of the cut plane's outline"
    n = count(shots["heat_inside"], warm)
    area = (1520 - 360) * (920 - 88)
    assert n > area // 3, f"heat_inside: {n} warm pixels of {area}"
    n = count(shots["heat_pinned"], violet)
    assert n > 100, f"heat_pinned: {n} pixels of the pin's violet"
    changed = sum(a != b for a, b in zip(shots["heat_staged"].getdata(),
                                         shots["heat_running"].getdata()))
    assert changed > 10000, f"the running 3D preset changed only {changed} pixels"

    ice = ((135, 200, 225), 60, 50000)
    staged = check(f"{folder}/window_view3d_planet_staged.png", [backdrop, ice])
    running = check(f"{folder}/window_view3d_planet_running.png", [backdrop, ice])
    changed = sum(a != b for a, b in zip(staged.getdata(), running.getdata()))
    assert changed > 500, f"the running planetary preset changed only {changed} pixels"

    for name in ("cutaway_min", "pinned_min"):
        rgb = check(f"{folder}/window_view3d_{name}.png", [backdrop], (1024, 640))
        n = count(rgb, steel)
        assert n > 5000, f"{name}: {n} pixels of shaded steel"

    # The capture is the view's picture alone: no panel, no overlay.
    capture = check(f"{folder}/view3d_f12_capture.png", [backdrop], (1520 - 358, 920 - 48 - 26))
    n = sum(1 for p in capture.getdata() if steel(p))
    assert n > 20000, f"F12 capture: {n} pixels of shaded steel"
    n = sum(1 for p in capture.crop((0, 70, capture.size[0], 94)).getdata() if violet(p))
    assert n < 20, f"F12 capture: {n} violet pixels, the banner is not part of the picture"


def check_baked(folder):
    """Baking and baked playback: the bake bar's fill along the bottom
    while a bake runs; in the 2D and 3D playback shots (the 3D one also at
    the minimum size) the violet of the dock's outline, the title plate and
    the transport bar, and the loaded replay's shot like the baked one."""
    violet, bake_fill = (167, 139, 250), (16, 16, 30)
    bar = check(f"{folder}/window_bake_bar.png", [(violet, 0, 1000)])
    assert count_rows(bar, bake_fill, 920 - 26 - 36, 920 - 26) > 20000, "no bake bar"
    for name, size in (("window_baked_2d.png", (1520, 920)),
                       ("window_baked_2d_loaded.png", (1520, 920)),
                       ("window_baked_3d.png", (1520, 920)),
                       ("window_baked_3d_min.png", (1024, 640))):
        rgb = check(f"{folder}/{name}", [(violet, 0, 2500)], size)
        # The dock's outline at the view's top.
        assert count_rows(rgb, violet, 48, 130) > 300, f"{name}: no dock outline"


def check_library(folder):
    """The library window centred on the screen: its cards, buttons, pills
    and outlines inside the middle of the picture."""
    card_fill, button, sky = (19, 25, 37), (22, 60, 90), (56, 189, 248)
    armor_tint, naval_tint, green = (42, 30, 14), (14, 38, 28), (52, 211, 153)
    for name, size, pill, loaded in (("window_library.png", (1520, 920), armor_tint, True),
                                     ("window_library_min.png", (1024, 640), naval_tint, False)):
        rgb = check(f"{folder}/{name}", [((16, 21, 32), 0, 30000)], size)
        w, h = size
        middle = list(rgb.crop((w // 2 - 400, h // 2 - 250, w // 2 + 400, h // 2 + 250)).getdata())

        def count(want, tol):
            return sum(1 for p in middle if near(p, want, tol))

        assert count(card_fill, 0) > 100000, f"{name}: too little card fill"
        assert count(button, 0) > 3000, f"{name}: too little blue of the load buttons"
        n_sky = count(sky, 0)
        assert n_sky > (600 if loaded else 100), f"{name}: {n_sky} sky outline pixels"
        n_pill = count(pill, 0)
        assert n_pill > 1000, f"{name}: {n_pill} pixels of the pills' tint {pill}"
        if loaded:
            assert count(green, 0) > 500, f"{name}: no green loaded button"


def main(folder):
    check_baked(folder)
    check(f"{folder}/window_help.png",
          [((10, 14, 22), 4, 1520 * 920 // 3), ((16, 21, 32), 0, 30000), ((251, 191, 36), 60, 40)])
    check(f"{folder}/window_glyphs.png", [((16, 21, 32), 0, 100000), ((221, 46, 68), 40, 20)])
    editor = [((10, 13, 19), 0, 50000), ((19, 25, 37), 0, 50000), ((251, 191, 36), 60, 40),
              ((228, 168, 62), 0, 5000), ((52, 172, 166), 0, 16000)]
    check(f"{folder}/window_editor.png", editor)
    check(f"{folder}/window_editor_sidebar_end.png", editor)
    preset = [((10, 14, 22), 4, 100000), ((112, 128, 150), 40, 20000), ((224, 128, 74), 40, 300)]
    check(f"{folder}/window_view2d_staged.png", preset)
    check(f"{folder}/window_view2d_running.png", preset[:2])
    # The designer's cards cover part of the panel's own fill now.
    designer = check(f"{folder}/window_layout_designer.png",
                     [((13, 17, 26), 0, 150000), ((19, 25, 37), 0, 60000),
                      ((112, 128, 150), 40, 20000)])
    check_panels("designer", designer, True)
    editor = check(f"{folder}/window_layout_editor.png",
                   [((10, 13, 19), 0, 300000), ((19, 25, 37), 0, 50000), ((251, 191, 36), 60, 40)])
    check_panels("editor", editor, False)
    small = check(f"{folder}/window_layout_min_editor.png",
                  [((195, 212, 235), 40, 100), ((19, 25, 37), 0, 30000)], (1024, 640))
    check_panels("min editor", small, False)
    check(f"{folder}/window_layout_min_windows.png", [((16, 21, 32), 0, 100000)], (1024, 640))
    check_bars(folder)
    check_library(folder)
    staged = Image.open(f"{folder}/window_view2d_staged.png").convert("RGB")
    running = Image.open(f"{folder}/window_view2d_running.png").convert("RGB")
    changed = sum(a != b for a, b in zip(staged.getdata(), running.getdata()))
    assert changed > 1000, f"the running preset changed only {changed} pixels"
    check_toasts(folder)
    check_simulation_tab(folder)
    check_solver_and_instruments(folder)
    check_targets_designer(folder)
    check_projectiles_designer(folder)
    check_instruments(folder)
    check_staging(folder)
    check_welcome_and_dock(folder)
    check_view3d(folder)
    # The transport bar's own MP4 button pressed: its violet frame, and the
    # toast's green box and text above it (skipped with the test when the
    # machine has no ffmpeg).
    if os.path.exists(f"{folder}/window_export_mp4_toast.png"):
        check(f"{folder}/window_export_mp4_toast.png",
              [((167, 139, 250), 40, 800), ((52, 211, 153), 60, 300)])
    check(f"{folder}/window_materials_top.png", [((13, 17, 26), 0, 50000), ((242, 198, 65), 0, 100)])
    check(f"{folder}/window_materials_end.png", [((13, 17, 26), 0, 50000), ((208, 92, 255), 0, 100)])


if __name__ == "__main__":
    main(sys.argv[1])
