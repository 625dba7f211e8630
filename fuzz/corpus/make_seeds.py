#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/.

Deterministic: running it again rewrites the same bytes, so the committed seeds can be
checked against it. Each seed is under a kilobyte, one per way in: every image layout
the decoder routes (our bitmap reader for BMP, stb_image for the rest) and the formats it
refuses, the .X mesh in text, binary and both compressed layouts, and rider-state
messages as the North station sends them in the C and comma-decimal formats, with the
edge cases the parser has to refuse. The bitmaps also seed bmp_fuzz, which drives the
bitmap reader alone. The x_mesh_fuzz corpus also links the test fixtures
(tests/fixtures/x, the earlier fuzz findings among them).

Needs only Python's standard library and libstb (the JPEG writer), which the build uses.
"""

import ctypes
import ctypes.util
import os
import struct
import tempfile
import zlib
from pathlib import Path

CORPUS = Path(__file__).resolve().parent

# A 5 x 3 picture (odd width, so every row format needs padding): colours as (r, g, b, a).
PICTURE = [
    [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255), (0, 0, 0, 255)],
    [(255, 255, 0, 128), (0, 255, 255, 128), (255, 0, 255, 128), (128, 128, 128, 0), (64, 32, 16, 255)],
    [(10, 20, 30, 255), (200, 100, 50, 255), (0, 0, 0, 0), (255, 128, 0, 255), (1, 2, 3, 4)],
]
WIDTH, HEIGHT = 5, 3
PALETTE = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (128, 128, 128), (255, 255, 0), (0, 255, 255)]
# Palette indices of the same size as the picture.
INDICES = [[1, 2, 3, 4, 0], [6, 7, 5, 0, 1], [2, 2, 4, 4, 3]]


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def sle32(v):
    return struct.pack("<i", v)


# --- BMP ---------------------------------------------------------------------------------

def pack_bits(bits, values):
    """Values of up to 8 bits, the first in the high bits, the last byte filled with 0."""
    acc, count, data = 0, 0, bytearray()
    for value in values:
        acc = (acc << bits) | value
        count += bits
        if count == 8:
            data.append(acc)
            acc, count = 0, 0
    if count:
        data.append(acc << (8 - count))
    return bytes(data)


def bmp_rows(bits, rows):
    """Rows of palette indices (up to 8 bits) or pixel bytes (more), each padded to 4 bytes."""
    out = b""
    for row in rows:
        data = pack_bits(bits, row) if bits <= 8 else b"".join(row)
        out += data + b"\0" * (-len(data) % 4)
    return out


def bmp_file(info, palette, pixels, header_size):
    offset = 14 + header_size + len(palette)
    return b"BM" + le32(offset + len(pixels)) + le32(0) + le32(offset) + info + palette + pixels


def bmp_info(width, height, bits, compression, image_size, colours=0, header_size=40, masks=b""):
    info = le32(header_size) + sle32(width) + sle32(height) + le16(1) + le16(bits) + le32(compression)
    info += le32(image_size) + le32(2835) + le32(2835) + le32(colours) + le32(0)
    info += masks
    return info + b"\0" * (header_size - len(info))


def bmp_palette(entries, quad=True):
    return b"".join(bytes((b, g, r, 0) if quad else (b, g, r)) for (r, g, b) in entries)


def bmp_indexed(bits, indices, palette):
    rows = bmp_rows(bits, list(reversed(indices)))
    pal = bmp_palette(palette)
    return bmp_file(bmp_info(len(indices[0]), len(indices), bits, 0, len(rows), len(palette)), pal, rows, 40)


def bmp_truecolour(bits, topdown=False):
    def pixel(r, g, b, a):
        return bytes((b, g, r)) if bits == 24 else bytes((b, g, r, a))

    rows = [[pixel(*p) for p in row] for row in PICTURE]
    data = bmp_rows(bits, rows if topdown else list(reversed(rows)))
    height = -HEIGHT if topdown else HEIGHT
    return bmp_file(bmp_info(WIDTH, height, bits, 0, len(data)), b"", data, 40)


def bmp_16(bitfields):
    if bitfields:  # 5-6-5 through BI_BITFIELDS masks after the header
        value = lambda r, g, b: (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
        masks = le32(0xF800) + le32(0x07E0) + le32(0x001F)
    else:  # 5-5-5, the default for 16 bits
        value = lambda r, g, b: (r >> 3) << 10 | (g >> 3) << 5 | b >> 3
        masks = b""
    rows = [[le16(value(r, g, b)) for (r, g, b, _) in row] for row in reversed(PICTURE)]
    data = bmp_rows(16, rows)
    info = bmp_info(WIDTH, HEIGHT, 16, 3 if bitfields else 0, len(data))
    return bmp_file(info + masks, b"", data, 40 + len(masks))


def bmp_v5_alpha():
    """32 bits with an alpha mask in a BITMAPV5HEADER."""
    rows = [[bytes((b, g, r, a)) for (r, g, b, a) in row] for row in reversed(PICTURE)]
    data = bmp_rows(32, rows)
    masks = le32(0x00FF0000) + le32(0x0000FF00) + le32(0x000000FF) + le32(0xFF000000) + b"BGRs"
    return bmp_file(bmp_info(WIDTH, HEIGHT, 32, 3, len(data), header_size=124, masks=masks), b"", data, 124)


def bmp_core(bits, short_palette=False):
    """OS/2 BITMAPCOREHEADER: 16-bit sizes, three-byte palette entries."""
    if bits == 24:
        rows = [[bytes((b, g, r)) for (r, g, b, _) in row] for row in reversed(PICTURE)]
        pal = b""
    else:  # all 2^bits entries (the header cannot say fewer), or fewer before the pixels
        rows = [[i % (1 << bits) for i in row] for row in reversed(INDICES)]
        pal = bmp_palette(PALETTE if short_palette else (PALETTE * 32)[: 1 << bits], quad=False)
    data = bmp_rows(bits, rows)
    info = le32(12) + le16(WIDTH) + le16(HEIGHT) + le16(1) + le16(bits)
    return bmp_file(info, pal, data, 12)


def bmp_masked(bits, header_size, compression, masks, pack):
    """16 or 32 bits through masks: in the header when it has room, else after it."""
    rows = [[pack(*p) for p in row] for row in reversed(PICTURE)]
    data = bmp_rows(bits, rows)
    in_header = 4 if header_size >= 56 else 3 if header_size >= 52 else 0
    inside = b"".join(le32(m) for m in masks[:in_header])
    after = b"".join(le32(m) for m in masks[in_header:])
    info = bmp_info(WIDTH, HEIGHT, bits, compression, len(data), header_size=header_size, masks=inside)
    return bmp_file(info + after, b"", data, header_size + len(after))


def bmp_rle8():
    # Bottom row first: an encoded run, absolute mode (odd count, padded), end of line;
    # a run, a delta up a row (pixels left unset), a run, end of bitmap.
    data = bytes((2, 1, 0, 3, 2, 3, 4, 0, 0, 0))  # run of 2 x index 1; absolute 2,3,4 + pad; EOL
    data += bytes((4, 5, 0, 2, 0, 1))  # run of 4 x index 5; delta: right 0, up 1
    data += bytes((1, 6, 0, 1))  # run of 1 x index 6; end of bitmap
    pal = bmp_palette(PALETTE)
    return bmp_file(bmp_info(WIDTH, HEIGHT, 8, 1, len(data), len(PALETTE)), pal, data, 40)


def bmp_rle4():
    data = bytes((5, 0x12, 0, 0))  # run of 5 alternating 1,2; EOL
    data += bytes((0, 5, 0x34, 0x56, 0x70, 0, 0, 0))  # absolute 3,4,5,6,7 (+ pad to a word); EOL
    data += bytes((0, 2, 2, 0))  # delta: right 2 on the top row
    data += bytes((3, 0x44, 0, 1))  # run of 3 x index 4; end of bitmap
    pal = bmp_palette(PALETTE)
    return bmp_file(bmp_info(WIDTH, HEIGHT, 4, 2, len(data), len(PALETTE)), pal, data, 40)


def bmp_truncated():
    whole = bmp_truecolour(24)
    return whole[: len(whole) - 7]


def bmp_core_huge():
    """29 bytes whose core header claims 16384 x 16384 pixels of 24 bits."""
    return bmp_file(le32(12) + le16(16384) + le16(16384) + le16(1) + le16(24), b"", bytes(3), 12)


def bmp_rle_huge():
    """A short run-length stream under a header claiming 16384 x 16384."""
    data = bytes((255, 1, 0, 2, 255, 255, 0, 1))
    return bmp_file(bmp_info(16384, 16384, 8, 1, len(data), 2), bmp_palette(PALETTE[:2]), data, 40)


def bmp_huge(width, height, bits):
    """A header claiming a size past the limit: refused before anything is allocated."""
    info = bmp_info(width, height, bits, 0, 0)
    return bmp_file(info, b"", bytes(48), 40)


# --- PNG ---------------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(colour_type, depth, rows, interlace=0, extra=b""):
    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, depth, colour_type, 0, 0, interlace)
    raw = b"".join(bytes((f,)) + data for f, data in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def png_filter(kind, data, previous, bpp):
    """Filters one row with PNG filter `kind` (0-4)."""
    out = bytearray()
    for i, x in enumerate(data):
        a = data[i - bpp] if i >= bpp else 0
        b = previous[i] if previous else 0
        c = previous[i - bpp] if previous and i >= bpp else 0
        if kind == 0:
            pred = 0
        elif kind == 1:
            pred = a
        elif kind == 2:
            pred = b
        elif kind == 3:
            pred = (a + b) // 2
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
        out.append((x - pred) & 0xFF)
    return bytes(out)


def png_truecolour(alpha, filters):
    bpp = 4 if alpha else 3
    rows, previous = [], None
    for y, row in enumerate(PICTURE):
        data = b"".join(bytes(p[:bpp]) for p in row)
        kind = filters[y % len(filters)]
        rows.append((kind, png_filter(kind, data, previous, bpp)))
        previous = data
    return png_file(6 if alpha else 2, 8, rows)


def png_grey(alpha):
    rows = [(0, b"".join(bytes((p[0], p[3]) if alpha else (p[0],)) for p in row)) for row in PICTURE]
    return png_file(4 if alpha else 0, 8, rows)


def png_grey1():
    rows = [(0, pack_bits(1, [1 if p[1] > 127 else 0 for p in row])) for row in PICTURE]
    return png_file(0, 1, rows)


def png_palette4():
    rows = [(0, pack_bits(4, row)) for row in INDICES]
    plte = png_chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    trns = png_chunk(b"tRNS", bytes((0, 255, 128)))
    return png_file(3, 4, rows, extra=plte + trns)


def png_16bit():
    rows = [(0, b"".join(struct.pack(">HHH", r * 257, g * 257, b * 257) for (r, g, b, _) in row)) for row in PICTURE]
    return png_file(2, 16, rows)


def png_interlaced():
    """Adam7: seven passes, each a sub-image of its own rows."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, HEIGHT, dy):
            pixels = [PICTURE[y][x] for x in range(x0, WIDTH, dx)]
            if pixels:
                raw += b"\0" + b"".join(bytes(p[:3]) for p in pixels)
    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 1)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


