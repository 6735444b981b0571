#!/usr/bin/env python3
"""Draws the Quillbox mark into backend/icons/.

The mark: a teal speech bubble holding white bars, above a small tray, on a light mint
rounded square with transparent corners. Shapes are signed distance functions on a 32-unit
grid; pixels near an edge are supersampled, the rest take the colour at their centre. Only
the standard library is used and the output is byte-for-byte the same on every run.

Usage: scripts/draw_icons.py [OUT_DIR]   (default: backend/icons next to this script)
"""

import math
import os
import struct
import sys
import zlib

GRID = 32.0  # layout units across the icon

MINT_TOP = (0.894, 0.973, 0.937)  # #E4F8EF
MINT_BOTTOM = (0.788, 0.929, 0.867)  # #C9EDDD
MINT_EDGE = (0.655, 0.851, 0.773)  # #A7D9C5
TEAL = (0.055, 0.541, 0.533)  # #0E8A88
TEAL_DARK = (0.039, 0.404, 0.408)  # #0A6768
WHITE = (1.0, 1.0, 1.0)

PNG_SIZES = (16, 32, 48, 64, 128, 256)
ICO_SIZES = (16, 24, 32, 48, 64, 256)
# (type, pixel size): PNG-based entries; the @2x types reuse the larger images.
ICNS_ENTRIES = (
    (b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256),
    (b"ic09", 512), (b"ic11", 32), (b"ic12", 64), (b"ic13", 256), (b"ic14", 512),
)


# ---- shapes: each maps a point (x, y) in grid units to a signed distance (< 0 inside) ----

