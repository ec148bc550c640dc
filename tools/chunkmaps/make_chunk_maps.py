#!/usr/bin/env python3
"""Writes the demo world's chunk maps, data/content/levels/chunks/*.tmx, as Tiled 1.8.2 writes them.

Every chunk is 28 rows high with the split floor two rows thick at row 13 on both edges, so the
chunks join in any order: the upper world (the down side) lies above the floor, the mirrored lower
world (the up side) below it. The floor steps up and down, sinks into pits, and opens in gates that
let the players through; platforms of split and tiktak cells float on both sides. The tile layers
"split" and "regions" hold the cells the level-chunk compiler reads (tileset "splitkinds"); object
layers hold the edge markers ("Trigger Areas"), the special objects and the game objects, tiles of the
tilesets objects, cast, machines, levelmen, secretmen, "deco palms" and "deco straight bushes", whose
models the decoration set files of content/decorationsets name. Tile objects carry no width
and height: their y is their bottom edge, as the editor writes it.

The committed maps are what ships; run this (no arguments) after changing a chunk here, and commit
its output. With --check it writes nothing and fails when a committed map differs from what it would
write (a test runs it so).
"""

import os
import sys

HEIGHT = 28
EDGE_ROW = 13
TILE = 32

# (name, firstgid, tile width, tile height, tile count, columns)
TILESETS = [
    ("objects", 1, 32, 32, 64, 8),
    ("cast", 101, 64, 64, 32, 4),
    ("machines", 201, 64, 64, 20, 4),
    ("levelmen", 301, 64, 64, 8, 4),
    ("secretmen", 401, 64, 64, 4, 4),
    ("deco palms", 501, 64, 128, 4, 4),
    ("deco straight bushes", 521, 64, 64, 4, 4),
    ("splitkinds", 601, 32, 32, 8, 8),
]
SPLITKINDS = 601
SPLIT, TIKTAK, WARP_GATE, PIM_GATE, LOX_GATE = 1, 3, 4, 5, 6
DOWN_SIDE, UP_SIDE = 7, 8
PALMS = 501
BUSHES = 521
# Tiles of the game-object tilesets, by the constants' default numbers.
DIAMOND, POWERUP, CAMERA, COLOR_SHIFT, START, MUSIC, LEAK = 1, 2, 9, 10, 17, 25, 33
PIM_START, LOX_START = 18, 19
FIN, BOUNCER, CRAWLER, BIG_BOUNCER, CROW, TOTEM, WUZ = 101, 109, 110, 111, 114, 117, 125
MACHINE_PART, VALVE = 201, 217
LEVEL_MAN = 301
SECRET_MAN = 401


# A player's box is 4.8 cells wide: a gate of eight takes him whole with room to spare, so he drops in
# while running across it.
GATE_WIDTH = 8


def floor_rows(width, profile):
    """The floor's top row per column from (first column, row) steps."""
    rows = []
    for x in range(width):
        rows.append([row for start, row in profile if start <= x][-1])
    return rows