# --- TGA ---------------------------------------------------------------------------------

def tga_header(image_type, bits, descriptor=0, colour_map=(0, 0, 0)):
    first, length, entry_bits = colour_map
    return (bytes((0, 1 if length else 0, image_type)) + le16(first) + le16(length) + bytes((entry_bits,))
            + le16(0) + le16(0) + le16(WIDTH) + le16(HEIGHT) + bytes((bits, descriptor)))


def tga_pixel(p, bits):
    r, g, b, a = p
    if bits == 32:
        return bytes((b, g, r, a))
    if bits == 24:
        return bytes((b, g, r))
    if bits == 16:
        return le16((1 if a > 127 else 0) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
    return bytes((r,))  # 8-bit grey


def tga_raw(bits, topdown=False, image_type=2):
    rows = PICTURE if topdown else list(reversed(PICTURE))
    descriptor = (0x20 if topdown else 0) | (8 if bits == 32 else 1 if bits == 16 else 0)
    data = b"".join(tga_pixel(p, bits) for row in rows for p in row)
    return tga_header(image_type, bits, descriptor) + data


def tga_rle(bits, image_type):
    """Run and raw packets, one packet crossing a row's end."""
    pixels = [p for row in reversed(PICTURE) for p in row]
    data = bytes((0x80 | 2,)) + tga_pixel(pixels[0], bits)  # run of 3 of the first colour
    data += bytes((12 - 1,)) + b"".join(tga_pixel(p, bits) for p in pixels[3:15])  # 12 raw
    return tga_header(image_type, bits) + data


def tga_colour_mapped():
    colour_map = b"".join(bytes((b, g, r)) for (r, g, b) in PALETTE)
    data = b"".join(bytes((i,)) for row in reversed(INDICES) for i in row)
    return tga_header(1, 8, 0, (0, len(PALETTE), 24)) + colour_map + data


# --- Other formats stb_image reads --------------------------------------------------------

def pnm(kind, maximum=255):
    """Formats the decoder refuses (stb would read them)."""
    samples = [v for row in PICTURE for p in row for v in (p[:3] if kind == "P6" else p[:1])]
    data = bytes(samples) if maximum < 256 else b"".join(struct.pack(">H", v * 257) for v in samples)
    return f"{kind}\n# seed\n{WIDTH} {HEIGHT}\n{maximum}\n".encode() + data


def gif():
    """GIF89a with a global colour table and a transparent index, LZW codes of 4 bits."""
    table = b"".join(bytes(c) for c in PALETTE)
    head = b"GIF89a" + le16(WIDTH) + le16(HEIGHT) + bytes((0xF2, 0, 0)) + table
    control = bytes((0x21, 0xF9, 4, 1, 0, 0, 0, 0))  # transparent index 0
    image = bytes((0x2C,)) + le16(0) + le16(0) + le16(WIDTH) + le16(HEIGHT) + bytes((0,))
    # Minimum code size 3: clear = 8, end = 9, codes of 4 bits. A clear code after every
    # two pixels keeps the code width at 4 bits (no table growth).
    codes = [8]
    for i, index in enumerate(i for row in INDICES for i in row):
        codes.append(index)
        if i % 2 == 1:
            codes.append(8)
    codes.append(9)
    acc, count, data = 0, 0, bytearray()
    for code in codes:
        acc |= code << count
        count += 4
        while count >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            count -= 8
    if count:
        data.append(acc)
    return head + control + image + bytes((3, len(data))) + bytes(data) + b"\0;"


def hdr():
    """Radiance RGBE, flat (no run-length: rows narrower than 8)."""
    data = b"".join(bytes((r, g, b, 128)) for row in PICTURE for (r, g, b, _) in row)
    return b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + f"-Y {HEIGHT} +X {WIDTH}\n".encode() + data


def jpegs():
    """Baseline JPEGs from stb's writer: 4:2:0 below quality 90, 4:4:4 at 90 and above."""
    library = ctypes.util.find_library("stb")
    if library is None:
        raise SystemExit("make_seeds: libstb (libstb-dev) is needed for the JPEG seeds")
    stb = ctypes.CDLL(library)
    stb.stbi_write_jpg.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                   ctypes.c_int]
    side = 8
    rgb = bytes(v for y in range(side) for x in range(side) for v in (x * 32, y * 32, 255 - x * 16))
    grey = bytes((x + y) * 16 for y in range(side) for x in range(side))
    out = {}
    with tempfile.TemporaryDirectory() as work:
        for name, pixels, comp, quality in [("jpeg_420.jpg", rgb, 3, 50), ("jpeg_444.jpg", rgb, 3, 95),
                                            ("jpeg_grey.jpg", grey, 1, 80)]:
            path = os.path.join(work, name)
            buffer = ctypes.create_string_buffer(pixels)
            if not stb.stbi_write_jpg(path.encode(), side, side, comp, buffer, quality):
                raise SystemExit(f"make_seeds: stb could not write {name}")
            out[name] = Path(path).read_bytes()
    return out