def rounded_box(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return sdf


def capsule(x0, x1, y, r):
    """A horizontal bar from x0 to x1 (the ends' centres), radius r, round ends."""
    def sdf(px, py):
        t = min(max(px, x0), x1)
        return math.hypot(px - t, py - y) - r
    return sdf


def polygon(points):
    """A simple polygon; exact distance to the edges, sign from the even-odd rule."""
    edges = list(zip(points, points[1:] + points[:1]))

    def sdf(x, y):
        best = float("inf")
        inside = False
        for (ax, ay), (bx, by) in edges:
            ex, ey = bx - ax, by - ay
            t = ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)
            t = min(max(t, 0.0), 1.0)
            best = min(best, math.hypot(x - ax - ex * t, y - ay - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (ey or 1e-12):
                inside = not inside
        return -best if inside else best
    return sdf


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


def inset(shape, by):
    return lambda x, y: shape(x, y) + by


# ---- the mark ----

def vertical_gradient(top, bottom, y0, y1):
    def colour(_x, y):
        t = min(max((y - y0) / (y1 - y0), 0.0), 1.0)
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return colour


def solid(rgb):
    return lambda _x, _y: rgb


def mark_layers(size):
    """The layers, bottom first, as (shape, colour function). Small sizes get fewer, bolder
    bars and a plainer tray so that the picture stays readable."""
    small = size < 24
    margin = 1.0 if size >= 32 else 0.0
    square = rounded_box(margin, margin, GRID - margin, GRID - margin, 7.0)
    # A hairline of darker mint keeps the square visible on white panels; below 48 px it
    # would be a blurred half pixel, so it is left out there.
    edge = 1.0 * GRID / size if size >= 48 else 0.0
    layers = []
    if edge:
        layers.append((square, solid(MINT_EDGE)))
    layers.append((inset(square, edge), vertical_gradient(MINT_TOP, MINT_BOTTOM, 1, 31)))

    # Edges sit on whole pixels at 16 and 32 px so that the small icons stay crisp.
    if small:
        bubble_body = rounded_box(4.0, 4.0, 28.0, 18.0, 4.0)
        tail = polygon([(6.0, 14.0), (14.0, 14.0), (6.0, 21.0)])
        bars = [rounded_box(8.0, 8.0, 24.0, 10.0, 0.5), rounded_box(8.0, 12.0, 20.0, 14.0, 0.5)]
        tray = rounded_box(6.0, 22.0, 26.0, 28.0, 2.0)
        tray = subtract(tray, rounded_box(12.0, 20.0, 20.0, 24.0, 0.5))
    else:
        bubble_body = rounded_box(5.0, 4.0, 27.0, 18.0, 4.5)
        tail = polygon([(8.0, 15.0), (15.0, 15.0), (8.0, 21.5)])
        bars = [capsule(10.0, 22.0, 8.0, 1.0), capsule(10.0, 22.0, 11.0, 1.0),
                capsule(10.0, 17.0, 14.0, 1.0)]
        # The tray: a shallow box whose top edge dips in the middle, like an in-tray.
        body = rounded_box(8.0, 23.0, 24.0, 28.0, 1.5)
        dip = polygon([(12.0, 22.0), (20.0, 22.0), (19.0, 25.0), (13.0, 25.0)])
        tray = subtract(body, dip)
    layers.append((union(bubble_body, tail), solid(TEAL)))
    layers.append((union(*bars), solid(WHITE)))
    layers.append((tray, solid(TEAL_DARK)))
    return layers


# ---- rasteriser ----

def render(size):
    """Answers size*size RGBA pixels, rows top to bottom, as bytes."""
    layers = mark_layers(size)
    unit = GRID / size  # grid units per pixel
    # Past this distance from the centre no part of the pixel can cross an edge.
    reach = unit * 0.7072
    n = 16 if size <= 32 else 8
    offsets = [(i + 0.5) / n for i in range(n)]
    out = bytearray()
    for py in range(size):
        for px in range(size):
            cx, cy = (px + 0.5) * unit, (py + 0.5) * unit
            dist = [shape(cx, cy) for shape, _ in layers]
            # Layers under one that covers the whole pixel never show.
            floor = 0
            for i, d in enumerate(dist):
                if d < -reach:
                    floor = i
            live = [i for i in range(floor, len(layers)) if dist[i] < reach]
            if all(dist[i] < -reach for i in live):
                samples = [(cx, cy)]
            else:
                samples = [((px + ox) * unit, (py + oy) * unit)
                           for oy in offsets for ox in offsets]
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sx, sy in samples:
                for i in reversed(live):
                    if i == floor and dist[i] < -reach or layers[i][0](sx, sy) < 0:
                        r, g, b = layers[i][1](sx, sy)
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 1.0
                        break
            count = len(samples)
            alpha = acc[3] / count
            if alpha <= 0.0:
                out += b"\0\0\0\0"
                continue
            rgb = [min(255, round(c / acc[3] * 255)) for c in acc[:3]]
            out += bytes(rgb + [min(255, round(alpha * 255))])
    return bytes(out)


# ---- file formats ----

def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    stride = size * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp_icon_image(size, rgba):
    """An uncompressed ICO image: 32-bit BGRA rows bottom-up, then an all-clear AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    stride = size * 4
    rows = []
    for y in reversed(range(size)):
        row = bytearray(rgba[y * stride:(y + 1) * stride])
        row[0::4], row[2::4] = row[2::4], row[0::4]
        rows.append(bytes(row))
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    return header + b"".join(rows) + mask


def ico(images):
    """images: [(size, image bytes)], each a PNG or a bmp_icon_image."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return head + entries + blobs


def icns(entries):
    """entries: [(four-byte type, png bytes)]."""
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "backend", "icons")
    os.makedirs(out_dir, exist_ok=True)
    sizes = sorted(set(PNG_SIZES) | set(ICO_SIZES) | {s for _, s in ICNS_ENTRIES})
    pixels = {s: render(s) for s in sizes}
    pngs = {s: png(s, pixels[s]) for s in sizes}

    def write(name, data):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)

    for s in PNG_SIZES:
        write(f"{s}x{s}.png", pngs[s])
    # Uncompressed below 256 px, as older readers (gdk-pixbuf among them) expect.
    write("icon.ico", ico([(s, pngs[s] if s >= 256 else bmp_icon_image(s, pixels[s]))
                           for s in ICO_SIZES]))
    write("icon.icns", icns([(kind, pngs[s]) for kind, s in ICNS_ENTRIES]))


if __name__ == "__main__":
    main()
