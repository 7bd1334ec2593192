# The start menu pictures: the night-road background with the game's name,
# the three neon buttons and their pressed looks, and the program's icon.
import numpy as np

from . import paint
from .playfield_art import H, W

BUTTON_W, BUTTON_H = 372, 98
MENU_OFFSET = 60  # the menu's own offset in units on a 3:5 screen
HORIZON = 700


def start_menu():
    x, y = paint.grid(H, W)
    rgb = paint.vertical(H, W, (8, 6, 30), (60, 24, 80))
    sun = paint.disc(H, W, W / 2, HORIZON, 105)
    stripes = ((HORIZON - y) % 22 > 5 + (HORIZON - y) / 30).astype(float)
    sun_colour = paint.vertical(H, W, (255, 220, 120), (255, 60, 130))
    rgb = paint.over(rgb, sun_colour, sun * stripes * (y < HORIZON) * 0.75)
    rgb += paint.stars(H, W, 160, seed=3, max_y=HORIZON - 140)[..., None] * np.array([230, 230, 255])
    # the three lanes run from the horizon down to the player
    d = np.clip(y - HORIZON, 0, None)
    ground = y >= HORIZON
    rgb = np.where(ground[..., None], np.array([14, 12, 30.0]) + d[..., None] * 0.1, rgb)
    for i, colour in enumerate(paint.LANE_COLOURS):
        centre = W / 2 + (i - 1) * d * 1.35
        for edge in (-1, 1):
            line = ground & (np.abs(x - (centre + edge * d * 0.42)) < 0.6 + d / 90)
            rgb = paint.over(rgb, colour, line * 0.9)
    rgb = paint.over(rgb, (255, 150, 200), (np.abs(y - HORIZON) < 1.2) * 0.9)
    return title(rgb + 0.8 * paint.box_blur(np.clip(rgb - 130, 0, None), 4))


def title(rgb):
    """The name in neon, leaning forward, with speed streaks behind it."""
    cy = 200
    x, y = paint.grid(H, W)
    for i, (row, reach) in enumerate(((170, 0.55), (188, 0.8), (206, 0.65), (224, 0.4))):
        streak = (np.abs(y - row) < 1.5) & (x < W * reach)
        fade = np.clip(x / (W * reach), 0, 1)
        rgb = paint.over(rgb, (90, 220, 255) if i % 2 else (255, 90, 190), streak * fade * 0.7)
    text = lambda stroke=0: paint.text_mask(H, W, "BEATWICK", 72, W / 2, cy, stroke,  # noqa: E731
                                            paint.FONT_OBLIQUE)
    rgb = rgb + paint.box_blur(text(6), 8)[..., None] * np.array([255, 60, 160]) * 0.9
    rgb = paint.over(rgb, (255, 70, 170), text(3))
    fill = paint.vertical(H, W, (255, 255, 255), (255, 180, 120))
    rgb = paint.over(rgb, fill, text())
    tag = paint.text_mask(H, W, "TAP THE LANES ON THE BEAT", 17, W / 2, cy + 58)
    return paint.over(rgb, (170, 220, 255), tag * 0.9)


def button(label, pressed):
    h, w = BUTTON_H, BUTTON_W
    outer = paint.rounded_box(h, w, 1, 1, w - 1, h - 1, 26)
    inner = paint.rounded_box(h, w, 6, 6, w - 6, h - 6, 21)
    if pressed:
        body = paint.vertical(h, w, (200, 40, 140), (90, 20, 110))
        rim = np.array([255, 230, 120.0])
    else:
        body = paint.vertical(h, w, (40, 60, 150), (16, 20, 70))
        rim = np.array([90, 220, 255.0])
    rgb = paint.over(body, rim, np.clip(outer - inner, 0, 1))
    if not pressed:
        gloss = paint.rounded_box(h, w, 12, 9, w - 12, h / 2, 16)
        rgb = paint.over(rgb, (255, 255, 255), gloss * 0.16)
    shift = 2 if pressed else 0
    shadow = paint.text_mask(h, w, label, 44, w / 2 + 2 + shift, h / 2 + 3 + shift)
    rgb = paint.over(rgb, (10, 10, 40), shadow * 0.8 * inner)
    face = paint.text_mask(h, w, label, 44, w / 2 + shift, h / 2 + shift)
    rgb = paint.over(rgb, (255, 255, 255) if not pressed else (255, 245, 200), face * inner)
    return paint.keyed(rgb, outer)


ICON_SIZES = (48, 64, 128, 256, 512)


def icon(s=64):
    """s x s RGBA: a dark rounded tile, three lanes and a note. Drawn in units
    of the 64-pixel icon, so every size is the same picture."""
    k = s / 64
    x, y = paint.grid(s, s)
    tile = paint.rounded_box(s, s, 0, 0, s, s, 13 * k)
    rgb = paint.vertical(s, s, (20, 14, 60), (60, 24, 90))
    d = np.clip(y - 8 * k, 0, None)
    for i, colour in enumerate(paint.LANE_COLOURS):
        for edge in (-1, 1):
            centre = 32 * k + (i - 1) * d * 0.62 + edge * d * 0.2
            line = (y > 8 * k) & (np.abs(x - centre) < (0.7 + d / k * 0.02) * k)
            rgb = paint.over(rgb, colour, line * 0.9)
    ball = paint.disc(s, s, 32 * k, 42 * k, 11 * k)
    rgb = paint.over(rgb, paint.RED, ball)
    rgb = paint.over(rgb, (255, 255, 255), paint.disc(s, s, 28.5 * k, 38.5 * k, 3.5 * k) * 0.9)
    rgba = np.zeros((s, s, 4), dtype=np.uint8)
    rgba[..., :3] = paint.to_u8(rgb)
    rgba[..., 3] = paint.to_u8(tile * 255)
    return rgba
