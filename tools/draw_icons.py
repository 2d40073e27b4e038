#!/usr/bin/python3
"""Draws the tray and dialling-window icons into resources/.

trffc_a..d: a traffic light showing the link state (a idle, b answer
arriving, c request being sent, d failure). phone_a..c: a handset (a the
dialling window's picture, b line in use, c no modem line).

Each .ico holds 16, 32 and 48 pixel images, each drawn for its own size
(eight times larger, then averaged down) so the small ones stay sharp.

Run: /usr/bin/python3 tools/draw_icons.py   (needs ImageMagick's convert)
"""

import math
import os
import subprocess
import sys
import tempfile

SIZES = (16, 32, 48)
OVERSAMPLE = 8
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "resources")


def render(mvg, size, png):
    """Draws MVG given in final-pixel coordinates into a PNG of `size`."""
    big = size * OVERSAMPLE
    script = f"scale {OVERSAMPLE},{OVERSAMPLE}\n" + mvg
    subprocess.run(
        ["convert", "-size", f"{big}x{big}", "xc:none", "-draw", script,
         "-filter", "Box", "-resize", f"{size}x{size}", f"PNG32:{png}"],
        check=True)


def write_ico(name, draw):
    with tempfile.TemporaryDirectory() as tmp:
        pngs = []
        for size in SIZES:
            png = os.path.join(tmp, f"{size}.png")
            render(draw(size), size, png)
            pngs.append(png)
        subprocess.run(["convert", *pngs, os.path.join(OUT_DIR, name)], check=True)


def circle(cx, cy, r):
    return f"circle {cx:.3f},{cy:.3f} {cx + r:.3f},{cy:.3f}\n"


def arc(cx, cy, r, a0, a1):
    """An arc as a polyline from angle a0 to a1 (degrees, clockwise on
    screen); convert closes stroked arc paths, so they are not used."""
    steps = max(2, int(abs(a1 - a0) / 3))
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append(f"{cx + r * math.cos(a):.3f},{cy + r * math.sin(a):.3f}")
    return "polyline " + " ".join(pts) + "\n"


def roundrect(x0, y0, x1, y1, r):
    return f"roundrectangle {x0:.3f},{y0:.3f} {x1:.3f},{y1:.3f} {r:.3f},{r:.3f}\n"


# --- Traffic light -----------------------------------------------------------

LAMPS = ("red", "amber", "green")  # top to bottom
LIT = {"red": "#ff3b30", "amber": "#ffc107", "green": "#35e04a"}
RIM = {"red": "#b71c1c", "amber": "#c77c00", "green": "#138a2a"}
DARK = {"red": "#5a2222", "amber": "#5a4616", "green": "#1d4523"}


def traffic_light(lit):
    def draw(size):
        s = size / 16.0
        small = size < 32
        mvg = "stroke none\n"
        # Housing: a black rim round a dark body, its right half in shade.
        x0, x1, corner = 3 * s, 13 * s, 2.2 * s
        mvg += "fill #0d0d0d\n" + roundrect(x0, 0, x1, size, corner)
        mvg += "fill #3a3d42\n" + roundrect(x0 + 1, 1, x1 - 1, size - 1, corner - 1)
        if not small:
            mvg += "fill #2c2e32\n" + roundrect(8 * s, 1, x1 - 1, size - 1, corner - 1)
        # On 16 pixels the lamps sit on whole pixels, 4 across, without a
        # socket, so they stay crisp.
        r = 2 * s if small else 2.3 * s
        for i, lamp in enumerate(LAMPS):
            cx, cy = 8 * s, (3 + 5 * i) * s
            if not small:
                mvg += "fill #0d0d0d\n" + circle(cx, cy, r + 0.6 * s)
            if lamp == lit:
                if not small:
                    mvg += f"fill {RIM[lamp]}\n" + circle(cx, cy, r)
                mvg += f"fill {LIT[lamp]}\n" + circle(cx, cy, r if small else r - 0.35 * s)
                if not small:
                    mvg += "fill #ffffffb0\n" + circle(cx - 0.8 * s, cy - 0.8 * s, 0.6 * s)
            else:
                mvg += f"fill {DARK[lamp]}\n" + circle(cx, cy, r)
        return mvg
    return draw


# --- Handset -----------------------------------------------------------------
# Drawn in a 48-unit square: a handle bowed towards the lower left with the
# earpiece at the top left and the mouthpiece at the bottom right.

CX, CY, R = 33.0, 15.0, 21.0  # centre and radius of the handle's bow


def handset(size, body, outline, shine):
    u = 48.0 / size           # units per final pixel
    handle = 7.0 + 0.6 * u    # thicker on small sizes so it still reads
    ex, ey = CX - R, CY       # earpiece end
    mx, my = CX, CY + R       # mouthpiece end
    pad_in, pad_out, pad_len, pad_back = 7.0, 3.5, 7.5, 6.0
    pads = [
        (ex - pad_out, ey - pad_len, ex + pad_in, ey + pad_back),
        (mx - pad_back, my - pad_in, mx + pad_len, my + pad_out),
    ]
    handle_arc = arc(CX, CY, R, 180, 90)
    mvg = f"scale {1 / u:.5f},{1 / u:.5f}\nstroke-linecap round\nstroke-linejoin round\n"
    for colour, grow in ((outline, u), (body, 0.0)):
        mvg += f"stroke {colour}\nfill none\nstroke-width {handle + 2 * grow:.3f}\n" + handle_arc
        mvg += f"stroke none\nfill {colour}\n"
        for x0, y0, x1, y1 in pads:
            mvg += roundrect(x0 - grow, y0 - grow, x1 + grow, y1 + grow, 4.0 + grow)
    if size >= 32 and shine:
        # A light streak along the handle's outer edge.
        mvg += f"stroke {shine}\nfill none\nstroke-width 1.6\n" + arc(CX, CY, R + handle / 2 - 2.2, 160, 115)
    return mvg


def waves(size, colour, outline):
    """Arcs spreading to the upper right, where the handset is open."""
    u = 48.0 / size
    ox, oy = 28.0, 20.0
    mvg = f"scale {1 / u:.5f},{1 / u:.5f}\nstroke-linecap round\nstroke-linejoin round\nfill none\n"
    if size < 32:
        # Two thin arcs in a deeper green without an outline; more would
        # run together.
        mvg += f"stroke #159630\nstroke-width {1.5 * u:.3f}\n"
        return mvg + arc(ox, oy, 8.0, -75, -15) + arc(ox, oy, 15.0, -75, -15)
    width = 3.0 + 0.5 * u
    for colour_now, w in ((outline, width + 2 * u), (colour, width)):
        mvg += f"stroke {colour_now}\nstroke-width {w:.3f}\n"
        for r in (7.0, 12.0, 17.0):
            mvg += arc(ox, oy, r, -75, -15)
    return mvg


def group(mvg):
    return "push graphic-context\n" + mvg + "pop graphic-context\n"


def phone(kind):
    def draw(size):
        if kind == "a":
            return handset(size, "#34495e", "#14202b", "#6c8aa8")
        if kind == "b":
            return (group(handset(size, "#1f9e3a", "#0b4a18", "#7be08f"))
                    + group(waves(size, "#2ecc40", "#0b4a18")))
        return handset(size, "#a4a8ad", "#5f6368", "#d6d9dc")
    return draw


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, lit in (("a", None), ("b", "green"), ("c", "amber"), ("d", "red")):
        write_ico(f"trffc_{name}.ico", traffic_light(lit))
    for name in ("a", "b", "c"):
        write_ico(f"phone_{name}.ico", phone(name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
