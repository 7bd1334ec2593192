# The playfield pictures for a 480 x 800 screen: the night road whose three
# lanes follow the notes' perspective, the three flash strips built from it,
# and the glossy note heads (single look left, ringed chord look right).
import numpy as np

from . import paint

W, H = 480, 800
SCALE = 2
OFFSET = 80  # playfield offset in layout units on a 3:5 screen
TOP = OFFSET + 90  # where the lanes meet, units
CENTRE = 120
SPREAD = 88 / 230
GROWTH = 60 / 230
ZONE_TOP = OFFSET + 246
ZONE_MID = OFFSET + 261
TOUCH_LINE = OFFSET + 240
HEAD = 120  # a note image's half is this square


def lane_bounds(d):
    """Left and right x (units) of the three lanes at descent d below TOP,
    as the heads sweep them: left lane, middle lane, right lane."""
    inner, outer, half = SPREAD * d, (SPREAD + GROWTH) * d, GROWTH * d / 2
    return ((CENTRE - outer, CENTRE - inner), (CENTRE - half, CENTRE + half),
            (CENTRE + inner, CENTRE + outer))


def sky(x, y):
    horizon = TOP * SCALE
    rgb = paint.vertical(H, W, (6, 8, 26), (70, 30, 90))
    glow = np.clip(1 - np.abs(y - horizon) / 160.0, 0, 1) ** 2
    rgb = paint.over(rgb, (255, 120, 90), glow * 0.35)
    rgb += paint.stars(H, W, 220, seed=7, max_y=horizon - 20)[..., None] * np.array([230, 230, 255])
    return rgb


def skyline(rgb, x, y):
    """Dark towers on the horizon with a few lit windows."""
    rng = np.random.default_rng(11)
    horizon = TOP * SCALE
    heights = np.zeros(W)
    px = 0
    while px < W:
        width = int(rng.integers(14, 40))
        heights[px:px + width] = rng.integers(12, 70)
        px += width + int(rng.integers(0, 4))
    tower = (y < horizon) & (y > horizon - heights[None, :].repeat(H, 0))
    rgb = paint.over(rgb, (20, 16, 42), tower.astype(float))
    windows = tower & ((x.astype(int) % 6) < 2) & ((y.astype(int) % 7) < 2)
    lit = windows & (rng.random((H, W)) < 0.18)
    return paint.over(rgb, (255, 200, 110), lit * 0.8)


def road(rgb, x, y):
    d = y / SCALE - TOP
    below = d > 0
    ux = x / SCALE
    edge = (SPREAD + GROWTH) * d + 14 * d / 230
    surface = below & (np.abs(ux - CENTRE) <= edge)
    shade = np.clip(d / 230, 0, 1)[..., None]
    asphalt = np.array([18, 18, 34.0]) * (1 - shade) + np.array([34, 32, 54.0]) * shade
    ground = np.array([10, 12, 24.0]) * (1 - shade) + np.array([14, 18, 30.0]) * shade
    rgb = np.where(below[..., None], ground, rgb)
    rgb = np.where(surface[..., None], asphalt, rgb)
    # road edges
    rim = below & (np.abs(np.abs(ux - CENTRE) - edge) < 0.6 + d / 230)
    rgb = paint.over(rgb, (200, 190, 255), rim * 0.55)
    for i, (lo, hi) in enumerate(lane_bounds(d)):
        colour = paint.LANE_COLOURS[i]
        inside = below & (ux >= lo) & (ux <= hi)
        rgb = paint.over(rgb, colour * 0.55, inside * (0.10 + 0.18 * shade[..., 0]))
        width = 0.35 + 0.9 * d / 230
        line = below & ((np.abs(ux - lo) < width) | (np.abs(ux - hi) < width))
        rgb = paint.over(rgb, colour, line * 0.85)
    # dashes down the middle of each gap, closer together towards the horizon
    dash = (np.floor(np.sqrt(np.maximum(d, 0)) * 1.6) % 2) == 0
    for sign in (-1, 1):
        gap = CENTRE + sign * (GROWTH / 2 + SPREAD) / 2 * d
        mark = below & dash & (np.abs(ux - gap) < 0.25 + 0.5 * d / 230)
        rgb = paint.over(rgb, (190, 190, 210), mark * 0.6)
    return rgb


def glow_lines(rgb):
    """A soft halo around everything bright: the lanes read as neon."""
    bright = np.clip(rgb - 120, 0, None)
    return rgb + 0.9 * paint.box_blur(bright, 4)


