#!/usr/bin/python3
# beatwick-chart info on small charts: counts by kind, length, the densest
# ten seconds, the music's tempo, what it says of a chart the game refuses,
# and bad usage.
# Usage: chart_info_test.py BEATWICK_CHART
import pathlib
import re
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]

# (what, chart, expected lines after the file name's, exit status)
CASES = [
    ("every kind", "L 1000\nM +100\nR +100\n< 2000\n> +100\nv +100\nL 20000\n", [
        "7 notes: 2 L, 1 M, 1 R, 1 <, 1 >, 1 v (3 chords)",
        "length: 0:20.2, from the first note's moment in the music at 0:01.2 to the last",
        "densest 10 s: 0.6 notes per second, from 0:01.2",
    ], 0),
    ("densest stretch later", "L 1000\nL 30000\nR +500\nM +500\nR +500\nL +9000\n", [
        "6 notes: 3 L, 1 M, 2 R, 0 <, 0 >, 0 v (0 chords)",
        "length: 0:40.7, from the first note's moment in the music at 0:01.2 to the last",
        "densest 10 s: 0.4 notes per second, from 0:30.2",
    ], 0),
    ("empty", "# nothing yet\n", ["0 notes: 0 L, 0 M, 0 R, 0 <, 0 >, 0 v (0 chords)"], 0),
]


def main():
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        for i, (what, chart, expected, status) in enumerate(CASES):
            path = pathlib.Path(tmp) / f"case{i}.txt"
            path.write_text(chart)
            result = subprocess.run([TOOL, "info", path], capture_output=True, text=True)
            want = [f"{path}: {expected[0]}", *expected[1:]]
            if result.stdout.splitlines() != want or result.returncode != status:
                problems.append(f"{what}: exit {result.returncode}\n  got  {result.stdout.splitlines()}\n  want {want}")
        refused = pathlib.Path(tmp) / "refused.txt"
        refused.write_text("L 1000\nR 900\nM 2000\n")
        result = subprocess.run([TOOL, "info", refused], capture_output=True, text=True)
        lines = result.stdout.splitlines()
        if (result.returncode != 1 or not lines[0].startswith(f"{refused}:2:3: error:")
                or lines[2] != f"{refused}: 1 note: 1 L, 0 M, 0 R, 0 <, 0 >, 0 v (0 chords)"):
            problems.append(f"refused chart: exit {result.returncode}, {lines}")
        # With the music, its tempo: clicks at 120 BPM, and silence that has none.
        chart = pathlib.Path(tmp) / "case0.txt"
        for what, expr, tempo in [("clicks", "sin(2*PI*1000*t)*exp(-90*mod(t,0.5))", 120), ("silence", "0", None)]:
            song = pathlib.Path(tmp) / f"{what}.wav"
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"aevalsrc='{expr}':s=44100:d=12",
                            "-ac", "2", song], check=True)
            result = subprocess.run([TOOL, "info", chart, "--music", song], capture_output=True, text=True)
            m = re.search(r"^tempo: ([\d.]+) BPM", result.stdout, re.M)
            if tempo is None:
                found = result.returncode == 0 and f"tempo: no steady beat in {song}" in result.stdout
            else:
                found = result.returncode == 0 and m and abs(float(m.group(1)) - tempo) <= 1
            if not found:
                problems.append(f"tempo of {what}: exit {result.returncode}, {result.stdout!r} {result.stderr!r}")
        for args in [[], [refused, refused], [pathlib.Path(tmp) / "missing.txt"], [refused, "--music"]]:
            result = subprocess.run([TOOL, "info", *args], capture_output=True, text=True)
            if result.returncode != 2 or not result.stderr:
                problems.append(f"usage {args}: exit {result.returncode}")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