class Chunk:
    def __init__(self, name, width, profile):
        self.name = name
        self.width = width
        self.kinds = [[0] * width for _ in range(HEIGHT)]
        self.sides = [[0] * width for _ in range(HEIGHT)]
        self.groups = []
        top = floor_rows(width, profile)
        assert top[0] == EDGE_ROW and top[-1] == EDGE_ROW, name
        self.top = top
        for x in range(width):
            # The floor reaches down to a lower neighbour's top row, so at a step the two floors share a
            # row and no opening, not even a corner, joins the two worlds.
            bottom = max([top[x] + 1] + [top[n] for n in (x - 1, x + 1) if 0 <= n < width])
            for y in range(HEIGHT):
                if y < top[x]:
                    self.sides[y][x] = DOWN_SIDE
                elif y > bottom:
                    self.sides[y][x] = UP_SIDE
                else:
                    self.kinds[y][x] = SPLIT

    def cells(self, left, top, right, bottom, kind, side=0):
        for y in range(top, bottom):
            for x in range(left, right):
                self.kinds[y][x] = kind
                self.sides[y][x] = side

    def gate(self, left, width, kind):
        """A gate through the floor's two top rows, where the floor is flat. Its upper row belongs to the
        upper world and its lower row to the lower one, so the sides meet on the gate's middle line: a
        player who passes that line is in the far world, under its gravity."""
        row = self.top[left]
        assert all(self.top[x] == row for x in range(left, left + width)), (self.name, left)
        self.cells(left, row, left + width, row + 1, kind, DOWN_SIDE)
        self.cells(left, row + 1, left + width, row + 2, kind, UP_SIDE)

    def platform(self, left, right, row, kind=SPLIT):
        self.cells(left, row, right, row + 1, kind)

    def cave(self, left, top, right, bottom, side):
        """A walled room of one side: a region of its own."""
        self.cells(left, top, right, bottom, SPLIT)
        self.cells(left + 1, top + 1, right - 1, bottom - 1, 0, side)

    def group(self, name, objects):
        self.groups.append((name, objects))

    def layer_text(self, layer_id, name, grid):
        rows = [",".join(str(SPLITKINDS + v - 1 if v else 0) for v in row) for row in grid]
        return (' <layer id="%d" name="%s" width="%d" height="%d">\n  <data encoding="csv">\n%s\n</data>\n'
                ' </layer>\n' % (layer_id, name, self.width, HEIGHT, ",\n".join(rows)))

    def text(self):
        layers = 2 + len(self.groups)
        objects = sum(len(o) for _, o in self.groups)
        out = ['<?xml version="1.0" encoding="UTF-8"?>\n',
               '<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" '
               'width="%d" height="%d" tilewidth="%d" tileheight="%d" infinite="0" nextlayerid="%d" '
               'nextobjectid="%d">\n' % (self.width, HEIGHT, TILE, TILE, layers + 1, objects + 1)]
        for name, first, tw, th, count, columns in TILESETS:
            image = name.replace(" ", "_")
            out.append(' <tileset firstgid="%d" name="%s" tilewidth="%d" tileheight="%d" tilecount="%d" '
                       'columns="%d">\n  <image source="../../textures/%s.png" width="%d" height="%d"/>\n'
                       ' </tileset>\n' % (first, name, tw, th, count, columns, image, tw * columns,
                                          th * ((count + columns - 1) // columns)))
        out.append(self.layer_text(1, "split", self.kinds))
        out.append(self.layer_text(2, "regions", self.sides))
        object_id = 1
        for layer_id, (name, group) in enumerate(self.groups, start=3):
            out.append(' <objectgroup id="%d" name="%s">\n' % (layer_id, name))
            for o in group:
                out.append(object_text(object_id, o))
                object_id += 1
            out.append(' </objectgroup>\n')
        out.append('</map>\n')
        return "".join(out)


def area(name, kind, x, y, w, h, **properties):
    """A special object: a rectangle in cells, with its name, type and properties."""
    return dict(name=name, type=kind, x=x * TILE, y=y * TILE, w=w * TILE, h=h * TILE, properties=properties)


def tile(gid, x, bottom, **properties):
    """A tile object standing with its bottom edge on row bottom, with its properties."""
    return dict(gid=gid, x=x * TILE, y=bottom * TILE, properties=properties)


def bush(x, bottom, index=0):
    """A bush of the set "deco straight bushes", grown to stand about as tall as a player."""
    return tile(BUSHES + index, x, bottom, scale="2.5")


def object_text(object_id, o):
    if "gid" in o:
        head = '  <object id="%d" gid="%d" x="%d" y="%d"' % (object_id, o["gid"], o["x"], o["y"])
    else:
        head = '  <object id="%d"' % object_id
        if o["name"]:
            head += ' name="%s"' % o["name"]
        if o["type"]:
            head += ' type="%s"' % o["type"]
        head += ' x="%d" y="%d" width="%d" height="%d"' % (o["x"], o["y"], o["w"], o["h"])
    if not o["properties"]:
        return head + '/>\n'
    lines = [head + '>\n', '   <properties>\n']
    for key in sorted(o["properties"]):
        lines.append('    <property name="%s" value="%s"/>\n' % (key, o["properties"][key]))
    lines.append('   </properties>\n  </object>\n')
    return "".join(lines)


def edges(chunk):
    """The edge markers: the floor's top row on the left and the right edge."""
    return [area("left", "", 0, chunk.top[0], 1, 1), area("right", "", chunk.width - 1, chunk.top[-1], 1, 1)]


def limbo():
    c = Chunk("w0_limbo", 48, [(0, 13), (20, 12), (28, 13)])
    c.platform(6, 11, 9)
    c.platform(36, 41, 17)
    # The way between the worlds to the other side's level men: wide enough to take a whole player.
    c.gate(38, 9, WARP_GATE)
    c.group("Trigger Areas", edges(c) + [area("limbo", "trigger", 14, 6, 4, 6)])
    c.group("Areas", [area("camera", "camera", 0, 0, 48, 28, regionName="limbo", regionTime="6")])
    # Each level man's bubble is a window onto palms of his level, drawn only inside it: they keep their
    # place (no parallax) so they stay around him.
    shown = dict(depth="2", parallaxspeed="0")
    c.group("Decorations", [tile(PALMS, 2, 13), tile(PALMS + 1, 24, 12), tile(PALMS + 2, 44, 13),
                            tile(PALMS + 2, 5, 13, limbo="11", scale="5", **shown),
                            tile(PALMS + 3, 11, 12, limbo="11", scale="3", **shown),
                            tile(PALMS + 1, 13, 13, limbo="12", scale="5", **shown),
                            tile(PALMS, 19, 12, limbo="12", scale="4", **shown),
                            bush(30, 13, 2)])
    c.group("Objects", [
        # Pim starts past the low platform he cannot pass under, between the level men.
        tile(PIM_START, 13, 13),
        # The camera stands halfway between this height and the players' middle, so it is set far above
        # the floor: a level man's two boards stacked over a player on his head stay clear of the screen's
        # top edge as they bob, and Lox stays whole under the floor. Drawn 1.4 times as wide as the levels,
        # the characters stay about 70 pixels tall at 1280 x 720. Right of the secret man, so the view
        # there is the hub's own and not yet the next level's.
        tile(CAMERA, 40, -16, zoom="0.7"),
        tile(MUSIC, 30, 13, cue="w1l1", **{"1": "1", "2": "0.5"}),
        tile(LEVEL_MAN, 10, 13, limbo="11", script="levelman"),
        # The level men stand further apart than twice the range at which a board shows, so a player
        # never sees both their boards at once.
        tile(LEVEL_MAN + 1, 16, 13, limbo="12", script="levelman"),
        tile(SECRET_MAN, 32, 13, level="s1"),
        # Lox plays the lower world: he starts under Pim's floor.
        tile(LOX_START, 13, 16),
    ])
    return c


def playground():
    c = Chunk("w0_playground", 40, [(0, 13)])
    c.gate(16, GATE_WIDTH, WARP_GATE)
    c.group("Trigger Areas", edges(c))
    c.group("Areas", [area("waiting room", "camera", 0, 0, 40, 28, regionName="playground")])
    c.group("Objects", [tile(START, 4, 13), tile(DIAMOND, 10, 13), tile(DIAMOND, 12, 13),
                        # The waiting room is seen whole, with the welcome message above it.
                        tile(CAMERA, 20, 9, zoom="0.3333")])
    return c


def world_1_1_a():
    c = Chunk("w1_1_a", 96, [(0, 13), (14, 11), (24, 13), (34, 17), (40, 13), (56, 10), (66, 13)])
    c.platform(8, 13, 8)
    c.platform(30, 38, 20)
    # High enough over Pim's gate that he walks under it onto the gate.
    c.platform(42, 48, 5, TIKTAK)
    c.platform(60, 65, 18, TIKTAK)
    c.gate(15, GATE_WIDTH, WARP_GATE)
    c.gate(41, GATE_WIDTH, PIM_GATE)
    c.gate(74, GATE_WIDTH, LOX_GATE)
    c.group("Trigger Areas", edges(c) + [area("gate1", "trigger", 72, 9, 12, 4)])
    c.group("Areas", [
        area("quake", "script", 36, 2, 6, 11, script="shake", cameraPower="0.6"),
        area("pollen", "particle", 56, 0, 20, 10, density="0.05", speedMin="-3", speedMax="-1"),
        area("spray", "particle", 30, 18, 10, 10, gravityEffect="1"),
        area("Holder for decoration", "", 84, 9, 2, 4, filename="palm_big"),
    ])
    c.group("Decorations", [tile(PALMS, 3, 13), tile(PALMS + 3, 27, 13), tile(PALMS + 1, 88, 13),
                            bush(12, 13), bush(31, 13, 2), bush(52, 13, 1),
                            bush(63, 10, 3), bush(93, 13)])
    c.group("Objects", [
        # Pim plays the upper world and Lox the lower one: they start on the floor and under it, past
        # the low platform Pim cannot pass under, with room to walk right.
        tile(PIM_START, 26, 13),
        tile(LOX_START, 26, 16),
        tile(CAMERA, 6, 13, zoom="1.25", followTop="false"),
        tile(COLOR_SHIFT, 60, 10, theme="w1_dusk"),
        tile(MUSIC, 30, 13, collectMusic="3,5", **{"1": "1", "3": "0.5"}),
        # The diamonds lie on the road to the right: on the floor past the start, down in the pit and
        # up on the rise beyond Pim's gate, each where a player walking right runs into it.
        tile(DIAMOND, 32, 13),
        tile(DIAMOND, 37, 17),
        tile(DIAMOND, 60, 10),
        tile(POWERUP, 45, 5, theme="color-base"),
        # The map reader turns collision off unless it is written, the spawner's record on: written out,
        # so the bubble rises past the tiktak platform beside it and carries the players across.
        tile(LEAK, 52, 13, interval="4", collision="false"),
        # The enemies keep off the gates, which would kill them, and out of each other's way: the
        # bouncer behind the start, the crawler past Lox's gate at the chunk's far end.
        tile(BOUNCER, 2, 13, script="bouncer"),
        tile(CRAWLER, 90, 13, script="walker"),
        tile(CROW, 58, 6, script="crow"),
        tile(FIN, 68, 13, love="pim", hate="enemies"),
        tile(FIN, 70, 13, love="pim", hate="enemies"),
    ])
    return c


def world_1_1_b():
    c = Chunk("w1_1_b", 80, [(0, 13), (12, 15), (20, 13), (46, 11), (58, 13)])
    # The cave roofs the road, its underside seven rows above the floor, room for a standing player
    # (about six rows tall): its dark falls while the camera is under the roof, at whatever height.
    c.cells(24, 4, 34, 6, SPLIT)
    c.cave(62, 17, 70, 24, UP_SIDE)
    c.platform(48, 54, 7)
    c.gate(37, GATE_WIDTH, WARP_GATE)
    c.gate(70, GATE_WIDTH, PIM_GATE)
    c.group("Trigger Areas", edges(c) + [area("gate1", "trigger", 36, 9, 10, 4)])
    c.group("Areas", [
        area("wuz", "script", 64, 0, 12, 13, script="wuzEnd"),
        area("cave", "script", 24, 0, 10, 28, script="enableCave"),
        # Daylight on either side of the cave, the chunk's whole height: the camera that leaves the
        # cave to the left or to the right, at whatever height, lifts its dark.
        area("daylight", "script", 12, 0, 12, 28, script="disableCave"),
        area("daylight", "script", 34, 0, 12, 28, script="disableCave"),
        area("valves", "", 6, 8, 4, 5),
    ])
    c.group("Decorations", [tile(PALMS + 2, 2, 13), bush(21, 13, 2), bush(47, 11, 3),
                            tile(PALMS + 3, 60, 13), bush(78, 13)])
    c.group("Objects", [
        # The machine stands on the warp gate and shuts it until both valves are held.
        tile(MACHINE_PART, 37, 13, depth="1", tag="1", trigger="gate1"),
        tile(MACHINE_PART + 4, 39, 13, depth="1", tag="1", trigger="gate1"),
        tile(MACHINE_PART + 5, 41, 13, depth="1", tag="1", trigger="gate1"),
        tile(MACHINE_PART + 1, 43, 13, depth="1", tag="1", trigger="gate1", smokeEffectEnabled="true",
             smokeEmitterOffsetY="-1"),
        tile(MACHINE_PART + 2, 35, 13, depth="2"),
        tile(VALVE, 6, 13, tag="1", trigger="gate1"),
        tile(VALVE, 8, 13, tag="1", trigger="gate1"),
        # The big bouncer keeps to the pit before the valves' machine.
        tile(BIG_BOUNCER, 15, 15, script="bouncer"),
        tile(SECRET_MAN, 50, 7, level="s1"),
        tile(WUZ, 66, 13),
        tile(TOTEM, 52, 11),
        tile(LEVEL_MAN + 2, 55, 11, scoreman="true", script="levelman"),
    ])
    return c


def world_1_2_a():
    # The floor lies flat under the party, so both dancers stand on it.
    c = Chunk("w1_2_a", 72, [(0, 13), (44, 14), (56, 13)])
    c.cave(20, 18, 30, 25, DOWN_SIDE)
    c.platform(34, 40, 9, TIKTAK)
    c.gate(22, GATE_WIDTH, LOX_GATE)
    c.gate(60, GATE_WIDTH, WARP_GATE)
    c.group("Trigger Areas", edges(c))
    c.group("Areas", [
        # The end sequence parties in the first region and then tours the others, left to right. The
        # dancers' offsets from the party's centre place the middles of their boxes, so the centre lies
        # five rows above the floor's top (row 13) and their feet come down on it in the upper world,
        # right of the totem and its level man and left of Lox's gate.
        area("camera", "camera", 4, 0, 24, 16, regionName="partyzone", regionTime="20"),
        area("camera", "camera", 28, 0, 20, 28, regionName="zone2", regionTime="8"),
        area("camera", "camera", 48, 0, 24, 28, regionName="zone3", regionTime="8"),
    ])
    c.group("Decorations", [tile(PALMS + 1, 1, 13), bush(33, 13, 1), tile(PALMS, 35, 13),
                            bush(40, 13, 2), tile(PALMS + 3, 42, 13), bush(69, 13)])
    c.group("Objects", [
        # Pim starts just above the final boss's one valve and Lox under the floor beneath it: landing
        # on the valve, Pim blows the machine up and the end sequence begins.
        tile(PIM_START, 52, 11),
        tile(LOX_START, 52, 17),
        # The play camera keeps to the floor, as in the first level.
        tile(CAMERA, 2, 13, zoom="1.25", followTop="false"),
        tile(TOTEM, 4, 13),
        # The little one of the family keeps the totem scores.
        tile(LEVEL_MAN + 2, 8, 13, scoreman="true", script="levelman"),
        tile(MACHINE_PART + 4, 46, 14, depth="1", tag="2", trigger="boss"),
        tile(MACHINE_PART + 5, 48, 14, depth="1", tag="2", trigger="boss"),
        tile(VALVE, 52, 14, tag="2", trigger="boss", finalboss="true"),
        # The boss bounces in Lox's world past the cave, clear of the party at the totem, with room to
        # be jumped over; beating it, like blowing up the machine, ends the level.
        tile(BOUNCER, 38, 17, script="bouncer", finalBoss="true", size="0.8"),
    ])
    return c


def secret_1_a():
    c = Chunk("s1_a", 48, [(0, 13), (16, 15), (22, 13), (28, 11), (34, 13)])
    # Lox's low platform lies beyond Pim's gate, out of the way of a player falling through it.
    c.platform(16, 22, 20)
    c.platform(29, 33, 7, TIKTAK)
    c.gate(6, GATE_WIDTH, PIM_GATE)
    c.gate(36, GATE_WIDTH, LOX_GATE)
    c.group("Trigger Areas", edges(c))
    c.group("Areas", [area("camera", "camera", 0, 0, 48, 28, regionName="secret", regionTime="10")])
    c.group("Decorations", [bush(3, 13, 1), tile(PALMS + 1, 25, 13), bush(40, 13, 2)])
    c.group("Objects", [
        tile(PIM_START, 2, 13),
        tile(CAMERA, 2, 13, zoom="1.25", followTop="false"),
        tile(DIAMOND, 24, 13),
        tile(DIAMOND, 26, 13),
        tile(POWERUP, 30, 7, theme="color-base"),
        tile(SECRET_MAN + 1, 45, 13, level="back"),
        # Lox plays the lower world: he starts under Pim's floor.
        tile(LOX_START, 2, 16),
    ])
    return c


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] and not check:
        sys.exit("usage: make_chunk_maps.py [--check]")
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "..", "..", "data", "content", "levels", "chunks")
    os.makedirs(folder, exist_ok=True)
    differing = []
    for make in (limbo, playground, world_1_1_a, world_1_1_b, world_1_2_a, secret_1_a):
        chunk = make()
        path = os.path.join(folder, chunk.name + ".tmx")
        text = chunk.text().encode("utf-8")
        if check:
            with open(path, "rb") as f:
                if f.read() != text:
                    differing.append(chunk.name)
        else:
            with open(path, "wb") as f:
                f.write(text)
    if differing:
        sys.exit("not what make_chunk_maps.py writes: " + ", ".join(differing))


if __name__ == "__main__":
    main()
