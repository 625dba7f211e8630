#!/usr/bin/env python3
"""Writes a small sample city for kestrane-import's tests and examples.

The model is a few blocks in metres, y up, right-handed: a 400 m x 400 m textured
ground centred on the origin, a street along the z axis at x = 0 with three brick
buildings on each side, and a half see-through glass wall at z = -75 left of the
street, all in view from the origin looking along -z. Three materials: ground, facade
and glass (alpha blended). The buildings and the glass wall sit under nodes with a
translation, so an importer that ignores node transforms puts them at the origin.

  make_city.py OUT_DIR [--format gltf|glb|obj] [--dense N] [--missing-texture]

  --format gltf   city.gltf + city.bin + the PNG textures beside them (the default)
  --format glb    city.glb with the buffer and the PNG images inside it
  --format obj    city.obj + city.mtl + the PNG textures
  --dense N       in place of the blocks, one terrain of N x N vertices, each with its
                  own UV, textured with ground.png: N = 300 passes 65,535 vertices,
                  N = 501 makes 500,000 triangles
  --missing-texture
                  the model still names facade.png but the file is not written

Only the standard library is used, so the tests can run it on a fresh machine.
"""

import argparse
import array
import json
import math
import pathlib
import struct
import sys
import zlib

# glTF enums.
FLOAT = 5126
UNSIGNED_SHORT = 5123
UNSIGNED_INT = 5125
ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963
TRIANGLES = 4
LINEAR = 9729
LINEAR_MIPMAP_LINEAR = 9987
REPEAT = 10497

GROUND_SIZE = 400.0
GROUND_TILE = 40.0  # metres of ground per repeat of ground.png
FACADE_TILE = 5.0  # metres of wall per repeat of facade.png: one window bay
GLASS_Z = -75.0


# --- PNG -----------------------------------------------------------------------------


def png_bytes(width, height, channels, pixel):
    """An 8-bit RGB (channels 3) or RGBA (channels 4) PNG; pixel(x, y) gives a tuple."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    colour_type = {3: 2, 4: 6}[channels]
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", ihdr)
        + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
        + chunk(b"IEND", b"")
    )


def noise(x, y, seed):
    """Repeatable per-texel jitter in [0, 1), the same on every run and machine."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def ground_pixel(x, y):
    # The texture repeats every GROUND_TILE metres and x = 0 falls on a tile edge, so
    # the dashed centre line sits on the first and last columns and joins up.
    if (x < 2 or x > 125) and y < 64:
        return (235, 235, 225)
    if y < 1:  # a dark joint across the street every tile
        return (55, 55, 58)
    g = int(92 + 40 * noise(x, y, 1))
    return (g, g, g + 4)


