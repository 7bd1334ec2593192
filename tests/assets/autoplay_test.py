#!/usr/bin/python3
# The autoplay tool on small charts: which zone and when it taps each kind of
# note on screens of different shapes, and how it refuses bad input.
# Usage: autoplay_test.py AUTOPLAY FIXTURES_DIR {taps|same-tick|refusals}
import pathlib
import subprocess
import sys

TOOL, FIXTURES = sys.argv[1], pathlib.Path(sys.argv[2])
KINDS = FIXTURES / "autoplay_kinds.txt"
PLAY_AT = 1000
# (tick, zone x in layout units) of the notes in autoplay_kinds.txt: the
# outer chord is hit in the middle lane, the others in their lane or gap.
NOTES = [(100, 35), (400, 120), (800, 205), (1100, 85), (1400, 155), (1700, 120)]
# screen, scale, tap y in pixels, centre of the Play button
SCREENS = [("240x320", 1, 261, (121, 124)), ("480x800", 2, 682, (242, 369)), ("480x480", 2, 362, (242, 89))]

failures = []


def run(*args):
    return subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True)


def events(script):
    return [line.split() for line in script.splitlines() if line and not line.startswith("#")]


def taps_on(screen, scale, y, play):
    result = run(KINDS, "--screen", screen, "--play-at", PLAY_AT)
    if result.returncode != 0:
        return [f"{screen}: exit {result.returncode} {result.stderr}"]
    got = events(result.stdout)
    want = [[str(PLAY_AT - 50), "down", *map(str, play)], [str(PLAY_AT), "up", *map(str, play)]]
    for tick, ux in NOTES:
        at = PLAY_AT + tick + 261
        want += [[str(at), "down", str(ux * scale), str(y)], [str(at + 40), "up", str(ux * scale), str(y)]]
    return [] if got == want else [f"{screen}: script {got} instead of {want}"]


def same_tick():
    """Notes of one tick a millisecond apart, a chord's full touch before the
    single that shares its lane, and the next tick's tap pushed on."""
    result = run(FIXTURES / "autoplay_same_tick.txt", "--play-at", PLAY_AT)
    if result.returncode != 0:
        return [f"same tick: exit {result.returncode} {result.stderr}"]
    at = PLAY_AT + 261
    want = [[str(PLAY_AT - 50), "down", "242", "369"], [str(PLAY_AT), "up", "242", "369"]]
    # (down, up, zone): an up waits 40 ms unless the next down comes sooner
    for down, up, x in [(1000, 1000, 35), (1001, 1041, 205), (2000, 2000, 85), (2001, 2001, 120), (2002, 2042, 35)]:
        want += [[str(at + down), "down", str(x * 2), "682"], [str(at + up), "up", str(x * 2), "682"]]
    got = events(result.stdout)
    return [] if got == want else [f"same tick: {got} instead of {want}"]


def refusals():
    problems = []
    for args, status, words in [
        ((FIXTURES / "autoplay_out_of_order.txt",), 1, "wrong note order on tick 100"),
        ((FIXTURES / "missing.txt",), 1, "cannot open"),
        ((FIXTURES / "autoplay_unplayable.txt",), 1,
         f"{FIXTURES / 'autoplay_unplayable.txt'}:3: no single stylus can hit this note"),
        ((KINDS, "--screen", "480by800"), 2, "usage"),
        ((KINDS, "--play-at", "10"), 2, "usage"),
        ((KINDS, "--screen", "800x480"), 2, "hit zone lies below the screen"),
        ((), 2, "usage"),
    ]:
        result = run(*args)
        if result.returncode != status or words not in result.stderr or result.stdout:
            problems.append(f"{args}: exit {result.returncode}, {result.stderr!r}")
    return problems


def main():
    case = sys.argv[3]
    if case == "refusals":
        problems = refusals()
    elif case == "same-tick":
        problems = same_tick()
    else:
        problems = sum((taps_on(*s) for s in SCREENS), [])
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
