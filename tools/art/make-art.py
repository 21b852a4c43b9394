#!/usr/bin/env python3
"""Renders the characters' pixel art from the text sources in tools/art into Resources/.

Each source (*.art) describes one picture in a small drawing language; pieces that several pictures
share live in *.part files and come in with "use":

    canvas 120 193              the size in art pixels
    output zozed.png            where to write it, relative to Resources/ (may repeat)
    scale 8                     write every art pixel as an 8 × 8 block (for images whose canvas is
                                measured from their size at 8 image pixels per art pixel)
    use base.part               run another source first (its outputs are ignored)
    color k #2a2036             a palette entry: one character, #rrggbb or #rrggbbaa
    rect X Y W H k              filled rectangle
    rrect X Y W H R k           rectangle with rounded corners of radius R
    ellipse CX CY RX RY k       filled ellipse (pixel centres inside)
    circle CX CY R k            filled circle
    poly k X,Y X,Y ...          filled polygon
    line X0 Y0 X1 Y1 k          one-pixel line
    limb X0 Y0 X1 Y1 W k        a thick stroke with round ends, W pixels across (arms, legs, stems)
    arc CX CY R0 R1 A0 A1 k     the part of a ring between radii R0 and R1 and between the angles A0
                                and A1 (degrees, clockwise from straight up)
    dot X Y k                   one pixel
    pixels X Y                  rows of palette characters until "end"; "." and " " leave a pixel alone
    outline k                   a one-pixel rim of k around every shape drawn so far that has none
    recolor a b [X Y W H]       every a becomes b (in the region)
    shift DX DY X Y W H         moves a region by (DX, DY); the place it leaves becomes transparent
    copy X Y W H DX DY          copies a region by (DX, DY), transparent pixels included
    flip X Y W H                mirrors a region left to right

The colour "." is transparent, so any shape can erase. Shapes take options after their arguments:
o=k (a one-pixel rim of k around the shape), in=abc (paint only over these colours, "." for
transparent) and out=abc (paint only over other colours). Text after "//" is a comment, and so is a
line that starts with "# ".

Coordinates count art pixels from the top-left corner, x to the right and y downwards; the pixel (x, y)
covers the square from (x, y) to (x + 1, y + 1), so a circle centred on a pixel's middle is written
with .5 coordinates.

    python3 tools/art/make-art.py                 writes every picture
    python3 tools/art/make-art.py --sheet out.png writes an enlarged contact sheet as well
"""

import argparse
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RESOURCES = os.path.join(ROOT, "Resources")


class ArtError(Exception):
    pass


class Picture:
    def __init__(self):
        self.width = 0
        self.height = 0
        self.pixels = []
        self.palette = {".": (0, 0, 0, 0)}
        self.outputs = []
        self.scale = 1

    def set_canvas(self, width, height):
        self.width, self.height = width, height
        self.pixels = [["."] * width for _ in range(height)]

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def paint(self, mask, key, options):
        allowed = options.get("in")
        forbidden = options.get("out")
        rim = options.get("o")
        if rim is not None:
            ring = set()
            for (x, y) in mask:
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    n = (x + dx, y + dy)
                    if n not in mask:
                        ring.add(n)
            self._put(ring, rim, allowed, forbidden)
        self._put(mask, key, allowed, forbidden)

    def _put(self, cells, key, allowed, forbidden):
        if key not in self.palette:
            raise ArtError("unknown colour %r" % key)
        for (x, y) in cells:
            if not self.inside(x, y):
                continue
            current = self.pixels[y][x]
            if allowed is not None and current not in allowed:
                continue
            if forbidden is not None and current in forbidden:
                continue
            self.pixels[y][x] = key

    def region(self, x, y, w, h):
        return [(i, j) for j in range(y, y + h) for i in range(x, x + w) if self.inside(i, j)]


def rect_mask(x, y, w, h):
    return {(i, j) for j in range(y, y + h) for i in range(x, x + w)}


