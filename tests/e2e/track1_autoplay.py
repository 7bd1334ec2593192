#!/usr/bin/python3
# Plays the whole of track1 with the real program, headless on the virtual
# clock, from an autoplay script: once perfectly, once with taps left out and
# taps moved into a zone with nothing to hit, and once perfectly a chart and
# music of our own given with --tracks to the installed program (the intro
# still its own, from its installed data).
# Checks the HUD's score and streak on a screenshot, the log, the LED and the
# return to the menu against a count of the game's rules.
# Usage: track1_autoplay.py BIN_DIR {perfect|flawed|own}
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

BIN = pathlib.Path(sys.argv[1]).resolve()
PLAY_AT = 1600
PASS_MS = 903  # a note passes the bottom this long after its tick
# Zones (layout x) a tap is moved to: a lane or gap that a single note of
# the given lane does not answer.
WRONG_ZONE = {"left": 205, "middle": 35, "right": 85}
ZONE_X = {35: "left", 85: "leftchord", 120: "middle", 155: "rightchord", 205: "right"}
FULL_CHORD = ("leftchord", "rightchord", "outerchord")


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def autoplay(into, chart):
    script = into / "autoplay.txt"
    subprocess.run([BIN / "autoplay", chart, "--screen", "480x800", "--play-at",
                    str(PLAY_AT), "--out", script], check=True)
    return script.read_text().splitlines()


def own_track(into):
    """A folder with a chart of every kind of note, past a streak of 25, and
    twelve seconds of music: what a player gives with --tracks."""
    into.mkdir()
    kinds = "LMR<>vLRM<" * 3 + "vv>"
    chart = "# our own\n" + "".join(f"{kind} {'1000' if i == 0 else '+250'}\n" for i, kind in enumerate(kinds))
    (into / "track1.txt").write_text(chart)
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=12", "-ac", "2",
                    "-ar", "44100", "-c:a", "aac", "-f", "adts", into / "track1.aac"], check=True)
    return into


def parse_taps(lines):
    """[(kind, tick, down line index)] per note of the script."""
    taps = []
    for i, line in enumerate(lines):
        m = re.match(r"# note \d+ (\w+) tick (-?\d+)", line)
        if m:
            taps.append([m.group(1), int(m.group(2)), i + 1])
    return taps


