#!/usr/bin/python3
# beatwick-calibrate on recorded autoplay runs of the game's own track whose
# taps all came a known time late or early: the mean it reports, the offset
# that centres the hits, a tap in the wrong lane counted as a miss, arrow keys
# and a pause followed as the game follows them, and --write rewriting only
# the audio-offset line of device.conf, which the device then starts with.
# Usage: calibrate_test.py BEATWICK_CALIBRATE
import os
import pathlib
import re
import subprocess
import sys
import tempfile

TOOL = pathlib.Path(sys.argv[1]).resolve()
BIN = TOOL.parent
CHART = BIN / "tracks/track1.txt"
UNTIL = 9000
# Lane keys for single notes: the game taps the touch line in their lanes.
KEYS = {"left": 37, "middle": 38, "right": 39}
# Resuming, the game counts the time between its last frame and the pause
# twice: the notes after it are that much (a millisecond here) further on.
PAUSE_AT, PAUSED_MS = 4250, 700


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def script(tmp, late, keys=False, wrong_lane=False, pause=False):
    """An autoplay script of track1 with every tap `late` ms off the middle of the zone."""
    out = tmp / "input.txt"
    subprocess.run([BIN / "autoplay", CHART, "--late", str(late), "--out", out], check=True)
    lines, kind, moved = [], None, False
    for line in out.read_text().splitlines():
        m = re.match(r"# note \d+ (\w+) tick", line)
        if m:
            kind = m.group(1)
        words = line.split()
        if words and words[0].isdigit():
            at = int(words[0])
            if pause and at > PAUSE_AT:
                at += PAUSED_MS
            if keys and kind in KEYS and words[1] in ("down", "up"):
                line = f"{at} key {KEYS[kind]}" if words[1] == "down" else None
            elif wrong_lane and kind == "left" and not moved and words[1] in ("down", "up"):
                line = f"{at} {words[1]} 410 {words[3]}"  # the right lane: the left note is missed
                moved = words[1] == "up"
            else:
                line = " ".join([str(at)] + words[1:])
        if line is not None:
            lines.append(line)
    if pause:
        # A tap on the pause sign pauses the track, any tap resumes it.
        lines += [f"{PAUSE_AT} down 400 330", f"{PAUSE_AT + 20} up 400 330",
                  f"{PAUSE_AT + PAUSED_MS} down 240 100", f"{PAUSE_AT + PAUSED_MS + 20} up 240 100"]
        lines.sort(key=lambda l: int(l.split()[0]) if l.split()[0].isdigit() else -1)
    out.write_text("\n".join(lines) + "\n")
    return out


def record(tmp, name, input_script, env, until=UNTIL):
    replay = tmp / f"{name}.replay"
    subprocess.run([BIN / "beatwick", "--headless", "--clock", "virtual:1", "--audio", "none",
                    "--device-home", tmp / f"home-{name}", "--input", input_script, "--until", str(until),
                    "--record", replay], check=True, capture_output=True, timeout=120, env=env)
    return replay


def calibrate(replay, env, *extra):
    return subprocess.run([TOOL, replay, CHART, *extra], capture_output=True, text=True, env=env)


def measured(result):
    """(hits, misses, mean, offset, offset of the run) from the report."""
    m = re.search(r"judged: (\d+) hits?, (\d+) miss.*\n(?:late|early) by ([+-][\d.]+) ms on average, spread "
                  r"[\d.]+ ms.*\naudio offset (-?\d+) ms centres them \(the run had (-?\d+) ms\)", result.stdout)
    if result.returncode != 0 or not m:
        fail(f"calibrate: exit {result.returncode}, {result.stdout!r} {result.stderr!r}")
    return int(m.group(1)), int(m.group(2)), float(m.group(3)), int(m.group(4)), int(m.group(5))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        env = dict(os.environ, XDG_CONFIG_HOME=str(tmp / "config"))
        runs = {}
        # (what, late ms, script changes, hits missed)
        for what, late, changes, missed in [
            ("late", 40, {}, 0),
            ("early, arrow keys", -30, {"keys": True}, 0),
            ("a tap in the wrong lane", 40, {"wrong_lane": True}, 1),
            ("a pause", 40, {"pause": True}, 0),
        ]:
            until = UNTIL + (PAUSED_MS if "pause" in changes else 0)
            replay = record(tmp, f"run{len(runs)}", script(tmp, late, **changes), env, until)
            hits, misses, mean, offset, had = measured(calibrate(replay, env))
            runs[what] = (hits, replay)
            if abs(mean - late) > 1 or abs(offset + late) > 1 or had != 0 or misses != missed:
                fail(f"{what}: mean {mean}, offset {offset} (run {had}), {misses} misses; want {late}, {-late}, "
                     f"{missed}")
        every = runs["late"][0]
        if every < 10 or [runs[w][0] for w in runs] != [every, every, every - 1, every]:
            fail(f"hits: {runs}")

        # --write rewrites only its own line; the device starts with the new offset and records it.
        conf = tmp / "config/beatwick-device/device.conf"
        conf.parent.mkdir(parents=True)
        conf.write_text("# mine\nzoom = 2\naudio-offset = 5\nkey.A = left\n")
        result = calibrate(runs["late"][1], env, "--write")
        if result.returncode != 0 or f"to {conf}" not in result.stdout:
            fail(f"--write: {result.returncode} {result.stdout!r} {result.stderr!r}")
        if conf.read_text() != "# mine\nzoom = 2\naudio-offset = -40\nkey.A = left\n":
            fail(f"device.conf after --write: {conf.read_text()!r}")
        replay = record(tmp, "tuned", script(tmp, 40), env)
        if "\naudio-offset -40\n" not in replay.read_text()[:200]:
            fail("a run under the written config is not recorded with its offset")
        _, _, mean, offset, had = measured(calibrate(replay, env))
        if had != -40 or offset != -80:
            fail(f"a run with offset -40 that is still 40 ms late: offset {offset}, run {had}")

        # A run that hits nothing, a chart the game refuses, bad usage.
        menu = tmp / "menu.txt"
        menu.write_text("500 down 240 700\n")
        result = calibrate(record(tmp, "menu", menu, env), env)
        if result.returncode != 1 or "nothing to measure" not in result.stderr:
            fail(f"a run without a track: {result.returncode} {result.stderr!r}")
        bad = tmp / "bad.txt"
        bad.write_text("L 1000\nR 900\n")
        result = subprocess.run([TOOL, replay, bad], capture_output=True, text=True)
        if result.returncode != 1 or f"{bad}:2:3: wrong note order on tick 900" not in result.stderr:
            fail(f"a bad chart: {result.returncode} {result.stderr!r}")
        for args in [[], [replay], [tmp / "missing.replay", CHART], [replay, CHART, "--sideways"]]:
            if subprocess.run([TOOL, *args], capture_output=True).returncode != 2:
                fail(f"usage {args} is not refused with status 2")
    return 0


if __name__ == "__main__":
    sys.exit(main())
