# Small drawing kit shared by the pictures: coverage masks for discs, rounded
# boxes and text, blurs, and the writers that keep black for transparency.
# Only arithmetic and square roots touch the pixels (their results are exact
# on every CPU, unlike pow or exp), so a run repeats itself byte for byte.
import numpy as np
from PIL import Image, ImageDraw, ImageFont

# The exact files, not whatever a font lookup would offer: another face would
# change every picture drawn with text.
FONT_FOLDER = "/usr/share/fonts/truetype/dejavu"
FONT = FONT_FOLDER + "/DejaVuSans-Bold.ttf"  # Debian's fonts-dejavu-core
FONT_OBLIQUE = FONT_FOLDER + "/DejaVuSans-BoldOblique.ttf"  # fonts-dejavu-extra
FONT_PACKAGES = {FONT: "fonts-dejavu-core", FONT_OBLIQUE: "fonts-dejavu-extra"}

GREEN = np.array([70, 235, 120.0])
RED = np.array([245, 70, 90.0])
BLUE = np.array([70, 150, 255.0])
LANE_COLOURS = (GREEN, RED, BLUE)


def grid(h, w):
    """Pixel-centre coordinates (x, y) of an h x w picture."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    return x + 0.5, y + 0.5


def disc(h, w, cx, cy, r):
    x, y = grid(h, w)
    return np.clip(r - np.sqrt((x - cx) ** 2 + (y - cy) ** 2) + 0.5, 0.0, 1.0)


def ring(h, w, cx, cy, r_in, r_out):
    return np.clip(disc(h, w, cx, cy, r_out) - disc(h, w, cx, cy, r_in), 0.0, 1.0)


def rounded_box(h, w, x0, y0, x1, y1, r):
    x, y = grid(h, w)
    qx = np.maximum(np.maximum(x0 + r - x, x - (x1 - r)), 0.0)
    qy = np.maximum(np.maximum(y0 + r - y, y - (y1 - r)), 0.0)
    inside = (x >= x0) & (x <= x1) & (y >= y0) & (y <= y1)
    return np.clip(r - np.sqrt(qx ** 2 + qy ** 2) + 0.5, 0.0, 1.0) * inside


def text_mask(h, w, text, size, cx, cy, stroke=0, face=FONT):
    """Coverage of text centred on (cx, cy); with stroke, also the outline's."""
    try:
        font = ImageFont.truetype(face, size)
    except OSError:
        package = FONT_PACKAGES.get(face, "its package")
        raise SystemExit(f"make-assets: cannot open the font {face}; install {package} "
                         "(scripts/install-deps)") from None
    img = Image.new("L", (w, h), 0)
    draw = ImageDraw.Draw(img)
    draw.text((cx, cy), text, font=font, fill=255, anchor="mm", stroke_width=stroke, stroke_fill=255)
    return np.asarray(img, dtype=np.float64) / 255.0


def box_blur(a, radius, passes=3):
    """Separable box blur, repeated (close to a Gaussian); a is (h, w) or (h, w, c)."""
    out = a.astype(np.float64)
    for _ in range(passes):
        for axis in (0, 1):
            pad = [(0, 0)] * out.ndim
            pad[axis] = (radius + 1, radius)
            c = np.cumsum(np.pad(out, pad, mode="edge"), axis=axis)
            hi = np.take(c, range(2 * radius + 1, c.shape[axis]), axis=axis)
            lo = np.take(c, range(0, c.shape[axis] - 2 * radius - 1), axis=axis)
            out = (hi - lo) / (2 * radius + 1)
    return out


def vertical(h, w, top, bottom):
    """A vertical colour gradient, (h, w, 3)."""
    t = ((np.arange(h) + 0.5) / h)[:, None, None]
    return np.broadcast_to(np.asarray(top) * (1 - t) + np.asarray(bottom) * t, (h, w, 3)).copy()


def over(base, colour, alpha):
    """Paints colour (3 or (h, w, 3)) over base with coverage alpha (h, w)."""
    a = alpha[..., None]
    return base * (1 - a) + np.asarray(colour) * a


def to_u8(rgb):
    return np.clip(np.round(rgb), 0, 255).astype(np.uint8)


def keyed(rgb, alpha):
    """Opaque where alpha >= 0.5, exactly black elsewhere; a shown pixel is
    never dark enough to become the key colour, even in 16-bit colour."""
    out = to_u8(rgb)
    shown = alpha >= 0.5
    out[~shown] = 0
    r, g, b = (out[..., i] for i in range(3))
    too_dark = shown & (r < 8) & (g < 4) & (b < 8)
    out[too_dark] = (8, 8, 12)
    return out


def save_bmp(pixels, path):
    Image.fromarray(pixels, "RGB").save(path, "BMP")


def save_jpg(rgb, path):
    # Lifted off pure black so no decoded pixel is the key colour.
    Image.fromarray(to_u8(np.maximum(rgb, 6)), "RGB").save(path, "JPEG", quality=88, subsampling=0,
                                                           optimize=False)


def save_png(rgba, path):
    Image.fromarray(rgba, "RGBA").save(path, "PNG", optimize=False)


def stars(h, w, count, seed, max_y):
    """A star field: (h, w) brightness."""
    rng = np.random.default_rng(seed)
    field = np.zeros((h, w))
    xs = rng.integers(0, w, count)
    ys = (rng.integers(0, 1 << 20, count) * max_y) >> 20
    levels = rng.integers(60, 256, count) / 255.0
    for x, y, v in zip(xs, ys, levels):
        field[y, x] = max(field[y, x], v * (1.0 - 0.6 * y / max_y))
    return field + 0.35 * box_blur(field, 1, 1)