def hit_band(rgb, x, y):
    uy = y / SCALE
    d_top = ZONE_TOP - TOP
    band_bottom = ZONE_TOP + GROWTH * d_top  # the zone's upper edge plus a head
    in_band = (uy >= ZONE_TOP) & (uy <= band_bottom)
    rgb = paint.over(rgb, (255, 255, 255), in_band * 0.08)
    for edge in (ZONE_TOP, band_bottom):
        rgb = paint.over(rgb, (235, 240, 255), (np.abs(uy - edge) < 0.7) * 0.85)
    # target rings where the heads stand mid-zone
    d = ZONE_MID - TOP
    size = int(d * GROWTH) * SCALE
    top = ZONE_MID * SCALE
    lefts = (int((CENTRE - SPREAD * d - int(d * GROWTH)) * SCALE),
             (CENTRE - (int(d * GROWTH) + int(d * GROWTH) % 2) // 2) * SCALE,
             int((CENTRE + SPREAD * d) * SCALE))
    for i, left in enumerate(lefts):
        r = size / 2
        target = paint.ring(H, W, left + r, top + r, r - 4, r - 1)
        rgb = paint.over(rgb, paint.LANE_COLOURS[i] * 0.5 + 110, target * 0.75)
    touch = (np.abs(uy - TOUCH_LINE) < 0.5) & ((x.astype(int) // 8) % 2 == 0)
    return paint.over(rgb, (200, 200, 230), touch * 0.5)


def controls(rgb):
    """Pause sign in the pause zone, a tab in the back zone's corner."""
    cx, cy = 197.5 * SCALE, (85 + OFFSET) * SCALE
    plate = paint.rounded_box(H, W, cx - 34, cy - 34, cx + 34, cy + 34, 14)
    rgb = paint.over(rgb, (60, 60, 110), plate * 0.45)
    bars = paint.rounded_box(H, W, cx - 16, cy - 18, cx - 6, cy + 18, 3)
    bars += paint.rounded_box(H, W, cx + 6, cy - 18, cx + 16, cy + 18, 3)
    rgb = paint.over(rgb, (210, 210, 240), np.clip(bars, 0, 1) * 0.8)
    # the back zone: a dim corner tab, under the game's frame counter
    corner = paint.disc(H, W, W, 0, 40 * SCALE / 2)
    return paint.over(rgb, (90, 70, 140), corner * 0.35)


def background():
    x, y = paint.grid(H, W)
    rgb = skyline(sky(x, y), x, y)
    rgb = glow_lines(road(rgb, x, y))
    rgb = controls(hit_band(rgb, x, y))
    vignette = 1 - 0.35 * ((x - W / 2) / W) ** 2 - 0.25 * ((y - H / 2) / H) ** 2
    return rgb * vignette[..., None]


def flash_strip(base, lane):
    """Three frames side by side: a neon glow that climbs from the hit band
    and brightens the lines; the game shows them 0, 1, 2, 1, 0."""
    colour = paint.LANE_COLOURS[lane]
    x, y = paint.grid(H, W)
    band = ZONE_MID * SCALE
    frames = []
    for reach, strength in ((150, 0.45), (320, 0.75), (620, 1.0)):
        rise = np.clip(band - y, 0, None)
        shape = 1 / (1 + (rise / reach) ** 2) * (1 - 0.4 * np.clip((y - band) / 160, 0, 1))
        light = (strength * shape)[..., None]
        frame = base * (1 - 0.35 * light) + colour * 0.85 * light
        frame += 0.6 * strength * np.clip(base - 80, 0, None) * (colour / 255)
        frames.append(frame)
    return np.concatenate(frames, axis=1)


def sphere(colour, h, w, r):
    """A glossy ball centred in an h x w tile: shading, rim light, highlight."""
    cx, cy = w / 2, h / 2
    x, y = paint.grid(h, w)
    nx, ny = (x - cx) / r, (y - cy) / r
    nz = np.sqrt(np.clip(1 - nx ** 2 - ny ** 2, 0, 1))
    light = np.clip(-0.45 * nx - 0.55 * ny + 0.7 * nz, 0, 1)
    rgb = colour * (0.35 + 0.75 * light)[..., None]
    rim = np.clip((np.sqrt(nx ** 2 + ny ** 2) - 0.82) / 0.18, 0, 1)
    rgb = paint.over(rgb, colour * 0.5 + 127, rim * 0.45)
    spot = np.clip(1 - np.sqrt((nx + 0.35) ** 2 + (ny + 0.42) ** 2) / 0.38, 0, 1)
    spot = spot * np.sqrt(spot)  # no pow: its last bit may vary between CPUs
    rgb = paint.over(rgb, (255, 255, 255), spot * 0.9)
    return rgb, paint.disc(h, w, cx, cy, r)


def note_image(lane):
    colour = paint.LANE_COLOURS[lane]
    single, alpha_single = sphere(colour, HEAD, HEAD, 55)
    chord, alpha_chord = sphere(colour, HEAD, HEAD, 55)
    c = HEAD / 2
    silver = paint.ring(HEAD, HEAD, c, c, 36, 46)
    chord = paint.over(chord, (235, 240, 250), silver * 0.95)
    chord = paint.over(chord, colour * 0.35, paint.ring(HEAD, HEAD, c, c, 33, 36))
    core = paint.disc(HEAD, HEAD, c, c, 14)
    chord = paint.over(chord, (250, 250, 255), core * 0.9)
    rgb = np.concatenate([single, chord], axis=1)
    alpha = np.concatenate([alpha_single, alpha_chord], axis=1)
    return paint.keyed(rgb, alpha)