def ellipse_mask(cx, cy, rx, ry):
    cells = set()
    for j in range(int(math.floor(cy - ry)) - 1, int(math.ceil(cy + ry)) + 1):
        for i in range(int(math.floor(cx - rx)) - 1, int(math.ceil(cx + rx)) + 1):
            px, py = i + 0.5 - cx, j + 0.5 - cy
            if (px * px) / (rx * rx) + (py * py) / (ry * ry) <= 1.0 + 1e-9:
                cells.add((i, j))
    return cells


def rounded_rect_mask(x, y, w, h, r):
    cells = set()
    for j in range(y, y + h):
        for i in range(x, x + w):
            cxn = min(max(i + 0.5, x + r), x + w - r)
            cyn = min(max(j + 0.5, y + r), y + h - r)
            if (i + 0.5 - cxn) ** 2 + (j + 0.5 - cyn) ** 2 <= r * r + 1e-9:
                cells.add((i, j))
    return cells


def polygon_mask(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    cells = set()
    for j in range(int(math.floor(min(ys))), int(math.ceil(max(ys))) + 1):
        for i in range(int(math.floor(min(xs))), int(math.ceil(max(xs))) + 1):
            px, py = i + 0.5, j + 0.5
            inside = False
            k = len(points) - 1
            for m in range(len(points)):
                (x1, y1), (x2, y2) = points[m], points[k]
                if (y1 > py) != (y2 > py) and px < (x2 - x1) * (py - y1) / (y2 - y1) + x1:
                    inside = not inside
                k = m
            if inside:
                cells.add((i, j))
    return cells


def line_mask(x0, y0, x1, y1):
    cells = set()
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx = 1 if x0 < x1 else -1
    sy = 1 if y0 < y1 else -1
    err = dx + dy
    while True:
        cells.add((x0, y0))
        if x0 == x1 and y0 == y1:
            break
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy
    return cells


def limb_mask(x0, y0, x1, y1, width):
    radius = width / 2.0
    cells = set()
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    for j in range(int(math.floor(min(y0, y1) - radius)) - 1, int(math.ceil(max(y0, y1) + radius)) + 1):
        for i in range(int(math.floor(min(x0, x1) - radius)) - 1, int(math.ceil(max(x0, x1) + radius)) + 1):
            px, py = i + 0.5, j + 0.5
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
            qx, qy = x0 + t * dx - px, y0 + t * dy - py
            if qx * qx + qy * qy <= radius * radius + 1e-9:
                cells.add((i, j))
    return cells


def arc_mask(cx, cy, r0, r1, a0, a1):
    cells = set()
    for j in range(int(math.floor(cy - r1)) - 1, int(math.ceil(cy + r1)) + 1):
        for i in range(int(math.floor(cx - r1)) - 1, int(math.ceil(cx + r1)) + 1):
            px, py = i + 0.5 - cx, j + 0.5 - cy
            distance = math.hypot(px, py)
            angle = math.degrees(math.atan2(px, -py))
            if r0 <= distance <= r1 and a0 <= angle <= a1:
                cells.add((i, j))
    return cells


def parse_color(text):
    text = text.lstrip("#")
    if len(text) not in (6, 8):
        raise ArtError("bad colour %r" % text)
    values = [int(text[i:i + 2], 16) for i in range(0, len(text), 2)]
    if len(values) == 3:
        values.append(255)
    return tuple(values)


def number(text):
    value = float(text)
    return int(value) if value.is_integer() else value


def split_options(tokens):
    positional, options = [], {}
    for token in tokens:
        if "=" in token and not token.startswith("#"):
            key, value = token.split("=", 1)
            options[key] = value
        else:
            positional.append(token)
    return positional, options


def strip_comment(line):
    at = line.find("//")
    if at >= 0:
        line = line[:at]
    if line.lstrip().startswith("# ") or line.strip() == "#":
        return ""
    return line.rstrip()


def run(path, picture, record_outputs=True, depth=0):
    if depth > 8:
        raise ArtError("sources use each other too deeply")
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().split("\n")
    folder = os.path.dirname(path)
    index = 0
    while index < len(lines):
        number_of_line = index + 1
        raw = strip_comment(lines[index])
        index += 1
        if not raw.strip():
            continue
        tokens, options = split_options(raw.split())
        command, args = tokens[0], tokens[1:]
        try:
            if command == "canvas":
                picture.set_canvas(int(args[0]), int(args[1]))
            elif command == "scale":
                if record_outputs:
                    picture.scale = int(args[0])
            elif command == "output":
                if record_outputs:
                    picture.outputs.append(args[0])
            elif command == "use":
                run(os.path.join(folder, args[0]), picture, False, depth + 1)
            elif command == "color":
                if len(args[0]) != 1 or args[0] == ".":
                    raise ArtError("a colour key is one character other than '.'")
                picture.palette[args[0]] = parse_color(args[1])
            elif command == "rect":
                x, y, w, h = (int(a) for a in args[:4])
                picture.paint(rect_mask(x, y, w, h), args[4], options)
            elif command == "rrect":
                x, y, w, h = (int(a) for a in args[:4])
                picture.paint(rounded_rect_mask(x, y, w, h, float(args[4])), args[5], options)
            elif command == "ellipse":
                cx, cy, rx, ry = (float(a) for a in args[:4])
                picture.paint(ellipse_mask(cx, cy, rx, ry), args[4], options)
            elif command == "circle":
                cx, cy, r = (float(a) for a in args[:3])
                picture.paint(ellipse_mask(cx, cy, r, r), args[3], options)
            elif command == "poly":
                points = [tuple(float(v) for v in p.split(",")) for p in args[1:]]
                picture.paint(polygon_mask(points), args[0], options)
            elif command == "line":
                x0, y0, x1, y1 = (int(a) for a in args[:4])
                picture.paint(line_mask(x0, y0, x1, y1), args[4], options)
            elif command == "limb":
                x0, y0, x1, y1, w = (float(a) for a in args[:5])
                picture.paint(limb_mask(x0, y0, x1, y1, w), args[5], options)
            elif command == "arc":
                cx, cy, r0, r1, a0, a1 = (float(a) for a in args[:6])
                picture.paint(arc_mask(cx, cy, r0, r1, a0, a1), args[6], options)
            elif command == "dot":
                picture.paint({(int(args[0]), int(args[1]))}, args[2], options)
            elif command == "pixels":
                x0, y0 = int(args[0]), int(args[1])
                row = 0
                while True:
                    if index >= len(lines):
                        raise ArtError("pixels without end")
                    text = lines[index]
                    index += 1
                    if text.strip() == "end":
                        break
                    text = text.split("//")[0].rstrip()
                    if text.startswith("|"):
                        text = text[1:]
                    if "flip" in options:
                        text = text[::-1]
                    for column, key in enumerate(text):
                        if key in ". ":
                            continue
                        if key == "_":
                            key = "."
                        picture.paint({(x0 + column, y0 + row)}, key, options)
                    row += 1
            elif command == "outline":
                # Rims every shape not yet rimmed: pixels already in the rim colour do not count, so
                # repeating the command never thickens an existing outline.
                key = args[0]
                solid = {(x, y) for y in range(picture.height) for x in range(picture.width)
                         if picture.pixels[y][x] not in (".", key)}
                ring = set()
                for (x, y) in solid:
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                        n = (x + dx, y + dy)
                        if n not in solid:
                            ring.add(n)
                options.setdefault("in", ".")
                picture.paint(ring, key, options)
            elif command == "recolor":
                a, b = args[0], args[1]
                area = picture.region(*(int(v) for v in args[2:6])) if len(args) >= 6 else \
                    picture.region(0, 0, picture.width, picture.height)
                picture.paint({(x, y) for (x, y) in area if picture.pixels[y][x] == a}, b, {})
            elif command in ("shift", "copy"):
                if command == "shift":
                    dx, dy, x, y, w, h = (int(a) for a in args[:6])
                else:
                    x, y, w, h, dx, dy = (int(a) for a in args[:6])
                cells = picture.region(x, y, w, h)
                saved = {(i, j): picture.pixels[j][i] for (i, j) in cells}
                if command == "shift":
                    for (i, j) in cells:
                        picture.pixels[j][i] = "."
                for (i, j), key in saved.items():
                    if picture.inside(i + dx, j + dy):
                        if command == "shift" and key == ".":
                            continue
                        picture.pixels[j + dy][i + dx] = key
            elif command == "flip":
                x, y, w, h = (int(a) for a in args[:4])
                for j in range(y, y + h):
                    row = [picture.pixels[j][i] for i in range(x, x + w)]
                    for k, key in enumerate(reversed(row)):
                        picture.pixels[j][x + k] = key
            else:
                raise ArtError("unknown command %r" % command)
        except (IndexError, ValueError, ArtError) as error:
            raise ArtError("%s:%d: %s" % (os.path.relpath(path, ROOT), number_of_line, error))


def rgba_rows(picture):
    rows = []
    for y in range(picture.height):
        row = bytearray()
        for x in range(picture.width):
            row.extend(bytes(picture.palette[picture.pixels[y][x]]) * picture.scale)
        rows.extend([bytes(row)] * picture.scale)
    return rows


def png_bytes(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as handle:
            if handle.read() == data:
                return False
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(data)
    return True


def contact_sheet(pictures, scale, path):
    gap = 8
    columns = min(6, len(pictures))
    cell_w = max(p.width for p in pictures) * scale + gap
    cell_h = max(p.height for p in pictures) * scale + gap
    rows_count = (len(pictures) + columns - 1) // columns
    width, height = columns * cell_w + gap, rows_count * cell_h + gap
    canvas = [bytearray(b"\xe8\xe6\xdf\xff" * width) for _ in range(height)]
    for n, picture in enumerate(pictures):
        ox = gap + (n % columns) * cell_w
        oy = gap + (n // columns) * cell_h
        for y in range(picture.height * scale):
            line = canvas[oy + y]
            for x in range(picture.width * scale):
                r, g, b, a = picture.palette[picture.pixels[y // scale][x // scale]]
                if ((x // 8) + (y // 8)) % 2:
                    br, bg, bb = 214, 211, 203
                else:
                    br, bg, bb = 236, 234, 228
                if a:
                    r = (r * a + br * (255 - a)) // 255
                    g = (g * a + bg * (255 - a)) // 255
                    b = (b * a + bb * (255 - a)) // 255
                else:
                    r, g, b = br, bg, bb
                at = (ox + x) * 4
                line[at:at + 4] = bytes((r, g, b, 255))
    with open(path, "wb") as handle:
        handle.write(png_bytes(width, height, [bytes(row) for row in canvas]))


def sources(names):
    found = []
    for folder, _, files in os.walk(HERE):
        for name in sorted(files):
            if name.endswith(".art"):
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, HERE)
                if not names or any(n in relative for n in names):
                    found.append(path)
    return sorted(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*", help="only sources whose path contains one of these")
    parser.add_argument("--sheet", help="also write an enlarged contact sheet of the pictures to this PNG")
    parser.add_argument("--scale", type=int, default=4, help="enlargement of the contact sheet")
    parser.add_argument("--check", action="store_true", help="fail when a written picture would change")
    arguments = parser.parse_args()

    pictures = []
    changed = []
    try:
        for path in sources(arguments.names):
            picture = Picture()
            run(path, picture)
            if not picture.outputs:
                continue
            pictures.append(picture)
            data = png_bytes(picture.width * picture.scale, picture.height * picture.scale, rgba_rows(picture))
            for output in picture.outputs:
                target = os.path.join(RESOURCES, output)
                if arguments.check:
                    existing = open(target, "rb").read() if os.path.exists(target) else None
                    if existing != data:
                        changed.append(output)
                elif write_if_changed(target, data):
                    changed.append(output)
    except ArtError as error:
        sys.exit("make-art: %s" % error)
    if arguments.sheet and pictures:
        contact_sheet(pictures, arguments.scale, arguments.sheet)
    if arguments.check and changed:
        sys.exit("make-art: out of date: " + ", ".join(changed))
    for output in changed:
        print("wrote", output)


if __name__ == "__main__":
    main()