def images():
    seeds = {
        "bmp1.bmp": bmp_indexed(1, [[1 if i % 2 else 0 for i in range(9)] for _ in range(3)], PALETTE[:2]),
        "bmp4.bmp": bmp_indexed(4, INDICES, PALETTE),
        "bmp8.bmp": bmp_indexed(8, INDICES, PALETTE),
        "bmp16_555.bmp": bmp_16(False),
        "bmp16_565_bitfields.bmp": bmp_16(True),
        "bmp24.bmp": bmp_truecolour(24),
        "bmp24_top_down.bmp": bmp_truecolour(24, topdown=True),
        "bmp32.bmp": bmp_truecolour(32),
        "bmp32_v5_alpha.bmp": bmp_v5_alpha(),
        "bmp_core1.bmp": bmp_core(1),
        "bmp_core4.bmp": bmp_core(4),
        "bmp_core8.bmp": bmp_core(8),
        "bmp_core8_short_palette.bmp": bmp_core(8, short_palette=True),
        "bmp_core24.bmp": bmp_core(24),
        "bmp16_4444_v3.bmp": bmp_masked(16, 56, 3, [0x0F00, 0x00F0, 0x000F, 0xF000],
                                        lambda r, g, b, a: le16((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4)),
        "bmp32_v2_masks.bmp": bmp_masked(32, 52, 3, [0xFF, 0xFF00, 0xFF0000],
                                         lambda r, g, b, a: bytes((r, g, b, a))),
        "bmp32_alpha_bitfields.bmp": bmp_masked(32, 40, 6, [0xFF0000, 0xFF00, 0xFF, 0xFF000000],
                                                lambda r, g, b, a: bytes((b, g, r, a))),
        "bmp32_v4_2_10_10_10.bmp": bmp_masked(32, 108, 3, [0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000],
                                              lambda r, g, b, a: le32((a >> 6) << 30 | (r << 2) << 20 | (g << 2) << 10 | b << 2)),
        "bmp_rle8.bmp": bmp_rle8(),
        "bmp_rle4.bmp": bmp_rle4(),
        "bmp24_truncated.bmp": bmp_truncated(),
        "bmp_core_29_bytes_huge.bmp": bmp_core_huge(),
        "bmp_rle8_huge.bmp": bmp_rle_huge(),
        "bmp_huge_header.bmp": bmp_huge(100000, 100000, 24),
        "bmp_overflowing_header.bmp": bmp_huge(0x7FFFFFFF, 0x7FFFFFFF, 65535),
        "png_rgb_filters.png": png_truecolour(False, [1, 2, 4]),
        "png_rgba_average.png": png_truecolour(True, [3]),
        "png_grey.png": png_grey(False),
        "png_grey_alpha.png": png_grey(True),
        "png_grey1.png": png_grey1(),
        "png_palette4_trns.png": png_palette4(),
        "png_rgb16.png": png_16bit(),
        "png_interlaced.png": png_interlaced(),
        "tga24.tga": tga_raw(24),
        "tga32_top_down.tga": tga_raw(32, topdown=True),
        "tga16.tga": tga_raw(16),
        "tga_grey.tga": tga_raw(8, image_type=3),
        "tga24_rle.tga": tga_rle(24, 10),
        "tga_grey_rle.tga": tga_rle(8, 11),
        "tga_colour_mapped.tga": tga_colour_mapped(),
        "pnm.ppm": pnm("P6"),
        "pnm.pgm": pnm("P5"),
        "pnm16.pgm": pnm("P5", 65535),
        "gif89a.gif": gif(),
        "radiance.hdr": hdr(),
    }
    seeds.update(jpegs())
    return seeds


# --- .X meshes ---------------------------------------------------------------------------

# Two quads, ground and a wall facing -z, as the city generator writes them: positions,
# faces, one normal per facing, UVs, and a material list of white textured materials.
POSITIONS = [(0, 0, 0), (0, 0, 4), (4, 0, 4), (4, 0, 0), (0, 0, 4), (0, 3, 4), (4, 3, 4), (4, 0, 4)]
UVS = [(0, 0), (0, 1), (1, 1), (1, 0), (0, 1), (0, 0), (1, 0), (1, 1)]
FACES = [(0, 1, 2, 2, 0), (0, 2, 3, 2, 0), (4, 5, 6, 5, 1), (4, 6, 7, 5, 1)]  # a, b, c, facing, material
NORMALS = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]
TEXTURES = ["road0.bmp", "brick0.bmp"]


