#!/usr/bin/env python3
"""Writes the texture recipes of the chunk maps' tilesets, assets/textures/tileset_*.xml.

Tiled shows a chunk map's tiles from the images its tilesets name ("../../textures/<set>.png" beside
the maps); the texture tool makes those images from these recipes into the staged root, so a designer
opens a staged map in Tiled and sees every tile. Each tile the game reads is a soft rounded badge in
its family's colour (Pim coral, Lox teal, Wuz lilac, shade indigo and the dusk hues of assets/LOOK.md)
lettered with what it is; the tile numbers no constant uses stay a faint empty slot. Run this (no
arguments) after changing a tileset and commit its output; --check fails when a committed recipe
differs from what it would write.
"""

import os
import sys

CORAL, TEAL, LILAC, INDIGO = "f2826b", "3fb8ad", "b99ae0", "4b3f8f"
PEACH, ROSE, SLATE, GOLD, LEAF = "f6b48f", "e58fa8", "6f7fa6", "e8c468", "7cbf74"
FACE = "DejaVuSans-Bold.ttf"

# (image name, tile width, tile height, columns, rows, {tile number: (label, colour)})
TILESETS = [
    ("objects", 32, 32, 8, 8, {
        1: ("GEM", LILAC), 2: ("TRNK", GOLD), 9: ("CAM", SLATE), 10: ("HUE", ROSE),
        17: ("P+L", PEACH), 18: ("PIM", CORAL), 19: ("LOX", TEAL), 20: ("SAVE", PEACH),
        25: ("MUS", LILAC), 33: ("LEAK", INDIGO)}),
    ("cast", 64, 64, 4, 8, {
        1: ("FIN", LEAF), 9: ("BOUNCE", ROSE), 10: ("CRAWL", ROSE), 11: ("BIG B", ROSE),
        12: ("BIG C", ROSE), 13: ("HUGE C", ROSE), 14: ("CROW", SLATE), 17: ("TOTEM", GOLD),
        25: ("WUZ", LILAC)}),
    ("machines", 64, 64, 4, 5, dict(
        [(n, ("PART %d" % n, INDIGO)) for n in range(1, 17)] + [(17, ("VALVE", SLATE))])),
    ("levelmen", 64, 64, 4, 2, dict((n, ("MAN %d" % n, PEACH)) for n in range(1, 9))),
    ("secretmen", 64, 64, 4, 1, dict((n, ("SECRET %d" % n, LILAC)) for n in range(1, 5))),
    ("splitkinds", 32, 32, 8, 1, {
        1: ("SPLIT", INDIGO), 3: ("TIK", SLATE), 4: ("WARP", LILAC), 5: ("PIM", CORAL),
        6: ("LOX", TEAL), 7: ("DOWN", PEACH), 8: ("UP", TEAL)}),
]
PALMS = ["palm_small", "palm_bent", "palm_big", "palm_twin"]
BUSHES = ["bush_round", "bush_tall", "bush_row", "bush_tuft"]


