#!/usr/bin/python3
# The committed track1 chart as the game reads it (through the autoplay tool,
# which uses the game's chart reader): no ordering error, its size and kinds,
# every note mid-zone on an eighth of the music's beat, a denser chorus, and
# comments that name the score's sections.
# Usage: track1_chart.py AUTOPLAY SOURCE_DIR
import pathlib
import re
import subprocess
import sys

TOOL, SOURCE = sys.argv[1], pathlib.Path(sys.argv[2])
CHART = SOURCE / "assets/tracks/track1.txt"
sys.path.insert(0, str(SOURCE / "tools"))

from assets_lib import score  # noqa: E402

HIT_CENTRE_MS = 261  # a note is mid-zone this long after its tick
PLAY_AT = 1000
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def notes_as_the_game_reads_them():
    """[(kind, tick)]; the tool refuses a chart with an ordering error."""
    result = subprocess.run([TOOL, CHART, "--screen", "480x800", "--play-at", str(PLAY_AT)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        print("FAIL: the game's reader refuses the chart:", result.stderr.strip())
        sys.exit(1)
    return [(m.group(1), int(m.group(2)))
            for m in re.finditer(r"^# note \d+ (\w+) tick (-?\d+)$", result.stdout, re.MULTILINE)]


def main():
    notes = notes_as_the_game_reads_them()
    kinds = {kind for kind, _ in notes}
    ticks = [tick for _, tick in notes]
    check(250 <= len(notes) <= 500, f"{len(notes)} notes, not 250 to 500")
    check(kinds == {"left", "middle", "right", "leftchord", "rightchord", "outerchord"},
          f"kinds used: {sorted(kinds)}")
    check(ticks[0] > 0 and all(b > a for a, b in zip(ticks, ticks[1:])), "ticks not positive and increasing")

    music = score.track1()
    eighth = music.beat_ms / 2
    off_beat = [t for t in ticks if (t + HIT_CENTRE_MS - music.lead_in_ms) % eighth]
    check(not off_beat, f"{len(off_beat)} notes not mid-zone on an eighth of the beat, first at tick {off_beat[:1]}")

    # Notes per bar, by the kind of section their beat falls in.
    per_style = {}
    for tick in ticks:
        beat = (tick + HIT_CENTRE_MS - music.lead_in_ms) / music.beat_ms
        style = music.section_at(beat).style
        per_style[style] = per_style.get(style, 0) + 1
    bars = {}
    for section in music.sections:
        bars[section.style] = bars.get(section.style, 0) + section.bars
    density = {style: per_style.get(style, 0) / bars[style] for style in bars}
    chorus = min(density[s] for s in ("chorus", "final"))
    others = max(d for s, d in density.items() if s not in ("chorus", "final"))
    check(chorus > others, f"notes per bar by section kind: {density}")

    comments = [line for line in CHART.read_text().splitlines() if line.startswith("#")]
    for section in music.sections:
        check(any(section.name in line for line in comments), f"no comment names the section {section.name}")

    for f in failures:
        print("FAIL:", f)
    print(f"{len(notes)} notes; notes per bar {', '.join(f'{s} {d:.1f}' for s, d in density.items())}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