def fnum(v):
    return f"{float(v):.6f}".rstrip("0").rstrip(".") if v != int(v) else str(int(v))


def x_text():
    def listing(items, write):
        return f"{len(items)};\n" + "".join(write(item) + (",\n" if i + 1 < len(items) else ";\n")
                                            for i, item in enumerate(items))

    vector = lambda v: "".join(fnum(c) + ";" for c in v)
    out = "xof 0303txt 0032\n\nMesh Block {\n"
    out += listing(POSITIONS, vector)
    out += listing(FACES, lambda f: f"3;{f[0]},{f[1]},{f[2]};")
    out += "MeshNormals {\n" + listing(NORMALS, vector)
    out += listing(FACES, lambda f: f"3;{f[3]},{f[3]},{f[3]};") + "}\n"
    out += "MeshTextureCoords {\n" + listing(UVS, vector) + "}\n"
    out += f"MeshMaterialList {{\n{len(TEXTURES)};\n" + listing(FACES, lambda f: str(f[4]))[:-2] + ";;\n"
    for texture in TEXTURES:
        out += "Material {\n1.0;1.0;1.0;1.0;;\n0.0;\n0.0;0.0;0.0;;\n0.0;0.0;0.0;;\n"
        out += f'TextureFilename {{\n"{texture}";\n}}\n}}\n'
    out += "}\n}\n"
    return out.encode()


