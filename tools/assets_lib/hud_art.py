# The head-up display's pictures: two digit strips (score in ice white, streak
# in amber), ten 18 x 26 cells each, and the round multiplier badge.
import numpy as np

from . import paint

CELL_W, CELL_H = 18, 26


def digit_strip(top, bottom, outline):
    h, w = CELL_H, CELL_W * 10
    face = np.zeros((h, w))
    edge = np.zeros((h, w))
    for digit in range(10):
        cx = CELL_W * digit + CELL_W / 2
        face += paint.text_mask(h, w, str(digit), 23, cx, h / 2)
        edge += paint.text_mask(h, w, str(digit), 23, cx, h / 2, stroke=2)
    face, edge = np.clip(face, 0, 1), np.clip(edge, 0, 1)
    fill = paint.vertical(h, w, top, bottom)
    rgb = paint.over(np.broadcast_to(np.asarray(outline, float), (h, w, 3)), fill, face)
    return paint.keyed(rgb, np.where(edge > 0.3, 1.0, 0.0))


def score_digits():
    return digit_strip((255, 255, 255), (140, 220, 255), (20, 30, 80))


def streak_digits():
    return digit_strip((255, 240, 150), (255, 140, 40), (70, 20, 10))


def badge():
    """32 x 32; the game draws the multiplier's digit over its middle."""
    s = 32
    x, y = paint.grid(s, s)
    outer = paint.disc(s, s, 16, 16, 15.5)
    rgb = paint.vertical(s, s, (255, 90, 170), (140, 30, 160))
    rgb = paint.over(rgb, (255, 220, 120), paint.ring(s, s, 16, 16, 13, 15.5))
    cross = (np.abs(np.abs(x - 5.5) - np.abs(y - 16)) < 0.9) & (np.abs(x - 5.5) < 3) & (np.abs(y - 16) < 3)
    rgb = paint.over(rgb, (255, 255, 255), cross.astype(float))
    return paint.keyed(rgb, outer)
