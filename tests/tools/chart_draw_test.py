#!/usr/bin/python3
# beatwick-chart draw: the picture's size follows the chart's length, notes
# sit in their lanes in their colours at their moments, chords are joined,
# and the music's loudness shows beside the lanes.
# Usage: chart_draw_test.py BEATWICK_CHART
import pathlib
import subprocess
import sys
import tempfile

from PIL import Image

TOOL = sys.argv[1]
GREEN, RED, BLUE, WHITE = (40, 210, 60), (230, 50, 50), (60, 110, 250), (255, 255, 255)
BACKGROUND, LOUDNESS = (24, 24, 28), (150, 150, 160)


def main():
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        chart = tmp / "chart.txt"
        # moments (tick + 261): 1261 ms in column 0, 3261 ms, and 12261 ms in column 1
        chart.write_text("L 1000\n< 3000\nR 12000\n")
        png = tmp / "chart.png"
        result = subprocess.run([TOOL, "draw", chart, "--out", png], capture_output=True, text=True)
        if result.returncode != 0:
            print("FAIL: draw exited with", result.returncode, result.stderr)
            return 1
        image = Image.open(png).convert("RGB")
        if image.size != (240, 532):
            problems.append(f"two columns of ten seconds are {image.size}, not 240 x 532")
        # (x, y) -> colour: a column is 24 px of loudness then lanes of 24 px
        # from x 40; a second is 50 px from y 16.
        for (x, y), colour, what in [
            ((52, 79), GREEN, "the left note in the left lane"),
            ((52, 178), GREEN, "the chord's left head"),
            ((76, 178), RED, "the chord's middle head"),
            ((64, 179), WHITE, "the line joining the chord"),
            ((211, 129), BLUE, "the right note in the second column's right lane"),
            ((5, 5), BACKGROUND, "the margin"),
        ]:
            if image.getpixel((x, y)) != colour:
                problems.append(f"{what}: pixel {(x, y)} is {image.getpixel((x, y))}, not {colour}")
        for x in (52, 76, 100):
            if image.getpixel((x, 300)) in (GREEN, RED, BLUE, BACKGROUND):
                problems.append(f"lane at x {x} has no shade of its own where no note is")

        song = tmp / "song.wav"
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "aevalsrc='sin(2*PI*800*t)*lt(mod(t,1),0.2)':s=44100:d=4", song], check=True)
        result = subprocess.run([TOOL, "draw", chart, "--music", song, "--out", png], capture_output=True, text=True)
        image = Image.open(png).convert("RGB")
        # sound in the first 0.2 s of every second, silence after
        if result.returncode != 0 or image.getpixel((17, 16 + 5)) != LOUDNESS or image.getpixel((17, 16 + 30)) == LOUDNESS:
            problems.append(f"loudness strip: exit {result.returncode}, {image.getpixel((17, 21))}")
        for args in [[chart], [chart, "--out"], [tmp / "missing.txt", "--out", png]]:
            if subprocess.run([TOOL, "draw", *args], capture_output=True).returncode != 2:
                problems.append(f"usage {args} is not refused with status 2")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
