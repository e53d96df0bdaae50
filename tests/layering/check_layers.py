#!/usr/bin/env python3
"""Checks that the source folders import downwards only, by reading every
#include under src/:

- the core (common, sim, scene, render, record, gpu) includes nothing of the
  application, the GUI folders or the shell, and no GUI, window or OpenGL
  header;
- the solver (sim) knows neither scenes, renderers, recordings nor engines;
- the application core (app) includes no GUI toolkit, windowing or OpenGL
  header, nothing under view/, panels/ or shell/, and of editor/ only the
  editors' state and plain functions: an editor header counts as drawing
  when it or its source file includes a GUI header or a GUI folder, or when
  it includes another drawing header.

With --self-test it first runs the checks on a small tree with one breach
of each kind and fails unless every breach is found."""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
CORE = ("common", "sim", "scene", "render", "record", "gpu")
GUI_FOLDERS = ("view/", "panels/", "shell/")
UPPER = ("app/", "editor/") + GUI_FOLDERS
SIM_MUST_NOT = ("scene/", "render/", "gpu/", "record/")


def gui_header(name):
    """A header of the GUI toolkit, the windowing library or OpenGL."""
    low = name.lower()
    return (low.startswith(("imgui", "backends/", "sdl", "gl/", "gles", "glad", "epoxy/"))
            or low in ("gl.h", "glx.h", "egl/egl.h"))


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [(kind, name) for kind, name in INCLUDE.findall(f.read())]


def sources(src, folder):
    root = os.path.join(src, folder)
    for dirpath, _, files in os.walk(root):
        for f in sorted(files):
            if f.endswith((".cpp", ".hpp", ".inc", ".h")):
                yield os.path.join(dirpath, f)


def drawing_editor_headers(src):
    """Editor headers that draw, or lead to something that does."""
    editor = os.path.join(src, "editor")
    if not os.path.isdir(editor):
        return set()
    heads = {}
    for f in os.listdir(editor):
        if f.endswith(".hpp"):
            stem = f[:-4]
            inc = includes(os.path.join(editor, f))
            cpp = os.path.join(editor, stem + ".cpp")
            if os.path.exists(cpp):
                inc += includes(cpp)
            heads["editor/" + f] = inc
    drawing = {h for h, inc in heads.items()
               if any(gui_header(n) or n.startswith(GUI_FOLDERS) for _, n in inc)}
    grew = True
    while grew:
        grew = False
        for h, inc in heads.items():
            if h not in drawing and any(n in drawing for _, n in inc):
                drawing.add(h)
                grew = True
    return drawing


def breaches(src):
    out = []
    for folder in CORE:
        for path in sources(src, folder):
            for kind, name in includes(path):
                rel = os.path.relpath(path, src)
                if gui_header(name):
                    out.append(f"{rel}: the core includes the GUI header <{name}>")
                elif kind == '"' and name.startswith(UPPER):
                    out.append(f'{rel}: the core includes "{name}" from a layer above it')
                elif folder == "sim" and kind == '"' and name.startswith(SIM_MUST_NOT):
                    out.append(f'{rel}: the solver includes "{name}"')
    drawing = drawing_editor_headers(src)
    for path in sources(src, "app"):
        rel = os.path.relpath(path, src)
        for kind, name in includes(path):
            if gui_header(name):
                out.append(f"{rel}: the application core includes the GUI header <{name}>")
            elif kind == '"' and name.startswith(GUI_FOLDERS):
                out.append(f'{rel}: the application core includes "{name}" from the GUI')
            elif kind == '"' and name in drawing:
                out.append(f'{rel}: the application core includes "{name}", which draws')
    return out


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def self_test():
    with tempfile.TemporaryDirectory() as root:
        write(root, "sim/a.cpp", '#include "render/pixel.hpp"\n#include "common/x.hpp"\n')
        write(root, "record/b.cpp", '#include "app/app_types.hpp"\n')
        write(root, "render/c.hpp", "#include <imgui.h>\n")
        write(root, "app/d.cpp", '#include <SDL.h>\n#include "sim/world2d.hpp"\n')
        write(root, "app/e.cpp", '  #  include "view/ui_theme.hpp"\n')
        write(root, "app/f.hpp", '#include "editor/canvas.hpp"\n#include "editor/state.hpp"\n')
        write(root, "app/g.cpp", '#include "editor/sidebar.hpp"\n')
        write(root, "editor/state.hpp", "#pragma once\n")
        write(root, "editor/canvas.hpp", "#pragma once\n")
        write(root, "editor/canvas.cpp", '#include "view/fonts.hpp"\n')
        write(root, "editor/sidebar.hpp", '#include "editor/canvas.hpp"\n')
        found = breaches(root)
        want = ['sim/a.cpp: the solver includes "render/pixel.hpp"',
                'record/b.cpp: the core includes "app/app_types.hpp"',
                "render/c.hpp: the core includes the GUI header <imgui.h>",
                "app/d.cpp: the application core includes the GUI header <SDL.h>",
                'app/e.cpp: the application core includes "view/ui_theme.hpp"',
                'app/f.hpp: the application core includes "editor/canvas.hpp"',
                'app/g.cpp: the application core includes "editor/sidebar.hpp"']
        for w in want:
            assert any(b.startswith(w) for b in found), f"self-test: not found: {w}\n{found}"
        assert len(found) == len(want), f"self-test: unexpected breaches: {found}"
    print("self-test: every planted breach was found")


def main(argv):
    args = [a for a in argv if a != "--self-test"]
    if len(args) != 1:
        print("usage: check_layers.py [--self-test] SRC_DIR", file=sys.stderr)
        return 2
    if "--self-test" in argv:
        self_test()
    found = breaches(args[0])
    for b in found:
        print(b)
    if found:
        print(f"{len(found)} include(s) point the wrong way", file=sys.stderr)
        return 1
    print("every include points downwards")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
