# Derives the chart of a piece from its score: melody onsets become single
# notes whose lane follows the melody's contour, the chorus adds the bells'
# off-notes and chords on the downbeats. Writes the chart text.

# A note is in the middle of its hit zone this long after its tick.
HIT_CENTRE_MS = 261
LANES = "LMR"
CHORD_FOR_LANE = {0: "<", 1: "v", 2: ">"}
DENSE = ("chorus", "final")


def band_lane(pitch, low, high):
    """Lane by where the pitch lies in its section's range: low, middle, high."""
    third = (high - low + 1) / 3
    return min(2, int((pitch - low) / third))


def contour_lane(lane, delta):
    if delta == 0:
        return lane
    step = 2 if abs(delta) >= 7 else 1
    return max(0, min(2, lane + (step if delta > 0 else -step)))


def melody_events(score):
    """{beat: lane} for every melody onset (of the loudest voice, not its octaves):
    each bar starts in the lane of its pitch band, then follows the contour."""
    events = {}
    tones = {}
    for tone in sorted(score.melody, key=lambda t: (t.beat, -t.velocity)):
        tones.setdefault(tone.beat, tone.pitch)
    ranges = {}
    for beat, pitch in tones.items():
        low, high = ranges.get(score.section_at(beat).name, (pitch, pitch))
        ranges[score.section_at(beat).name] = (min(low, pitch), max(high, pitch))
    lane, previous, bar = 1, None, None
    for beat, pitch in sorted(tones.items()):
        if int(beat // 4) != bar:
            bar = int(beat // 4)
            lane = band_lane(pitch, *ranges[score.section_at(beat).name])
        else:
            lane = contour_lane(lane, pitch - previous)
        previous = pitch
        events[beat] = lane
    return events


def intro_events(score, section):
    """One note a beat on the bells, the lane by where the arpeggio is."""
    events = {}
    first, last = 4 * section.bar, 4 * (section.bar + section.bars)
    on_beat = [t for t in score.arp if first <= t.beat < last and t.beat == int(t.beat)]
    for tone in on_beat:
        events[tone.beat] = [0, 2, 1, 2][int(tone.beat) % 4]
    return events


def chart_events(score):
    """[(beat, letter, section)] in time order."""
    melody = melody_events(score)
    out = []
    for section in score.sections:
        first, last = 4 * section.bar, 4 * (section.bar + section.bars)
        if section.style == "intro":
            notes = intro_events(score, section)
        else:
            notes = {b: lane for b, lane in melody.items() if first <= b < last}
        letters = {b: LANES[lane] for b, lane in notes.items()}
        if section.style in DENSE:
            add_fillers(notes, letters, first, last)
        if section.style in DENSE + ("bridge",):
            for bar_beat in range(first, last, 4):
                if bar_beat in notes:
                    letters[bar_beat] = CHORD_FOR_LANE[notes[bar_beat]]
            letters[first] = "v"
        if section.style == "final":  # the last chorus also hits the backbeat of every other bar
            for beat in range(first + 1, last, 8):
                if beat in notes:
                    letters[beat] = CHORD_FOR_LANE[notes[beat]]
        out += [(b, letters[b], section) for b in sorted(letters)]
    return out


def add_fillers(notes, letters, first, last):
    """Every free eighth of a bar gets a note, away from the melody's lane."""
    lane, side = 1, 0
    for i in range(int((last - first) * 2)):
        beat = first + i * 0.5
        if beat in notes:
            lane = notes[beat]
            continue
        if lane == 1:
            side = 2 - side
            filler = side
        else:
            filler = 2 - lane
        letters[beat] = LANES[filler]


def check_chart(events, ticks):
    """What the game and its players need of the chart; a score change that
    breaks it stops the run instead of writing a bad chart."""
    letters = [letter for _, letter, _ in events]
    problems = []
    if not 250 <= len(events) <= 500:
        problems.append(f"{len(events)} events, not 250 to 500")
    if any(kind not in letters for kind in "<>v"):
        problems.append("not every chord kind is used")
    if ticks[0] <= 0 or any(b <= a for a, b in zip(ticks, ticks[1:])):
        problems.append("times are not positive and strictly increasing")
    if problems:
        raise ValueError("track chart: " + "; ".join(problems))


def chart_text(score, title):
    events = chart_events(score)
    ticks = [int(round(score.ms(beat))) - HIT_CENTRE_MS for beat, _, _ in events]
    check_chart(events, ticks)
    lines = [f"# {title}: {score.bpm:g} BPM, {score.bars} bars, charted from the score by tools/make-assets.",
             f"# Each tick is its beat's time minus {HIT_CENTRE_MS} ms, when the note is mid-zone on the beat."]
    section = None
    for (beat, letter, current), tick in zip(events, ticks):
        if current is not section:
            section = current
            lines.append("")
            lines.append(f"# {section.name} (bars {section.bar + 1}-{section.bar + section.bars})")
        lines.append(f"{letter} {tick}")
    return "\n".join(lines) + "\n"