def facade_pixel(x, y):
    # One window bay: brick all round a dark glazed window with a light sill.
    if 16 <= x < 48 and 14 <= y < 44:
        if x in (31, 32) or y == 28:
            return (70, 60, 55)  # window bars
        s = int(20 * noise(x, y, 2))
        return (40 + s, 52 + s, 70 + s)
    if 14 <= x < 50 and 44 <= y < 47:
        return (200, 195, 180)
    row = y // 4
    offset = 4 if row % 2 else 0
    if y % 4 == 3 or (x + offset) % 8 == 7:
        return (170, 160, 150)  # mortar
    s = int(30 * noise((x + offset) // 8, row, 3))  # one shade per brick
    return (140 + s, 62 + s // 2, 44 + s // 3)


def glass_pixel(x, y):
    # Alpha 255 on the frame so the wall's outline stays solid; pane at about half.
    if x < 4 or x > 59 or y < 4 or y > 59:
        return (60, 75, 90, 255)
    return (170, 210, 240, 128)


TEXTURES = {
    "ground.png": lambda: png_bytes(128, 128, 3, ground_pixel),
    "facade.png": lambda: png_bytes(64, 64, 3, facade_pixel),
    "glass.png": lambda: png_bytes(64, 64, 4, glass_pixel),
}

MATERIALS = [
    {"name": "ground", "image": "ground.png", "blend": False},
    {"name": "facade", "image": "facade.png", "blend": False},
    {"name": "glass", "image": "glass.png", "blend": True},
]
GROUND, FACADE, GLASS = 0, 1, 2


# --- Geometry ------------------------------------------------------------------------


class Primitive:
    """Triangles of one material; flat lists of floats, glTF UVs (origin top-left)."""

    def __init__(self, material):
        self.material = material
        self.positions = []
        self.normals = []
        self.uvs = []
        self.indices = []

    def vertex_count(self):
        return len(self.positions) // 3

    def quad(self, corners, normal, uvs):
        """corners counter-clockwise as seen from the side normal points to."""
        base = self.vertex_count()
        for p, uv in zip(corners, uvs):
            self.positions.extend(p)
            self.normals.extend(normal)
            self.uvs.extend(uv)
        self.indices.extend((base, base + 1, base + 2, base, base + 2, base + 3))


class Node:
    def __init__(self, name, primitives, translation=None):
        self.name = name
        self.primitives = primitives
        self.translation = translation


def ground_quad(prim, x0, x1, z0, z1, y, uv_origin):
    """A face-up rectangle; UVs repeat every GROUND_TILE metres from uv_origin."""
    ox, oz = uv_origin
    corners = [(x0, y, z0), (x0, y, z1), (x1, y, z1), (x1, y, z0)]
    uvs = [((x - ox) / GROUND_TILE, (z - oz) / GROUND_TILE) for x, _, z in corners]
    prim.quad(corners, (0.0, 1.0, 0.0), uvs)


def building(name, centre_x, centre_z, width_x, depth_z, height):
    """A box standing on y = 0 in its own frame; the node moves it into place."""
    walls = Primitive(FACADE)
    hx, hz = width_x / 2, depth_z / 2
    # (outward normal, bottom-left corner seen from outside, right direction, width)
    sides = [
        ((0.0, 0.0, 1.0), (-hx, 0.0, hz), (1.0, 0.0, 0.0), width_x),
        ((1.0, 0.0, 0.0), (hx, 0.0, hz), (0.0, 0.0, -1.0), depth_z),
        ((0.0, 0.0, -1.0), (hx, 0.0, -hz), (-1.0, 0.0, 0.0), width_x),
        ((-1.0, 0.0, 0.0), (-hx, 0.0, -hz), (0.0, 0.0, 1.0), depth_z),
    ]
    for normal, (bx, by, bz), (rx, ry, rz), width in sides:
        ex, ez = bx + rx * width, bz + rz * width
        corners = [(bx, 0.0, bz), (ex, 0.0, ez), (ex, height, ez), (bx, height, bz)]
        u, v = width / FACADE_TILE, height / FACADE_TILE
        # Image top at the top of the wall, whole bays from the ground up.
        walls.quad(corners, normal, [(0.0, v), (u, v), (u, 0.0), (0.0, 0.0)])
    roof = Primitive(GROUND)
    # Centred on a ground tile, clear of the street line at the tile's edge.
    ground_quad(roof, -hx, hx, -hz, hz, height, (-GROUND_TILE / 2, -GROUND_TILE / 2))
    return Node(name, [walls, roof], (centre_x, 0.0, centre_z))


def blocks_model():
    ground = Primitive(GROUND)
    half = GROUND_SIZE / 2
    ground_quad(ground, -half, half, -half, half, 0.0, (-half, -half))
    nodes = [Node("ground", [ground])]

    heights = {-1: (30.0, 50.0, 40.0), 1: (45.0, 60.0, 25.0)}
    for side, name in ((-1, "left"), (1, "right")):
        for k, z in enumerate((-40.0, -110.0, -180.0)):
            nodes.append(
                building(f"{name}_{k + 1}", side * 35.0, z, 20.0, 40.0, heights[side][k])
            )

    # Glass wall facing the origin in the gap between left_1 and left_2.
    glass = Primitive(GLASS)
    glass.quad(
        [(-10.0, 0.0, 0.0), (10.0, 0.0, 0.0), (10.0, 15.0, 0.0), (-10.0, 15.0, 0.0)],
        (0.0, 0.0, 1.0),
        [(0.0, 1.0), (1.0, 1.0), (1.0, 0.0), (0.0, 0.0)],
    )
    nodes.append(Node("glass_wall", [glass], (-20.0, 0.0, GLASS_Z)))
    return nodes


def dense_model(n):
    """An n x n vertex terrain over the ground square, gentle hills, one UV per vertex."""
    step = GROUND_SIZE / (n - 1)
    half = GROUND_SIZE / 2
    xs = [-half + i * step for i in range(n)]
    zs = [-half + j * step for j in range(n)]
    sx = [math.sin(x / 17) for x in xs]
    cx = [math.cos(x / 17) for x in xs]
    sz = [math.sin(z / 23) for z in zs]
    cz = [math.cos(z / 23) for z in zs]
    ts = [i / (n - 1) for i in range(n)]
    r = range(n)

    prim = Primitive(GROUND)
    prim.positions = [c for j in r for i in r for c in (xs[i], 3 * sx[i] * cz[j], zs[j])]
    normals = []
    for j in r:
        for i in r:
            # y = 3 sin(x/17) cos(z/23): the normal is (-dy/dx, 1, -dy/dz), normalised.
            nx = -3 / 17 * cx[i] * cz[j]
            nz = 3 / 23 * sx[i] * sz[j]
            k = 1 / math.sqrt(nx * nx + 1 + nz * nz)
            normals += (nx * k, k, nz * k)
    prim.normals = normals
    prim.uvs = [c for j in r for i in r for c in (ts[i], ts[j])]
    # Cell (i, j): a b on row j, c d on row j + 1; both triangles face +y.
    prim.indices = [
        v
        for j in range(n - 1)
        for a in range(j * n, j * n + n - 1)
        for v in (a, a + n, a + n + 1, a, a + n + 1, a + 1)
    ]
    return [Node("terrain", [prim])]


# --- glTF / GLB ----------------------------------------------------------------------


def le_bytes(typecode, values):
    a = array.array(typecode, values)
    if sys.byteorder != "little":
        a.byteswap()
    return a


class BufferBuilder:
    def __init__(self):
        self.data = bytearray()
        self.views = []

    def add(self, blob, target=None):
        self.data.extend(b"\0" * (-len(self.data) % 4))
        view = {"buffer": 0, "byteOffset": len(self.data), "byteLength": len(blob)}
        if target is not None:
            view["target"] = target
        self.data.extend(blob)
        self.views.append(view)
        return len(self.views) - 1


def gltf_document(nodes, buffers, image_source):
    """The glTF JSON; image_source(name) gives each image's uri or bufferView."""
    accessors = []

    def accessor(typecode, values, kind, target, component, extra=None):
        a = le_bytes(typecode, values)
        width = {"VEC2": 2, "VEC3": 3, "SCALAR": 1}[kind]
        acc = {
            "bufferView": buffers.add(a.tobytes(), target),
            "componentType": component,
            "count": len(a) // width,
            "type": kind,
        }
        if extra:
            acc.update(extra(a))
        accessors.append(acc)
        return len(accessors) - 1

    def bounds(a):
        # From the stored float32 values, so the bounds match the data exactly.
        return {
            "min": [min(a[k::3]) for k in range(3)],
            "max": [max(a[k::3]) for k in range(3)],
        }

    meshes, gltf_nodes = [], []
    for node in nodes:
        prims = []
        for p in node.primitives:
            wide = p.vertex_count() > 65535
            attributes = {
                "POSITION": accessor("f", p.positions, "VEC3", ARRAY_BUFFER, FLOAT, bounds),
                "NORMAL": accessor("f", p.normals, "VEC3", ARRAY_BUFFER, FLOAT),
                "TEXCOORD_0": accessor("f", p.uvs, "VEC2", ARRAY_BUFFER, FLOAT),
            }
            indices = accessor(
                "I" if wide else "H",
                p.indices,
                "SCALAR",
                ELEMENT_ARRAY_BUFFER,
                UNSIGNED_INT if wide else UNSIGNED_SHORT,
            )
            prims.append(
                {
                    "attributes": attributes,
                    "indices": indices,
                    "material": p.material,
                    "mode": TRIANGLES,
                }
            )
        meshes.append({"name": node.name, "primitives": prims})
        entry = {"name": node.name, "mesh": len(meshes) - 1}
        if node.translation is not None:
            entry["translation"] = list(node.translation)
        gltf_nodes.append(entry)

    # A root node over the rest, so the importer walks a hierarchy.
    gltf_nodes.append({"name": "city", "children": list(range(len(nodes)))})

    used = sorted({p.material for n in nodes for p in n.primitives})
    remap = {m: k for k, m in enumerate(used)}
    for mesh in meshes:
        for prim in mesh["primitives"]:
            prim["material"] = remap[prim["material"]]
    materials, images, textures = [], [], []
    for m in used:
        spec = MATERIALS[m]
        images.append(dict(image_source(spec["image"]), name=spec["image"]))
        textures.append({"sampler": 0, "source": len(images) - 1})
        material = {
            "name": spec["name"],
            "pbrMetallicRoughness": {
                "baseColorTexture": {"index": len(textures) - 1},
                "baseColorFactor": [1.0, 1.0, 1.0, 1.0],
                "metallicFactor": 0.0,
                "roughnessFactor": 1.0,
            },
        }
        if spec["blend"]:
            material["alphaMode"] = "BLEND"
        materials.append(material)

    return {
        "asset": {"version": "2.0", "generator": "kestrane make_city.py"},
        "scene": 0,
        "scenes": [{"name": "city", "nodes": [len(gltf_nodes) - 1]}],
        "nodes": gltf_nodes,
        "meshes": meshes,
        "materials": materials,
        "textures": textures,
        "images": images,
        "samplers": [
            {
                "magFilter": LINEAR,
                "minFilter": LINEAR_MIPMAP_LINEAR,
                "wrapS": REPEAT,
                "wrapT": REPEAT,
            }
        ],
        "accessors": accessors,
        "bufferViews": buffers.views,
    }


def write_gltf(out, nodes, pngs):
    buffers = BufferBuilder()
    doc = gltf_document(nodes, buffers, lambda name: {"uri": name})
    doc["buffers"] = [{"uri": "city.bin", "byteLength": len(buffers.data)}]
    (out / "city.bin").write_bytes(buffers.data)
    (out / "city.gltf").write_text(json.dumps(doc, indent=1) + "\n")
    return ["city.gltf", "city.bin"]


def write_glb(out, nodes, pngs):
    buffers = BufferBuilder()

    def embed(name):
        if name not in pngs:  # a texture left out on purpose stays an outside file
            return {"uri": name}
        return {"bufferView": buffers.add(pngs[name]), "mimeType": "image/png"}

    doc = gltf_document(nodes, buffers, embed)
    buffers.data.extend(b"\0" * (-len(buffers.data) % 4))
    doc["buffers"] = [{"byteLength": len(buffers.data)}]
    text = json.dumps(doc, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    length = 12 + 8 + len(text) + 8 + len(buffers.data)
    glb = bytearray(struct.pack("<4sII", b"glTF", 2, length))
    glb += struct.pack("<I4s", len(text), b"JSON") + text
    glb += struct.pack("<I4s", len(buffers.data), b"BIN\0") + buffers.data
    (out / "city.glb").write_bytes(glb)
    return ["city.glb"]


# --- OBJ / MTL -----------------------------------------------------------------------


def write_obj(out, nodes, pngs):
    used = sorted({p.material for n in nodes for p in n.primitives})
    mtl = ["# kestrane sample city"]
    for m in used:
        spec = MATERIALS[m]
        mtl += [
            "",
            f"newmtl {spec['name']}",
            "Ka 0 0 0",
            "Kd 1 1 1",
            "Ks 0 0 0",
            "illum 1",
            "d 0.5" if spec["blend"] else "d 1",
            f"map_Kd {spec['image']}",
        ]
        if spec["blend"]:
            mtl.append(f"map_d {spec['image']}")
    (out / "city.mtl").write_text("\n".join(mtl) + "\n")

    # OBJ has no node transforms: translations are applied here. Each vertex keeps its
    # own vt and vn, so one index serves all three. vt's origin is bottom-left.
    lines = ["# kestrane sample city", "mtllib city.mtl"]
    base = 1
    for node in nodes:
        tx, ty, tz = node.translation or (0.0, 0.0, 0.0)
        lines.append(f"o {node.name}")
        for p in node.primitives:
            pos, nrm, uv = p.positions, p.normals, p.uvs
            count = p.vertex_count()
            lines += [
                f"v {pos[3 * k] + tx:.4f} {pos[3 * k + 1] + ty:.4f} {pos[3 * k + 2] + tz:.4f}"
                for k in range(count)
            ]
            lines += [f"vt {uv[2 * k]:.6f} {1 - uv[2 * k + 1]:.6f}" for k in range(count)]
            lines += [
                f"vn {nrm[3 * k]:.6f} {nrm[3 * k + 1]:.6f} {nrm[3 * k + 2]:.6f}"
                for k in range(count)
            ]
            lines.append(f"usemtl {MATERIALS[p.material]['name']}")
            idx = [i + base for i in p.indices]
            lines += [
                f"f {a}/{a}/{a} {b}/{b}/{b} {c}/{c}/{c}"
                for a, b, c in zip(idx[0::3], idx[1::3], idx[2::3])
            ]
            base += count
    (out / "city.obj").write_text("\n".join(lines) + "\n")
    return ["city.obj", "city.mtl"]


WRITERS = {"gltf": write_gltf, "glb": write_glb, "obj": write_obj}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("out_dir", type=pathlib.Path)
    parser.add_argument("--format", choices=sorted(WRITERS), default="gltf")
    parser.add_argument("--dense", type=int, metavar="N")
    parser.add_argument("--missing-texture", action="store_true")
    args = parser.parse_args(argv)
    if args.dense is not None and args.dense < 2:
        parser.error("--dense needs N >= 2")
    if args.dense is not None and args.missing_texture:
        parser.error("--missing-texture leaves out facade.png, which --dense does not use")

    nodes = dense_model(args.dense) if args.dense is not None else blocks_model()
    names = {MATERIALS[p.material]["image"] for n in nodes for p in n.primitives}
    if args.missing_texture:
        names.discard("facade.png")
    pngs = {name: TEXTURES[name]() for name in sorted(names)}

    args.out_dir.mkdir(parents=True, exist_ok=True)
    written = WRITERS[args.format](args.out_dir, nodes, pngs)
    if args.format != "glb":
        for name, data in pngs.items():
            (args.out_dir / name).write_bytes(data)
            written.append(name)
    for name in written:
        print(args.out_dir / name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
