#!/usr/bin/env python3
"""Writes the exporter corpus: models of the formats assimp reads, authored here in text, and the
COLLADA documents assimp's exporter writes from them (some through a second format first, as a
model reaches a COLLADA file through a converter).

    tests/data/collada/corpus/make-corpus.py      # rewrites authored/ and every .dae beside it

Needs assimp's command line tool (Debian package assimp-utils). The documents' creation stamps are
fixed, so a rerun writes the same bytes."""

import base64
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
AUTHORED = os.path.join(HERE, "authored")


def fmt(x):
    return ("%.6f" % x).rstrip("0").rstrip(".") if x != 0 else "0"


def write(name, text):
    with open(os.path.join(AUTHORED, name), "w", newline="\n") as out:
        out.write(text)


# Shapes as (positions, faces): faces index positions and keep their winding outwards.
def box(sx, sy, sz, at=(0, 0, 0)):
    p = [(at[0] + x * sx, at[1] + y * sy, at[2] + z * sz)
         for x in (0, 1) for y in (0, 1) for z in (0, 1)]
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    return p, faces


def cylinder(segments, radius, height):
    p = []
    for ring in (0, 1):
        for i in range(segments):
            a = 2 * math.pi * i / segments
            p.append((radius * math.cos(a), ring * height, radius * math.sin(a)))
    faces = []
    for i in range(segments):
        j = (i + 1) % segments
        faces.append((i, segments + i, segments + j, j))
    faces.append(tuple(range(segments)))
    faces.append(tuple(segments + i for i in reversed(range(segments))))
    return p, faces


def torus(rings, sides, big, small):
    p = []
    for i in range(rings):
        a = 2 * math.pi * i / rings
        for j in range(sides):
            b = 2 * math.pi * j / sides
            r = big + small * math.cos(b)
            p.append((r * math.cos(a), small * math.sin(b), r * math.sin(a)))
    faces = []
    for i in range(rings):
        for j in range(sides):
            i2, j2 = (i + 1) % rings, (j + 1) % sides
            faces.append((i * sides + j, i * sides + j2, i2 * sides + j2, i2 * sides + j))
    return p, faces


def sphere(stacks, slices, radius):
    p = [(0, radius, 0)]
    for s in range(1, stacks):
        t = math.pi * s / stacks
        for k in range(slices):
            f = 2 * math.pi * k / slices
            p.append((radius * math.sin(t) * math.cos(f), radius * math.cos(t), radius * math.sin(t) * math.sin(f)))
    p.append((0, -radius, 0))
    bottom = len(p) - 1
    faces = []
    for k in range(slices):
        faces.append((0, 1 + (k + 1) % slices, 1 + k))
    for s in range(stacks - 2):
        for k in range(slices):
            a = 1 + s * slices + k
            b = 1 + s * slices + (k + 1) % slices
            faces.append((a, b, b + slices, a + slices))
    base = 1 + (stacks - 2) * slices
    for k in range(slices):
        faces.append((base + k, base + (k + 1) % slices, bottom))
    return p, faces


def star(points, outer, inner):
    p = []
    for i in range(2 * points):
        r = outer if i % 2 == 0 else inner
        a = math.pi * i / points
        p.append((r * math.cos(a), r * math.sin(a), 0))
    return p, [tuple(range(2 * points))]


def comb(teeth):
    # A flat comb: a spine along x with teeth up, one concave polygon wound counter-clockwise.
    outline = [(0, 0), (teeth * 2, 0), (teeth * 2, 1)]
    for t in reversed(range(teeth)):
        x = t * 2
        outline += [(x + 1.5, 1), (x + 1.5, 3), (x + 0.5, 3), (x + 0.5, 1)]
    outline.append((0, 1))
    return [(x * 0.25, y * 0.25, 0) for x, y in outline], [tuple(range(len(outline)))]


def grid(n, size):
    p = []
    for j in range(n + 1):
        for i in range(n + 1):
            x, z = i * size / n, j * size / n
            p.append((x, 0.25 * math.sin(x * 1.3) * math.cos(z * 0.7), z))
    faces = []
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            faces.append((a, a + n + 1, a + n + 2, a + 1))
    return p, faces


