#!/usr/bin/python3
# beatwick-chart make on songs made here with ffmpeg: a click track at a
# known tempo, a piece whose tempo changes, a 3-second clip and silence. The
# tempo must come out within 1 BPM, nine notes in ten within 25 ms of a
# click, the chart clean for the checker, and the track played perfectly by
# autoplay in the real program, headless, from its folder given with --tracks.
# A chart with notes of one tick is played perfectly the same way.
# Usage: chart_make_test.py BEATWICK_CHART {click|change|clip|same-tick|silence}
import os
import pathlib
import pty
import re
import subprocess
import sys
import tempfile

TOOL = pathlib.Path(sys.argv[1]).resolve()
BIN = TOOL.parent
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import track1_autoplay as play  # noqa: E402  (its HUD reading and scoring rules)

play.BIN = BIN
PLAY_AT = 1600


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def click_track(path, seconds, sections):
    """Clicks from (start, bpm) sections, the first of every four higher and
    louder; returns the click times in ms."""
    clicks, parts = [], []
    for i, (start, bpm) in enumerate(sections):
        end = sections[i + 1][0] if i + 1 < len(sections) else seconds
        period = 60 / bpm
        n = int((end - start) / period + 1e-9)
        clicks += [round((start + k * period) * 1000, 3) for k in range(n)]
        phase = f"(t-{start})"
        beat = f"mod({phase},{period * 4})"
        accent = f"lt({beat},{period / 2})"
        parts.append((start, end, f"(0.35+0.45*{accent})*sin(2*PI*(900+900*{accent})*t)*exp(-90*mod({phase},{period}))"))
    expr = "0"
    for start, end, part in reversed(parts):
        expr = f"if(between(t,{start},{end}),{part},{expr})"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"aevalsrc='{expr}':s=44100:d={seconds}",
                    "-ac", "2", path], check=True)
    return clicks


def make(song, out, *extra):
    return subprocess.run([TOOL, "make", song, "--out", out, *extra], capture_output=True, text=True)


def note_moments(chart):
    return [int(line.split()[1]) + 261 for line in chart.read_text().splitlines() if line and line[0] in "LMR<>v"]


def perfect_score(taps):
    """Score and streak when every tap, in the script's order, hits fully."""
    score, streak, multiplier = 0, 0, 1
    for kind, _, _ in taps:
        points = 2 if kind in play.FULL_CHORD else 1
        score += multiplier * points
        streak += points
        multiplier = 4 if streak >= 50 else 3 if streak >= 25 else 2 if streak >= 10 else 1
    return score, streak


def play_perfectly(tracks):
    """Autoplays the chart in the real program through --tracks; checks score, streak and LED."""
    with tempfile.TemporaryDirectory() as tmp:
        home = pathlib.Path(tmp)
        script = home / "input.txt"
        subprocess.run([BIN / "autoplay", tracks / "track1.txt", "--play-at", str(PLAY_AT), "--out", script],
                       check=True)
        lines = script.read_text().splitlines()
        taps = play.parse_taps(lines)
        shot_at = PLAY_AT + taps[-1][1] + 261 + 100
        trace = home / "trace.txt"
        subprocess.run([BIN / "beatwick", "--headless", "--clock", "virtual", "--audio", "none", "--tracks", tracks,
                        "--device-home", home / "device", "--input", script, "--trace", trace,
                        "--screenshot", f"{shot_at}:{home / 'hud.png'}", "--until", str(shot_at + 200)],
                       check=True, capture_output=True, timeout=120)
        score, streak = perfect_score(taps)
        import numpy as np
        from PIL import Image
        shot = np.asarray(Image.open(home / "hud.png").convert("RGB")).astype(int)
        seen = (play.read_number(shot, 316, play.glyphs("numbers.bmp")),
                play.read_number(shot, 402, play.glyphs("numbers_streak.bmp")))
        if seen != (score, streak):
            fail(f"the HUD shows score and streak {seen} after autoplay, a perfect run gives {(score, streak)}")
        misses = sum(1 for line in open(trace) if re.search(r"NLedSetDevice\(.*LedNum=1, OffOnBlink=1\)", line))
        if misses:
            fail(f"{misses} misses lit the LED")