class BinaryX:
    """The binary token stream: names, strings, integer and float lists, braces."""

    def __init__(self):
        self.data = bytearray(b"xof 0303bin 0032")

    def name(self, s):
        self.data += le16(1) + le32(len(s)) + s.encode()

    def string(self, s):
        self.data += le16(2) + le32(len(s)) + s.encode() + le16(0x14)

    def ints(self, values):
        self.data += le16(6) + le32(len(values)) + b"".join(le32(v) for v in values)

    def floats(self, values):
        self.data += le16(7) + le32(len(values)) + b"".join(struct.pack("<f", v) for v in values)

    def open(self):
        self.data += le16(10)

    def close(self):
        self.data += le16(11)


def x_binary():
    w = BinaryX()
    w.name("Frame"), w.name("Root"), w.open()
    w.name("FrameTransformMatrix"), w.open()
    w.floats([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 1, 1]), w.close()
    w.name("Mesh"), w.name("Block"), w.open()
    w.ints([len(POSITIONS)]), w.floats([c for p in POSITIONS for c in p])
    w.ints([len(FACES)] + [v for f in FACES for v in (3, f[0], f[1], f[2])])
    w.name("MeshNormals"), w.open(), w.ints([len(NORMALS)]), w.floats([c for n in NORMALS for c in n])
    w.ints([len(FACES)] + [v for f in FACES for v in (3, f[3], f[3], f[3])]), w.close()
    w.name("MeshTextureCoords"), w.open(), w.ints([len(UVS)]), w.floats([c for uv in UVS for c in uv]), w.close()
    w.name("MeshMaterialList"), w.open(), w.ints([len(TEXTURES), len(FACES)] + [f[4] for f in FACES])
    for texture in TEXTURES:
        w.name("Material"), w.open(), w.floats([1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0])
        w.name("TextureFilename"), w.open(), w.string(texture), w.close(), w.close()
    w.close(), w.close(), w.close()
    return bytes(w.data)


