#!/usr/bin/env python3
"""Draws the application's own pictures: the ten icons, the entrance character and the
watermark. Run by hand when a picture changes; the PNG files beside it are what ships."""

import math
import struct
import sys
import zlib
from pathlib import Path


def png(path, width, height, pixels):
    rows = b"".join(b"\0" + bytes(pixels[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                           chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [0.0] * (size * size * 4)

    # Each shape is a signed distance (negative inside) in units of the canvas (0..1).
    def fill(self, dist, box, rgb, alpha=1.0):
        n = self.size
        x0, y0, x1, y1 = (max(0, int(v * n) - 2) if i < 2 else min(n, int(v * n) + 3)
                          for i, v in enumerate(box))
        r, g, b = (c / 255 for c in rgb)
        for y in range(y0, y1):
            for x in range(x0, x1):
                d = dist((x + 0.5) / n, (y + 0.5) / n) * n
                cover = min(1.0, max(0.0, 0.5 - d)) * alpha
                if cover <= 0:
                    continue
                i = (y * n + x) * 4
                a = self.px[i + 3]
                out = cover + a * (1 - cover)
                for k, c in enumerate((r, g, b)):
                    self.px[i + k] = (c * cover + self.px[i + k] * a * (1 - cover)) / out
                self.px[i + 3] = out

    def circle(self, cx, cy, rad, rgb, alpha=1.0):
        self.fill(lambda x, y: math.hypot(x - cx, y - cy) - rad,
                  (cx - rad, cy - rad, cx + rad, cy + rad), rgb, alpha)

    def ellipse(self, cx, cy, rx, ry, rgb, alpha=1.0):
        k = min(rx, ry)
        self.fill(lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * k,
                  (cx - rx, cy - ry, cx + rx, cy + ry), rgb, alpha)

    def rect(self, x0, y0, x1, y1, rad, rgb, alpha=1.0):
        cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - rad, (y1 - y0) / 2 - rad

        def dist(x, y):
            qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
            return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - rad

        self.fill(dist, (x0, y0, x1, y1), rgb, alpha)

    def triangle(self, a, b, c, rgb, alpha=1.0):
        pts = [a, b, c]

        def dist(x, y):
            best = 1e9
            for i in range(3):
                (px, py), (qx, qy) = pts[i], pts[(i + 1) % 3]
                ex, ey, wx, wy = qx - px, qy - py, x - px, y - py
                t = max(0, min(1, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
                best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            inside = all(((q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])) >= 0
                         for p, q in zip(pts, pts[1:] + pts[:1]))
            inside = inside or all(((q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])) <= 0
                                   for p, q in zip(pts, pts[1:] + pts[:1]))
            return -best if inside else best

        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        self.fill(dist, (min(xs), min(ys), max(xs), max(ys)), rgb, alpha)

    def pixels(self):
        return [int(round(min(1, max(0, v)) * 255)) for v in self.px]


INK = (40, 28, 24)


def backdrop(cv, rgb):
    cv.rect(0.04, 0.04, 0.96, 0.96, 0.18, rgb)


def eyes(cv, cx, cy, gap, rad, iris=INK):
    for side in (-1, 1):
        cv.circle(cx + side * gap, cy, rad, (250, 244, 236))
        cv.circle(cx + side * gap, cy + rad * 0.1, rad * 0.55, iris)


def grimble(cv, cx, cy, s):
    green = (118, 170, 86)
    cv.triangle((cx - 0.16 * s, cy - 0.02 * s), (cx - 0.34 * s, cy - 0.16 * s), (cx - 0.12 * s, cy - 0.12 * s), green)
    cv.triangle((cx + 0.16 * s, cy - 0.02 * s), (cx + 0.34 * s, cy - 0.16 * s), (cx + 0.12 * s, cy - 0.12 * s), green)
    cv.ellipse(cx, cy + 0.24 * s, 0.15 * s, 0.17 * s, (96, 142, 70))
    cv.circle(cx, cy, 0.17 * s, green)
    eyes(cv, cx, cy - 0.02 * s, 0.065 * s, 0.045 * s)
    cv.rect(cx - 0.05 * s, cy + 0.08 * s, cx + 0.05 * s, cy + 0.1 * s, 0.01 * s, INK)


def vessa(cv, cx, cy, s, iris=INK):
    hair = (58, 38, 70)
    cv.ellipse(cx, cy + 0.05 * s, 0.2 * s, 0.26 * s, hair)
    cv.ellipse(cx, cy + 0.36 * s, 0.18 * s, 0.14 * s, (150, 70, 120))
    cv.ellipse(cx, cy, 0.14 * s, 0.16 * s, (238, 200, 170))
    cv.ellipse(cx, cy - 0.12 * s, 0.16 * s, 0.07 * s, hair)
    eyes(cv, cx, cy + 0.01 * s, 0.055 * s, 0.032 * s, iris)


def orrim(cv, cx, cy, s):
    fur = (150, 110, 74)
    cv.circle(cx - 0.14 * s, cy - 0.14 * s, 0.06 * s, fur)
    cv.circle(cx + 0.14 * s, cy - 0.14 * s, 0.06 * s, fur)
    cv.ellipse(cx, cy + 0.27 * s, 0.19 * s, 0.17 * s, (132, 96, 64))
    cv.circle(cx, cy, 0.18 * s, fur)
    cv.ellipse(cx, cy + 0.07 * s, 0.08 * s, 0.06 * s, (214, 182, 140))
    cv.circle(cx, cy + 0.05 * s, 0.022 * s, INK)
    eyes(cv, cx, cy - 0.04 * s, 0.07 * s, 0.03 * s)


def book(cv, cx, cy, s, rgb=(70, 110, 170)):
    cv.rect(cx - 0.13 * s, cy - 0.09 * s, cx + 0.13 * s, cy + 0.09 * s, 0.015 * s, rgb)
    cv.rect(cx - 0.005 * s, cy - 0.09 * s, cx + 0.005 * s, cy + 0.09 * s, 0, (240, 232, 214))


def apple(cv, cx, cy, s, horns=False):
    if horns:
        cv.triangle((cx - 0.09 * s, cy - 0.08 * s), (cx - 0.13 * s, cy - 0.22 * s), (cx - 0.03 * s, cy - 0.1 * s), (60, 20, 20))
        cv.triangle((cx + 0.09 * s, cy - 0.08 * s), (cx + 0.13 * s, cy - 0.22 * s), (cx + 0.03 * s, cy - 0.1 * s), (60, 20, 20))
    cv.circle(cx - 0.05 * s, cy, 0.1 * s, (200, 40, 40))
    cv.circle(cx + 0.05 * s, cy, 0.1 * s, (200, 40, 40))
    cv.rect(cx - 0.008 * s, cy - 0.16 * s, cx + 0.008 * s, cy - 0.06 * s, 0.005 * s, (90, 60, 30))
    cv.ellipse(cx + 0.05 * s, cy - 0.13 * s, 0.045 * s, 0.02 * s, (90, 160, 60))


def notebook(cv):
    backdrop(cv, (227, 155, 91))
    cv.rect(0.24, 0.16, 0.78, 0.84, 0.04, (84, 52, 40))
    cv.rect(0.3, 0.2, 0.74, 0.8, 0.02, (245, 236, 218))
    for i in range(6):
        cv.rect(0.36, 0.3 + i * 0.08, 0.68, 0.315 + i * 0.08, 0.005, (190, 170, 150))
    for i in range(5):
        cv.circle(0.24, 0.25 + i * 0.125, 0.035, (60, 48, 44))
    cv.rect(0.62, 0.16, 0.68, 0.36, 0.005, (200, 60, 50))


def icons():
    def make(name, draw, bg):
        cv = Canvas(256)
        backdrop(cv, bg)
        draw(cv)
        return name, cv

    def chair(cv):
        cv.rect(0.22, 0.3, 0.78, 0.62, 0.06, (120, 50, 60))
        cv.rect(0.2, 0.62, 0.8, 0.74, 0.04, (140, 60, 70))
        orrim(cv, 0.5, 0.42, 0.9)

    def tea(cv):
        orrim(cv, 0.5, 0.4, 0.95)
        cv.rect(0.38, 0.64, 0.62, 0.8, 0.05, (245, 245, 240))
        cv.circle(0.65, 0.71, 0.05, (245, 245, 240))
        cv.circle(0.65, 0.71, 0.025, (70, 120, 130))
        cv.ellipse(0.5, 0.65, 0.11, 0.02, (150, 90, 50))

    return [
        make("grimble-full", lambda cv: grimble(cv, 0.5, 0.4, 1.1), (86, 120, 150)),
        make("vessa-book", lambda cv: (vessa(cv, 0.5, 0.36, 1.0), book(cv, 0.5, 0.72, 1.2)), (214, 190, 150)),
        make("orrim-chair", chair, (70, 90, 80)),
        make("grimble-apple", lambda cv: (grimble(cv, 0.5, 0.36, 1.0), apple(cv, 0.5, 0.74, 0.9)), (230, 200, 120)),
        make("devil-apple", lambda cv: apple(cv, 0.5, 0.56, 2.2, horns=True), (40, 34, 40)),
        make("vessa-red-eyes", lambda cv: vessa(cv, 0.5, 0.4, 1.2, iris=(210, 30, 40)), (30, 26, 34)),
        make("vessa-grimble", lambda cv: (vessa(cv, 0.36, 0.4, 0.9), grimble(cv, 0.7, 0.58, 0.8)), (160, 120, 170)),
        make("vessa-writing", lambda cv: (vessa(cv, 0.5, 0.34, 1.0), cv.rect(0.26, 0.68, 0.74, 0.86, 0.02, (245, 236, 218)),
                                           cv.triangle((0.6, 0.8), (0.78, 0.52), (0.82, 0.56), (60, 60, 90))), (120, 150, 170)),
        make("orrim-tea", tea, (200, 170, 140)),
    ]


def entrance(size, faint):
    cv = Canvas(size)
    alpha = 0.16 if faint else 1.0
    if not faint:
        cv.circle(0.5, 0.55, 0.42, (58, 46, 41))
    for draw in (lambda: vessa(cv, 0.5, 0.36, 1.05), lambda: grimble(cv, 0.24, 0.68, 0.7),
                 lambda: orrim(cv, 0.76, 0.66, 0.75)):
        draw()
    if faint:
        cv.px = [v * (alpha if i % 4 == 3 else 1) for i, v in enumerate(cv.px)]
    return cv


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    (out / "app-icons").mkdir(parents=True, exist_ok=True)
    cv = Canvas(256)
    notebook(cv)
    png(out / "dock-notebook.png", 256, 256, cv.pixels())
    for name, cv in icons():
        png(out / "app-icons" / f"{name}.png", 256, 256, cv.pixels())
    png(out / "entrance-character.png", 384, 384, entrance(384, False).pixels())
    png(out / "character-watermark.png", 384, 384, entrance(384, True).pixels())


main()