def made_track(tmp, song, clicks, bpm=None, *extra):
    out = tmp / "track"
    result = make(song, out, *extra)
    if result.returncode != 0:
        fail(f"make exited with {result.returncode}: {result.stderr}")
    if bpm is not None:
        m = re.search(r"tempo ([\d.]+) BPM", result.stdout)
        if not m or abs(float(m.group(1)) - bpm) > 1:
            fail(f"tempo {m and m.group(1)} instead of {bpm}: {result.stdout}")
    moments = note_moments(out / "track1.txt")
    near = [m for m in moments if min(abs(m - c) for c in clicks) <= 25]
    if not moments or len(near) < 0.9 * len(moments):
        fail(f"{len(near)} of {len(moments)} notes within 25 ms of a click")
    checked = subprocess.run([TOOL, "check", out / "track1.txt"], capture_output=True, text=True)
    if checked.returncode != 0 or checked.stdout.strip() != "1 chart checked: 0 errors, 0 warnings":
        fail(f"the made chart is not clean: {checked.stdout}")
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=format_name:stream=codec_name",
                            "-of", "csv=p=0", out / "track1.aac"], capture_output=True, text=True).stdout.split()
    if probe != ["aac", "aac"]:
        fail(f"track1.aac is {probe}, not AAC in ADTS")
    return out, moments, result


def main():
    case = sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        song = tmp / "song.wav"
        if case == "click":
            clicks = click_track(song, 24, [(0, 120)])
            out, moments, _ = made_track(tmp, song, clicks, 120)
            chords = sum(1 for line in (out / "track1.txt").read_text().splitlines() if line and line[0] in "<>v")
            if chords == 0:
                fail("no chord on the accented downbeats")
            # Easy is sparser than hard, and the seed changes the lanes only.
            easy = make(song, tmp / "easy", "--level", "easy")
            hard = make(song, tmp / "hard", "--level", "hard", "--seed", "7")
            if easy.returncode or hard.returncode:
                fail(f"levels: {easy.stderr} {hard.stderr}")
            if not len(note_moments(tmp / "easy/track1.txt")) <= len(moments) <= len(note_moments(tmp / "hard/track1.txt")):
                fail("the levels are not in order of density")
            # On a terminal, a song this long shows a progress bar on stderr.
            leader, follower = pty.openpty()
            shown = subprocess.Popen([TOOL, "make", song, "--out", tmp / "bar"], stderr=follower,
                                     stdout=subprocess.DEVNULL)
            os.close(follower)  # read while it runs, so a full terminal never stops it
            bar = b""
            try:
                while chunk := os.read(leader, 65536):
                    bar += chunk
            except OSError:  # the terminal's other end is closed: all is read
                pass
            os.close(leader)
            shown.wait()
            bar = bar.decode()
            if shown.returncode != 0 or "analysing" not in bar or "100%" not in bar:
                fail(f"no progress bar on a terminal: {bar!r}")
            again = make(song, out)
            if again.returncode != 1 or "--force" not in again.stderr:
                fail(f"make wrote over a track without --force: {again.returncode} {again.stderr}")
            play_perfectly(out)
        elif case == "change":
            clicks = click_track(song, 36, [(0, 100), (18, 140)])
            out, moments, result = made_track(tmp, song, clicks, None, "--level", "hard")
            text = (out / "track1.txt").read_text()
            tempos = [float(t) for t in re.findall(r"from [\d:.]+: ([\d.]+) BPM", text)]
            if not any(abs(t - 100) <= 1 for t in tempos) or not any(abs(t - 140) <= 1 for t in tempos):
                fail(f"tempo sections {tempos}, not 100 then 140")
            if not any(m > 20000 for m in moments):
                fail("no notes after the tempo change")
            play_perfectly(out)
        elif case == "clip":
            clicks = click_track(song, 3, [(0, 120)])
            out, _, result = made_track(tmp, song, clicks)
            if result.stderr:
                fail(f"a 3-second song shows progress or other noise: {result.stderr!r}")
            play_perfectly(out)
        elif case == "same-tick":
            # Notes of one tick, each pair hit fully by autoplay's taps a millisecond apart.
            clicks = click_track(song, 8, [(0, 120)])
            out, _, _ = made_track(tmp, song, clicks)
            (out / "track1.txt").write_text("L 1239\nR +0\n< 2239\nM +0\nM 3239\nv +0\n> 4239\nL +0\nR 5239\nR +0\n")
            play_perfectly(out)
        else:
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t",
                            "8", song], check=True)
            result = make(song, tmp / "silent")
            if result.returncode != 1 or "no onsets" not in result.stderr or (tmp / "silent").exists():
                fail(f"silence: exit {result.returncode}, {result.stderr!r}")
            result = make(tmp / "missing.wav", tmp / "missing")
            if result.returncode != 2 or "cannot open" not in result.stderr:
                fail(f"a missing song: exit {result.returncode}, {result.stderr!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