def x_compressed(plain, directx_layout, block_size):
    """MSZIP: blocks of raw deflate, each with the previous block's output as dictionary.
    the compact layout: [total][first block's plain size] then [deflate size]["CK"][deflate] per block;
    DirectX's: [total] then [plain size][deflate size + 2]["CK"][deflate] per block."""
    body = plain[16:]
    kind = b"bzip" if plain[8:12] == b"bin " else b"tzip"
    out = bytearray(plain[:8] + kind + plain[12:16]) + le32(len(plain))
    if not directx_layout:
        out += le16(0)
    previous = b""
    for at in range(0, len(body), block_size):
        block = body[at: at + block_size]
        packer = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=previous) if previous else \
            zlib.compressobj(9, zlib.DEFLATED, -15)
        deflate = packer.compress(block) + packer.flush(zlib.Z_FINISH)
        if directx_layout:
            out += le16(len(block)) + le16(len(deflate) + 2)
        else:
            out += le16(len(deflate))
        out += b"CK" + deflate
        previous = block
    return bytes(out)


def meshes():
    text, binary = x_text(), x_binary()
    return {
        "city_block_text.x": text,
        "city_block_binary.x": binary,
        "city_block_tzip.x": x_compressed(text, False, 256),
        "city_block_bzip.x": x_compressed(binary, False, 256),
        "city_block_tzip_directx.x": x_compressed(text, True, 256),
        "city_block_bzip_directx.x": x_compressed(binary, True, 32768),
    }