def face_normal(p, f):
    a, b, c = p[f[0]], p[f[1]], p[f[2]]
    u = [b[k] - a[k] for k in range(3)]
    v = [c[k] - a[k] for k in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    length = math.sqrt(sum(x * x for x in n)) or 1
    return tuple(x / length for x in n)


def obj_text(groups, mtllib=None, normals="face", uvs=False):
    """groups: [(name, material, positions, faces)]; positions are shared across a group."""
    lines = ["# authored for the COLLADA corpus"]
    if mtllib:
        lines.append("mtllib " + mtllib)
    vbase = nbase = tbase = 0
    for name, material, p, faces in groups:
        lines += ["v %s %s %s" % tuple(fmt(c) for c in v) for v in p]
        face_normals = [face_normal(p, f) for f in faces]
        if normals == "face":
            lines += ["vn %s %s %s" % tuple(fmt(c) for c in n) for n in face_normals]
        if uvs:
            lines += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"]
        lines.append("g " + name)
        if material:
            lines.append("usemtl " + material)
        for k, f in enumerate(faces):
            corners = []
            for c, v in enumerate(f):
                t = "%d" % (tbase + c % 4 + 1) if uvs else ""
                n = "%d" % (nbase + k + 1) if normals == "face" else ""
                corners.append("%d/%s/%s" % (vbase + v + 1, t, n) if (t or n) else "%d" % (vbase + v + 1))
            lines.append("f " + " ".join(corners))
        vbase += len(p)
        nbase += len(faces) if normals == "face" else 0
        tbase += 4 if uvs else 0
    return "\n".join(lines) + "\n"


def ply_text(p, faces, colours=None):
    head = ["ply", "format ascii 1.0", "comment authored for the COLLADA corpus",
            "element vertex %d" % len(p), "property float x", "property float y", "property float z"]
    if colours:
        head += ["property uchar red", "property uchar green", "property uchar blue"]
    head += ["element face %d" % len(faces), "property list uchar int vertex_indices", "end_header"]
    body = []
    for i, v in enumerate(p):
        line = " ".join(fmt(c) for c in v)
        if colours:
            line += " %d %d %d" % colours(i, v)
        body.append(line)
    body += ["%d %s" % (len(f), " ".join(str(i) for i in f)) for f in faces]
    return "\n".join(head + body) + "\n"


def triangles(p, faces):
    for f in faces:
        for k in range(1, len(f) - 1):
            yield p[f[0]], p[f[k]], p[f[k + 1]]


def stl_text(solids):
    lines = []
    for name, p, faces in solids:
        lines.append("solid " + name)
        for a, b, c in triangles(p, faces):
            n = face_normal([a, b, c], (0, 1, 2))
            lines.append("  facet normal %s %s %s" % tuple(fmt(x) for x in n))
            lines.append("    outer loop")
            for v in (a, b, c):
                lines.append("      vertex %s %s %s" % tuple(fmt(x) for x in v))
            lines += ["    endloop", "  endfacet"]
        lines.append("endsolid " + name)
    return "\n".join(lines) + "\n"


def off_text(p, faces):
    lines = ["OFF", "%d %d 0" % (len(p), len(faces))]
    lines += [" ".join(fmt(c) for c in v) for v in p]
    lines += ["%d %s" % (len(f), " ".join(str(i) for i in f)) for f in faces]
    return "\n".join(lines) + "\n"


def ac_object(name, p, faces, material, location, kids=()):
    lines = ["OBJECT poly", 'name "%s"' % name, "loc %s %s %s" % tuple(fmt(c) for c in location),
             "numvert %d" % len(p)]
    lines += [" ".join(fmt(c) for c in v) for v in p]
    lines.append("numsurf %d" % len(faces))
    for f in faces:
        lines += ["SURF 0x10", "mat %d" % material, "refs %d" % len(f)]
        lines += ["%d 0 0" % i for i in f]
    lines.append("kids %d" % len(kids))
    text = "\n".join(lines) + "\n"
    for kid in kids:
        text += kid
    return text


def ac_text(objects, materials):
    lines = ["AC3Db"]
    for name, rgb in materials:
        lines.append('MATERIAL "%s" rgb %s amb 0.2 0.2 0.2 emis 0 0 0 spec 0.5 0.5 0.5 shi 10 trans 0'
                     % (name, " ".join(fmt(c) for c in rgb)))
    lines += ["OBJECT world", "kids %d" % len(objects)]
    return "\n".join(lines) + "\n" + "".join(objects)


def gltf_text(meshes, nodes, scene_nodes, cameras=()):
    """meshes: [(positions, triangles)]; nodes: glTF node dicts."""
    blob = b""
    views, accessors, gmeshes = [], [], []
    for p, tris in meshes:
        pos = b"".join(struct.pack("<3f", *v) for v in p)
        idx = b"".join(struct.pack("<H", i) for t in tris for i in t)
        idx += b"\0" * (-len(idx) % 4)
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(pos), "target": 34962})
        blob += pos
        views.append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(idx), "target": 34963})
        blob += idx
        lo = [min(v[k] for v in p) for k in range(3)]
        hi = [max(v[k] for v in p) for k in range(3)]
        accessors.append({"bufferView": len(views) - 2, "componentType": 5126, "count": len(p), "type": "VEC3",
                          "min": lo, "max": hi})
        accessors.append({"bufferView": len(views) - 1, "componentType": 5123, "count": 3 * len(tris),
                          "type": "SCALAR"})
        gmeshes.append({"primitives": [{"attributes": {"POSITION": len(accessors) - 2},
                                        "indices": len(accessors) - 1, "material": len(gmeshes) % 2}]})
    document = {
        "asset": {"version": "2.0", "generator": "authored for the COLLADA corpus"},
        "scene": 0,
        "scenes": [{"nodes": scene_nodes}],
        "nodes": nodes,
        "meshes": gmeshes,
        "materials": [{"name": "clay", "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.5, 0.3, 1]}},
                      {"name": "moss", "pbrMetallicRoughness": {"baseColorFactor": [0.3, 0.6, 0.3, 1]}}],
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [{"byteLength": len(blob),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(blob).decode()}],
    }
    if cameras:
        document["cameras"] = list(cameras)
    return json.dumps(document, indent=1) + "\n"


def fan(faces):
    return [(f[0], f[k], f[k + 1]) for f in faces for k in range(1, len(f) - 1)]


def x_text(frames, materials):
    """frames: [(name, matrix16, positions, faces, material indices)]"""
    def real(x):
        return "%.6f" % x

    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    out = ["xof 0303txt 0032", "", "Frame Root {",
           "  FrameTransformMatrix {", "    " + ", ".join(real(m) for m in identity) + ";;", "  }"]
    for name, matrix, p, faces, mats in frames:
        out.append("  Frame %s {" % name)
        out += ["    FrameTransformMatrix {", "      " + ", ".join(real(m) for m in matrix) + ";;", "    }"]
        out.append("    Mesh %s_mesh {" % name)
        out.append("      %d;" % len(p))
        out.append(",\n".join("      %s;%s;%s;" % tuple(real(c) for c in v) for v in p) + ";")
        out.append("      %d;" % len(faces))
        out.append(",\n".join("      %d;%s;" % (len(f), ",".join(str(i) for i in f)) for f in faces) + ";")
        out.append("      MeshMaterialList {")
        out.append("        %d;" % len(materials))
        out.append("        %d;" % len(faces))
        out.append("        " + ",".join(str(m) for m in mats) + ";")
        for rgb in materials:
            out += ["        Material {", "          %s; 1.000000;;" % "; ".join(real(c) for c in rgb),
                    "          10.000000;", "          0.500000; 0.500000; 0.500000;;",
                    "          0.000000; 0.000000; 0.000000;;", "        }"]
        out.append("      }")
        out.append("    }")
        out.append("  }")
    out.append("}")
    return "\n".join(out) + "\n"


def nff_text(view, objects):
    lines = ["v", "from %s %s %s" % view[0], "at %s %s %s" % view[1], "up 0 1 0", "angle %s" % view[2],
             "hither 0.1", "resolution %d %d" % view[3]]
    for colour, p, faces in objects:
        lines.append("f %s 0.5 0.5 10 0 0" % " ".join(fmt(c) for c in colour))
        for f in faces:
            lines.append("p %d" % len(f))
            lines += ["%s %s %s" % tuple(fmt(c) for c in p[i]) for i in f]
    return "\n".join(lines) + "\n"


def shifted(shape, d):
    p, f = shape
    return [(v[0] + d[0], v[1] + d[1], v[2] + d[2]) for v in p], f


def author():
    os.makedirs(AUTHORED, exist_ok=True)
    write("materials.mtl", "newmtl clay\nKd 0.8 0.5 0.3\nKs 0.2 0.2 0.2\nNs 12\n"
                           "newmtl moss\nKd 0.3 0.6 0.3\nnewmtl slate\nKd 0.35 0.4 0.45\nd 0.5\n")
    b = box(1, 1, 1)
    write("box-uv.obj", obj_text([("box", "clay", b[0], b[1])], "materials.mtl", uvs=True))
    write("two-groups.obj", obj_text([("left", "clay") + box(1, 2, 1), ("right", "moss") + shifted(box(1, 1, 1), (2, 0, 0))],
                                     "materials.mtl"))
    write("star.obj", obj_text([("star", "slate") + star(5, 1.0, 0.4)], "materials.mtl"))
    write("comb.obj", obj_text([("comb", None) + comb(5)], normals="none"))
    write("cylinder.obj", obj_text([("cylinder", "clay") + cylinder(16, 0.5, 2)], "materials.mtl"))
    write("torus.obj", obj_text([("torus", "moss") + torus(24, 12, 1.0, 0.3)], "materials.mtl", normals="none"))
    write("terrain.obj", obj_text([("terrain", "moss") + grid(12, 6.0)], "materials.mtl"))
    write("three-materials.obj", obj_text([("a", "clay") + box(1, 1, 1), ("b", "moss") + shifted(cylinder(8, 0.5, 1), (2, 0, 0)),
                                           ("c", "slate") + shifted(star(4, 0.5, 0.25), (4, 0, 0))], "materials.mtl"))
    s = sphere(8, 12, 1.0)
    write("sphere-colours.ply", ply_text(s[0], s[1], lambda i, v: (int(127 + 120 * v[0]), int(127 + 120 * v[1]), 200)))
    write("box.ply", ply_text(*box(2, 1, 0.5)))
    write("pyramid.stl", stl_text([("pyramid", [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1), (0.5, 1, 0.5)],
                                    [(0, 1, 2, 3), (0, 4, 1), (1, 4, 2), (2, 4, 3), (3, 4, 0)])]))
    write("tetrahedra.stl", stl_text([("first", [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)], [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]),
                                      ("second", [(2, 0, 0), (3, 0, 0), (2, 1, 0), (2, 0, 1)], [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)])]))
    t = (1 + math.sqrt(5)) / 2
    ico = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
           (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    ico_faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
                 (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5),
                 (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    write("icosahedron.off", off_text(ico, ico_faces))
    write("octagon-prism.off", off_text(*cylinder(8, 1.0, 0.5)))
    write("view.nff", nff_text(((0, 2, 6), (0, 0, 0), 50, (640, 360)),
                               [((0.8, 0.2, 0.2),) + box(1, 1, 1), ((0.2, 0.2, 0.8),) + shifted(star(6, 1, 0.5), (0, 0, -2))]))
    write("lamp.ac", ac_text([ac_object("base", *cylinder(12, 0.6, 0.2), material=0, location=(0, 0, 0),
                                        kids=[ac_object("pole", *cylinder(6, 0.05, 1.5), material=1, location=(0, 0.2, 0),
                                                        kids=[ac_object("shade", *cylinder(12, 0.4, 0.4), material=0, location=(0, 1.5, 0))])]),
                              ac_object("table", *box(3, 0.1, 2), material=1, location=(-1.5, -0.1, -1))],
                             [("brass", (0.8, 0.6, 0.2)), ("wood", (0.5, 0.3, 0.1))]))
    cube, rod = box(1, 1, 1), cylinder(10, 0.2, 1.5)
    write("rig.gltf", gltf_text(
        [(cube[0], fan(cube[1])), (rod[0], fan(rod[1]))],
        [{"name": "body", "mesh": 0, "children": [1, 2], "translation": [0, 1, 0]},
         {"name": "arm_left", "mesh": 1, "translation": [-0.8, 0.2, 0], "rotation": [0, 0, 0.3826834, 0.9238795]},
         {"name": "arm_right", "mesh": 1, "translation": [0.8, 0.2, 0], "scale": [1, 1.5, 1]},
         {"name": "eye", "camera": 0, "translation": [0, 1.5, 6]}],
        [0, 3],
        [{"type": "perspective", "perspective": {"yfov": 0.8, "znear": 0.1, "zfar": 100, "aspectRatio": 1.5}}]))
    crate, slab = box(1, 1, 1), box(2, 0.25, 1)
    write("frames.x", x_text([("crate", [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], crate[0], crate[1], [0, 0, 1, 1, 0, 0]),
                              ("slab", [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1], slab[0], slab[1], [1, 1, 1, 1, 1, 1])],
                             [(0.6, 0.4, 0.2), (0.5, 0.5, 0.55)]))


# Document name: (input, formats it passes through on the way to COLLADA).
DOCUMENTS = [
    ("box-uv", "box-uv.obj", []),
    ("two-groups", "two-groups.obj", []),
    ("star", "star.obj", []),
    ("comb", "comb.obj", []),
    ("cylinder", "cylinder.obj", []),
    ("torus", "torus.obj", []),
    ("terrain", "terrain.obj", []),
    ("three-materials", "three-materials.obj", []),
    ("sphere-colours", "sphere-colours.ply", []),
    ("box-ply", "box.ply", []),
    ("pyramid", "pyramid.stl", []),
    ("tetrahedra", "tetrahedra.stl", []),
    ("icosahedron", "icosahedron.off", []),
    ("octagon-prism", "octagon-prism.off", []),
    ("view", "view.nff", []),
    ("lamp", "lamp.ac", []),
    ("rig", "rig.gltf", []),
    ("frames", "frames.x", []),
    ("two-groups-via-fbx", "two-groups.obj", ["fbxa"]),
    ("lamp-via-fbx", "lamp.ac", ["fbxa"]),
    ("torus-via-3ds", "torus.obj", ["3ds"]),
    ("rig-via-glb", "rig.gltf", ["glb"]),
    ("frames-via-x", "three-materials.obj", ["x"]),
    ("sphere-via-ply", "sphere-colours.ply", ["ply"]),
]

EXTENSIONS = {"fbxa": "fbx", "3ds": "3ds", "glb": "glb", "x": "x", "ply": "ply"}


def export(source, target, format_id=None):
    command = ["assimp", "export", source, target]
    if format_id:
        command.append("-f" + format_id)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0 or not os.path.exists(target):
        sys.exit("assimp could not export %s to %s:\n%s" % (source, target, result.stdout))


def main():
    author()
    with tempfile.TemporaryDirectory() as scratch:
        for name, source, through in DOCUMENTS:
            current = os.path.join(AUTHORED, source)
            for step, format_id in enumerate(through):
                # The intermediate file sits beside the authored one, so a material library is found.
                middle = os.path.join(scratch, "%s-%d.%s" % (name, step, EXTENSIONS[format_id]))
                export(current, middle, format_id)
                current = middle
            target = os.path.join(HERE, name + ".dae")
            export(current, target, "collada")
            with open(target, encoding="utf-8") as f:
                text = f.read()
            text = re.sub(r"<(created|modified)>[^<]*</\1>", r"<\1>2026-01-01T00:00:00</\1>", text)
            # Names of the scratch folder do not belong in the document.
            text = text.replace(scratch + "/", "")
            with open(target, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
            print("wrote", os.path.relpath(target, HERE))


if __name__ == "__main__":
    main()