def badge(x, y, w, h, label, colour):
    """A rounded badge filling the tile with a light rim and its label across the middle."""
    pad = max(2, w // 16)
    stroke = min(w, h) - 2 * pad
    half = stroke // 2
    cx1, cx2 = x + pad + half, x + w - pad - half
    cy1, cy2 = y + pad + half, y + h - pad - half
    out = []
    for cy in sorted({cy1, cy2}):
        out.append('    <line x1="%d" y1="%d" x2="%d" y2="%d" width="%d" color="%sff"/>'
                   % (cx1, cy, cx2, cy, stroke, colour))
    out.append('    <disc x="%d" y="%d" radius="%d" color="ffffff40"/>'
               % (x + pad + stroke // 3, y + pad + stroke // 3, max(2, stroke // 6)))
    size = 8 if w <= 32 else 12
    if len(label) > 4:
        size = 7 if w <= 32 else 10
    baseline = y + h // 2 + size * 2 // 5
    out.append('    <text x="%d" y="%d" size="%d" face="%s" color="ffffffff" align="center">%s</text>'
               % (x + w // 2, baseline, size, FACE, label))
    return out


def slot(x, y, w, h):
    """The faint outline of a tile number no object uses."""
    pad = max(3, w // 10)
    return ['    <line x1="%d" y1="%d" x2="%d" y2="%d" width="1" color="4b3f8f30"/>' % (a, b, c, d)
            for a, b, c, d in ((x + pad, y + pad, x + w - pad, y + pad), (x + pad, y + h - pad, x + w - pad, y + h - pad),
                               (x + pad, y + pad, x + pad, y + h - pad), (x + w - pad, y + pad, x + w - pad, y + h - pad))]


def palm(x, y, w, h, index, name):
    """A palm of the set "deco palms": a bent trunk and a crown of leaf discs, lettered with its model."""
    base_x, top_y = x + w // 2, y + h // 3
    lean = (-6, 8, 0, 4)[index]
    out = ['    <line x1="%d" y1="%d" x2="%d" y2="%d" width="%d" color="a7784fff"/>'
           % (base_x, y + h - 20, base_x + lean, top_y, 6 + 2 * (index == 2))]
    if index == 3:
        out.append('    <line x1="%d" y1="%d" x2="%d" y2="%d" width="5" color="a7784fff"/>'
                   % (base_x + 6, y + h - 20, base_x + 16, top_y + 10))
    for dx, dy, r in ((-14, 0, 11), (14, 2, 11), (0, -10, 12), (-6, 8, 9), (8, 9, 9)):
        out.append('    <disc x="%d" y="%d" radius="%d" color="%sff"/>' % (base_x + lean + dx, top_y + dy, r, LEAF))
    out.append('    <text x="%d" y="%d" size="9" face="%s" color="4b3f8fff" align="center">%s</text>'
               % (x + w // 2, y + h - 6, FACE, name))
    return out


def bush(x, y, w, h, index, name):
    """A bush of the set "deco straight bushes": leaf discs on the ground, lettered with its model."""
    base_x, ground = x + w // 2, y + h - 20
    blobs = (((0, -14, 14), (-12, -8, 9), (12, -8, 9)),
             ((0, -30, 10), (0, -16, 11), (-7, -8, 7), (7, -8, 7)),
             ((-18, -8, 8), (-6, -10, 10), (8, -10, 9), (20, -7, 7)),
             ((-7, -16, 4), (0, -22, 4), (7, -16, 4), (0, -6, 8)))[index]
    out = []
    for dx, dy, r in blobs:
        out.append('    <disc x="%d" y="%d" radius="%d" color="%sff"/>' % (base_x + dx, ground + dy, r, LEAF))
    out.append('    <text x="%d" y="%d" size="9" face="%s" color="4b3f8fff" align="center">%s</text>'
               % (x + w // 2, y + h - 6, FACE, name))
    return out


def recipe(name, tile_w, tile_h, columns, rows, tiles):
    lines = ['<!-- The tiles of the chunk maps\' tileset "%s" as Tiled shows them: %d by %d tiles of %d x %d'
             % (name, columns, rows, tile_w, tile_h),
             '     pixels, each tile the game reads lettered with what it becomes. Written by',
             '     tools/chunkmaps/make_tileset_recipes.py. -->',
             '<texture name="%s" width="%d" height="%d">' % (name, columns * tile_w, rows * tile_h),
             '    <fill color="00000000"/>']
    for number in range(1, columns * rows + 1):
        x, y = (number - 1) % columns * tile_w, (number - 1) // columns * tile_h
        if number in tiles:
            lines += badge(x, y, tile_w, tile_h, *tiles[number])
        else:
            lines += slot(x, y, tile_w, tile_h)
    lines.append('</texture>')
    return "\n".join(lines) + "\n"


def palms_recipe():
    lines = ['<!-- The tiles of the chunk maps\' tileset "deco palms" as Tiled shows them: the four palms of',
             '     the decoration set, 64 x 128 pixels each. Written by tools/chunkmaps/make_tileset_recipes.py. -->',
             '<texture name="deco_palms" width="256" height="128">',
             '    <fill color="00000000"/>']
    for index, name in enumerate(PALMS):
        lines += palm(index * 64, 0, 64, 128, index, name)
    lines.append('</texture>')
    return "\n".join(lines) + "\n"


def bushes_recipe():
    lines = ['<!-- The tiles of the chunk maps\' tileset "deco straight bushes" as Tiled shows them: the four',
             '     bushes of the decoration set, 64 x 64 pixels each. Written by',
             '     tools/chunkmaps/make_tileset_recipes.py. -->',
             '<texture name="deco_straight_bushes" width="256" height="64">',
             '    <fill color="00000000"/>']
    for index, name in enumerate(BUSHES):
        lines += bush(index * 64, 0, 64, 64, index, name)
    lines.append('</texture>')
    return "\n".join(lines) + "\n"


def main():
    check = sys.argv[1:] == ["--check"]
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "textures")
    outputs = [("tileset_%s.xml" % t[0], recipe(*t)) for t in TILESETS]
    outputs.append(("tileset_deco_palms.xml", palms_recipe()))
    outputs.append(("tileset_deco_straight_bushes.xml", bushes_recipe()))
    differs = []
    for file_name, text in outputs:
        path = os.path.join(folder, file_name)
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        differs.append(file_name)
            except OSError:
                differs.append(file_name)
        else:
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    if differs:
        print("make_tileset_recipes: differs: " + ", ".join(differs), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