# --- Rider-state messages ----------------------------------------------------------------

def state_messages():
    return {
        # As FormatStateMessage writes them: C, then comma-decimal.
        "c_riding.txt": "VV12.5_PX100.25_PY-3.5_PZ1.2_VX0.7071068_VY-0.7071068_VZ0",
        "c_exponents.txt": "VV1E-05_PX-8.742278E-08_PY1.234568E+07_PZ-0_VX-1_VY-8.742278E-08_VZ0",
        "c_start.txt": "VV10_PX0_PY0_PZ0_VX0_VY1_VZ0",
        "comma_riding.txt": "VV12,5_PX100,25_PY-3,5_PZ1,2_VX0,7071068_VY-0,7071068_VZ0",
        "comma_exponents.txt": "VV1E-05_PX-8,742278E-08_PY1,234568E+07_PZ0_VX-1_VY2,5E+38_VZ0",
        # Accepted with care: spaces, signs, bare separators, lower-case exponent, other tags.
        "spaces_and_signs.txt": "VV +5_PX -.5_PY 5._PZ+1e3_VX 1_VY 0 _VZ  -0",
        "tags_not_checked.txt": "AB1_CD2_EF3_GH4_IJ5_KL6_MN7",
        # Refused: missing fields, empty fields, not numbers, out of range, grouping.
        "missing_fields.txt": "VV1_PX2_PY3",
        "empty_fields.txt": "VV_PX_PY_PZ_VX_VY_VZ",
        "only_separators.txt": "_______",
        "not_numbers.txt": "VVNaN_PXInf_PY-Inf_PZ0x10_VX1.2.3_VY1E_VZ--1",
        "view_overflow.txt": "VV1_PX2_PY3_PZ4_VX1E+39_VY0_VZ0",
        "position_overflow.txt": "VV1_PX3.5E+38_PY3_PZ4_VX0_VY1_VZ0",
        "double_overflow.txt": "VV1E+309_PX0_PY0_PZ0_VX0_VY1_VZ0",
        "grouped_thousands.txt": "VV1,234.5_PX1.234,5_PY0_PZ0_VX0_VY1_VZ0",
        "extra_fields.txt": "VV1_PX2_PY3_PZ4_VX5_VY6_VZ7_XX8_YY9",
        "control_bytes.txt": "VV1\0_PX2\t_PY3\r\n_PZ4_VX\x7f5_VY\xff6_VZ7",
        "long_digits.txt": "VV0.000000000000000000000000000000000000000000001_PX" + "9" * 60 + "_PY0_PZ0_VX0_VY1_VZ0",
    }


def write(directory, files):
    directory.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        (directory / name).write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))


def main():
    seeds = images()
    write(CORPUS / "image_fuzz", seeds)
    write(CORPUS / "bmp_fuzz", {name: data for name, data in seeds.items() if name.endswith(".bmp")})
    write(CORPUS / "x_mesh_fuzz", meshes())
    write(CORPUS / "state_message_fuzz", state_messages())
    link = CORPUS / "x_mesh_fuzz" / "fixtures"
    if not link.is_symlink():
        link.symlink_to(Path("..", "..", "..", "tests", "fixtures", "x"))


if __name__ == "__main__":
    main()