def flaw(lines, taps):
    """Leaves out some taps and moves others; returns the script and what
    each note's tap became: 'hit', 'omit' or ('wrong', zone name)."""
    n = len(taps)
    singles = [i for i, t in enumerate(taps) if t[0] in WRONG_ZONE]
    omit = {n // 8, n // 8 + 1, n // 2, next(i for i in range(n // 3, n) if taps[i][0] == "outerchord")}
    wrong = {singles[len(singles) // 4], singles[3 * len(singles) // 5], singles[-5]}
    # a wrong tap right after a left-out note, and one moved into a chord gap
    wrong.add(n // 2 + 1 if taps[n // 2 + 1][0] in WRONG_ZONE else n // 2 + 2)
    wrong.add(next(i for i in range(3 * n // 4, n) if taps[i][0] == "right"))
    wrong -= omit
    outcome = ["hit"] * n
    out = list(lines)
    for i in sorted(omit | wrong, reverse=True):
        down = taps[i][2]
        if i in omit:
            outcome[i] = "omit"
            del out[down:down + 2]
            continue
        ux = WRONG_ZONE[taps[i][0]]
        outcome[i] = ("wrong", ZONE_X[ux])
        for k in (down, down + 1):
            at, action, _x, y = out[k].split()
            out[k] = f"{at} {action} {ux * 2} {y}"
    return out, outcome


def expected(taps, outcome):
    """Score, streak, LED flashes and chord log lines by the rules: hits and
    passes in time order; a pass breaks the streak if its note is later than
    the one that began the streak."""
    events = []
    for (kind, tick, _), what in zip(taps, outcome):
        if what == "hit":
            events.append((tick + 261, "hit", kind, tick))
        else:
            events.append((tick + PASS_MS, "pass", kind, tick))
            if what != "omit":
                events.append((tick + 261, "miss", what[1], tick))
    score, streak, multiplier, start, leds, gaps = 0, 0, 1, 0, 0, []
    for _, what, kind, tick in sorted(events):
        if what == "hit":
            points = 2 if kind in FULL_CHORD else 1
            score += multiplier * points
            if streak == 0:
                start = tick
            streak += points
            multiplier = 4 if streak >= 50 else 3 if streak >= 25 else 2 if streak >= 10 else 1
        elif what == "pass" and tick > start or what == "miss":
            streak, multiplier = 0, 1
        if what == "miss":
            leds += 1
        if kind in ("leftchord", "rightchord") and what != "pass":
            gaps.append(kind)
    return score, streak, multiplier, leds, gaps


def glyphs(name):
    strip = np.asarray(Image.open(BIN / "graphics" / name).convert("RGB")).astype(int)
    # as a 16-bit display shows them
    strip = strip & np.array([0xF8, 0xFC, 0xF8])
    return [strip[:, 18 * d:18 * d + 18] for d in range(10)]


def read_cell(shot, x, y, strip):
    """The digit a HUD cell at pixel (x, y) shows, or None for none."""
    seen = shot[y:y + 26, x:x + 18] & np.array([0xF8, 0xFC, 0xF8])
    best, score = None, 0.0
    for d, glyph in enumerate(strip):
        mask = glyph.sum(axis=2) > 0
        match = np.mean(np.all(np.abs(seen - glyph) <= 8, axis=2)[mask])
        if match > score:
            best, score = d, match
    return best if score > 0.97 else None


def read_number(shot, y, strip):
    """The six HUD cells at pixel row y; leading cells may be empty."""
    digits = ""
    for cell in range(6):
        d = read_cell(shot, 28 + 18 * cell, y, strip)
        if d is None and digits:
            fail(f"HUD cell {cell} at y {y} reads as nothing")
        digits += "" if d is None else str(d)
    return int(digits) if digits else None


def installed(into):
    """The program installed under a prefix of its own, as `make install` does."""
    result = subprocess.run(["cmake", "--install", BIN.parent, "--prefix", into], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"cmake --install failed: {result.stdout[-1000:]}{result.stderr[-1000:]}")
    return into / "bin/beatwick"


def run(home, lines, music_end, program, options):
    script = home / "input.txt"
    script.write_text("\n".join(lines) + "\n")
    hud_at, menu_at = music_end - 1500, music_end + 1500
    trace = home / "trace.txt"
    cmd = [program, "--headless", "--clock", "virtual", "--audio", "none",
           "--device-home", home / "device", "--input", script, "--trace", trace,
           "--screenshot", f"{hud_at}:{home / 'hud.png'}", "--screenshot", f"{menu_at}:{home / 'menu.png'}",
           "--until", str(menu_at + 500)] + options
    began = time.monotonic()
    result = subprocess.run(cmd, capture_output=True, text=True, timeout=200)
    seconds = time.monotonic() - began
    if result.returncode != 0:
        fail(f"beatwick exited with {result.returncode}: {result.stderr[-2000:]}")
    print(f"{(menu_at + 500) / 1000:.1f} s of device time in {seconds:.1f} s "
          f"({(menu_at + 500) / 1000 / seconds:.0f}x)")
    return trace


def music_length_ms(tracks):
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", tracks / "track1.aac", "-f", "s16le", "-ac", "2",
                          "pipe:1"], capture_output=True, check=True).stdout
    return len(out) // 4 * 1000 // 44100


def check_music_layers(trace):
    """The intro, which our folder lacks, from the program's own; the track's music from ours."""
    rendered = [line for line in open(trace) if " RenderFile(" in line]
    want = [r'RenderFile\("\\\\Program Files\\\\beatwick\\\\\\\\tracks\\\\intro\.aac", NULL\) -> 0x0$',
            r'RenderFile\("\\\\Program Files\\\\beatwick\\\\\\\\tracks\\\\track1\.aac", NULL\) -> 0x0$']
    if len(rendered) != 2 or not all(re.search(w, r) for w, r in zip(want, rendered)):
        fail(f"music rendered: {rendered}")


def main():
    mode = sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        home = pathlib.Path(tmp)
        tracks = own_track(home / "mine") if mode == "own" else BIN / "tracks"
        lines = autoplay(home, tracks / "track1.txt")
        taps = parse_taps(lines)
        outcome = ["hit"] * len(taps)
        if mode == "flawed":
            lines, outcome = flaw(lines, taps)
        music_end = PLAY_AT + music_length_ms(tracks)
        if taps[-1][1] + PASS_MS + PLAY_AT >= music_end - 1500:
            fail("the last note has not passed when the HUD is read")
        program = installed(home / "usr") if mode == "own" else BIN / "beatwick"
        trace = run(home, lines, music_end, program, ["--tracks", tracks] if mode == "own" else [])
        if mode == "own":
            check_music_layers(trace)
        score, streak, multiplier, leds, gaps = expected(taps, outcome)

        shot = np.asarray(Image.open(home / "hud.png").convert("RGB")).astype(int)
        seen_score = read_number(shot, 316, glyphs("numbers.bmp"))
        seen_streak = read_number(shot, 402, glyphs("numbers_streak.bmp"))
        # the badge's digit, drawn only from multiplier 2 on
        seen_multiplier = read_cell(shot, 20, 286, glyphs("numbers_streak.bmp")) or 1
        if (seen_score, seen_streak, seen_multiplier) != (score, streak, multiplier):
            fail(f"HUD shows score {seen_score} streak {seen_streak} x{seen_multiplier}, "
                 f"the rules give {score}, {streak} and x{multiplier}")

        log = (home / "device/storage/Program Files/beatwick/log.txt").read_text()
        want = "Initialization\n" + "".join(g + "\n" for g in gaps) + "Exiting..."
        if log != want:
            fail(f"log.txt differs: {len(log)} characters, expected {len(want)}; starts {log[:80]!r}")

        lit = sum(1 for line in open(trace) if re.search(r"NLedSetDevice\(.*LedNum=1, OffOnBlink=1\)", line))
        if lit != leds:
            fail(f"LED 1 lit {lit} times, expected {leds}")

        menu = Image.open(home / "menu.png").convert("RGB")
        button = np.asarray(Image.open(BIN / "graphics/play.bmp").convert("RGB")).astype(int)
        top_left = np.asarray(menu).astype(int)[320:320 + 98, 56:56 + 372] & np.array([0xF8, 0xFC, 0xF8])
        shown = button.sum(axis=2) > 0
        if np.mean(np.all(np.abs(top_left - (button & np.array([0xF8, 0xFC, 0xF8]))) <= 8, axis=2)[shown]) < 0.97:
            fail("the menu with its Play button at rest is not shown after the track")
        print(f"{mode}: score {score}, streak {streak}, x{multiplier}, {leds} LED flashes, {len(gaps)} chord lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
