# The written music of both pieces: sections, chords, melody, bass and drums,
# as beats on a grid. The synthesizer renders it and the chart is derived from
# the same notes, so every chart event sits on a sound.
from dataclasses import dataclass, field

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def midi(name):
    """'A4' -> 69, 'G#5' -> 80."""
    pitch = NOTE_NAMES[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        pitch += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        pitch -= 1
        rest = rest[1:]
    return pitch + 12 * (int(rest) + 1)


# Chord symbols as root and the pitch classes above it.
CHORDS = {
    "Am": ("A", (0, 3, 7)),
    "Dm": ("D", (0, 3, 7)),
    "Em": ("E", (0, 3, 7)),
    "F": ("F", (0, 4, 7)),
    "C": ("C", (0, 4, 7)),
    "G": ("G", (0, 4, 7)),
    "E": ("E", (0, 4, 7)),
}


def chord_pitches(symbol, octave):
    root, steps = CHORDS[symbol]
    base = midi(root + str(octave))
    return [base + s for s in steps]


@dataclass
class Tone:
    beat: float  # start, in beats from the first bar
    length: float  # in beats
    pitch: int  # MIDI number
    velocity: float = 1.0


@dataclass
class Section:
    name: str
    bar: int  # first bar
    bars: int
    style: str  # which arrangement the synthesizer and the chart use


@dataclass
class Score:
    bpm: float
    lead_in_ms: int  # silence before the first bar
    bars: int
    sections: list
    chords: list  # one symbol per bar
    melody: list = field(default_factory=list)
    bass: list = field(default_factory=list)
    pad: list = field(default_factory=list)
    arp: list = field(default_factory=list)
    drums: list = field(default_factory=list)  # (beat, kind, velocity)

    @property
    def beat_ms(self):
        return 60000.0 / self.bpm

    def ms(self, beat):
        return self.lead_in_ms + beat * self.beat_ms

    def section_at(self, beat):
        bar = int(beat // 4)
        for s in self.sections:
            if s.bar <= bar < s.bar + s.bars:
                return s
        return self.sections[-1]


def phrase(bars):
    """[(beat, 'E5', length), ...] per bar -> Tones on a running bar count."""
    tones = []
    for i, bar in enumerate(bars):
        for beat, name, length in bar:
            tones.append(Tone(4 * i + beat, length, midi(name)))
    return tones


def shifted(tones, beats, velocity=1.0, transpose=0):
    return [Tone(t.beat + beats, t.length, t.pitch + transpose, t.velocity * velocity) for t in tones]


# The hook: a falling answer to a rising call, over Am F C G.
CHORUS_MELODY = [
    [(0, "E5", 1), (1, "E5", 0.5), (1.5, "D5", 0.5), (2, "C5", 0.5), (2.5, "D5", 0.5), (3, "E5", 1)],
    [(0, "F5", 1.5), (1.5, "E5", 0.5), (2, "C5", 1), (3, "A4", 1)],
    [(0, "G5", 1), (1, "G5", 0.5), (1.5, "E5", 0.5), (2, "D5", 0.5), (2.5, "C5", 0.5), (3, "D5", 1)],
    [(0, "B4", 1.5), (1.5, "D5", 0.5), (2, "G5", 2)],
    [(0, "E5", 1), (1, "E5", 0.5), (1.5, "D5", 0.5), (2, "C5", 0.5), (2.5, "D5", 0.5), (3, "E5", 1)],
    [(0, "F5", 1), (1, "A5", 1), (2, "G5", 0.5), (2.5, "F5", 0.5), (3, "E5", 1)],
    [(0, "D5", 1), (1, "E5", 0.5), (1.5, "D5", 0.5), (2, "B4", 1), (3, "G4", 1)],
    [(0, "A4", 2), (2, "B4", 0.5), (2.5, "C5", 0.5), (3, "D5", 0.5), (3.5, "E5", 0.5)],
]
CHORUS_CHORDS = ["Am", "F", "C", "G", "Am", "F", "G", "G"]

VERSE_MELODY = [
    [(0, "A4", 1), (1, "C5", 1), (2, "B4", 0.5), (2.5, "A4", 0.5), (3, "E4", 1)],
    [(0, "A4", 1.5), (1.5, "B4", 0.5), (2, "C5", 2)],
    [(0, "C5", 1), (1, "A4", 1), (2, "C5", 0.5), (2.5, "D5", 0.5), (3, "C5", 1)],
    [(0, "B4", 2), (2, "G4", 1), (3, "D5", 1)],
    [(0, "E5", 1), (1, "D5", 1), (2, "C5", 0.5), (2.5, "B4", 0.5), (3, "A4", 1)],
    [(0, "C5", 1), (1, "B4", 0.5), (1.5, "A4", 0.5), (2, "E4", 2)],
    [(0, "F4", 1), (1, "A4", 1), (2, "C5", 1), (3, "F5", 1)],
    [(0, "E5", 2), (2, "D5", 0.5), (2.5, "B4", 0.5), (3, "G#4", 1)],
]
VERSE_CHORDS = ["Am", "Am", "F", "G", "Am", "Am", "F", "E"]

PRE_MELODY = [
    [(0, "D5", 0.5), (0.5, "F5", 0.5), (1, "A5", 1), (2, "F5", 1), (3, "D5", 1)],
    [(0, "E5", 0.5), (0.5, "G5", 0.5), (1, "B5", 1), (2, "G5", 1), (3, "E5", 1)],
    [(0, "F5", 0.5), (0.5, "A5", 0.5), (1, "C6", 1), (2, "A5", 1), (3, "F5", 1)],
    [(0, "G5", 1), (1, "F5", 0.5), (1.5, "E5", 0.5), (2, "D5", 1), (3, "B4", 1)],
]
PRE_CHORDS = ["Dm", "Em", "F", "G"]

BRIDGE_MELODY = [
    [(0, "A5", 2), (2, "G5", 2)],
    [(0, "B5", 2), (2, "D5", 2)],
    [(0, "C6", 3), (3, "B5", 1)],
    [(0, "G#5", 2), (2, "E5", 2)],
]
BRIDGE_CHORDS = ["F", "G", "Am", "E"]

OUTRO_MELODY = [
    [(0, "E5", 1), (1, "D5", 1), (2, "C5", 2)],
    [(0, "A4", 4)],
    [(0, "C5", 2), (2, "B4", 2)],
    [(0, "A4", 4)],
]
OUTRO_CHORDS = ["Am", "F", "G", "Am"]
INTRO_CHORDS = ["Am", "F", "C", "G"]

# name, style, chords, melody (None: no melody)
TRACK1_FORM = [
    ("Intro", "intro", INTRO_CHORDS, None),
    ("Verse 1", "verse", VERSE_CHORDS, VERSE_MELODY),
    ("Build 1", "pre", PRE_CHORDS, PRE_MELODY),
    ("Chorus 1", "chorus", CHORUS_CHORDS, CHORUS_MELODY),
    ("Verse 2", "verse", VERSE_CHORDS, VERSE_MELODY),
    ("Build 2", "pre", PRE_CHORDS, PRE_MELODY),
    ("Chorus 2", "chorus", CHORUS_CHORDS, CHORUS_MELODY),
    ("Bridge", "bridge", BRIDGE_CHORDS, BRIDGE_MELODY),
    ("Final chorus", "final", CHORUS_CHORDS, CHORUS_MELODY),
    ("Outro", "outro", OUTRO_CHORDS, OUTRO_MELODY),
]


def bass_bar(symbol, style, bar_beat):
    root = chord_pitches(symbol, 2)[0]
    fifth = root + 7
    if style in ("chorus", "final"):
        pattern = [(0, root), (0.5, root), (1, root + 12), (1.5, root), (2, root), (2.5, root),
                   (3, fifth), (3.5, root + 12)]
        return [Tone(bar_beat + b, 0.45, p, 1.0) for b, p in pattern]
    if style in ("verse", "pre"):
        pattern = [(0, root, 1.4), (1.5, root, 0.45), (2, fifth, 0.9), (3, root + 12, 0.45),
                   (3.5, root, 0.45)]
        return [Tone(bar_beat + b, n, p, 0.75) for b, p, n in pattern]
    if style == "bridge":
        return [Tone(bar_beat, 3.8, root, 0.8)]
    if style == "outro":
        return [Tone(bar_beat, 3.8, root, 0.7)]
    return [Tone(bar_beat, 1.8, root, 0.7), Tone(bar_beat + 2, 1.8, root, 0.7)]


def drum_bar(style, bar_beat, last_of_section, first_of_section):
    hits = []
    if first_of_section and style in ("chorus", "final"):
        hits.append((bar_beat, "crash", 1.0))
    if style in ("chorus", "final"):
        for b in range(4):
            hits.append((bar_beat + b, "kick", 1.0))
        hits += [(bar_beat + 1, "snare", 1.0), (bar_beat + 3, "snare", 1.0)]
        for i in range(8):
            kind = "openhat" if i % 2 == 1 else "hat"
            hits.append((bar_beat + 0.5 * i, kind, 0.55 if i % 2 else 0.8))
        if last_of_section:  # a fill into what comes next
            hits = [h for h in hits if not (h[1] == "snare" and h[0] >= bar_beat + 3)]
            hits += [(bar_beat + 3 + 0.25 * i, "snare", 0.6 + 0.1 * i) for i in range(4)]
    elif style in ("verse", "pre"):
        hits += [(bar_beat, "kick", 1.0), (bar_beat + 1.5, "kick", 0.8), (bar_beat + 2, "kick", 1.0)]
        hits += [(bar_beat + 1, "snare", 0.9), (bar_beat + 3, "snare", 0.9)]
        for i in range(8):
            hits.append((bar_beat + 0.5 * i, "hat", 0.6 if i % 2 == 0 else 0.4))
        if style == "pre" and last_of_section:
            hits = [h for h in hits if not (h[1] == "snare" and h[0] >= bar_beat + 2)]
            for i in range(8):
                hits.append((bar_beat + 2 + 0.25 * i, "snare", 0.45 + 0.07 * i))
    elif style == "intro":
        for i in range(8):
            hits.append((bar_beat + 0.5 * i, "hat", 0.6 if i % 2 == 0 else 0.35))
        if bar_beat >= 8:
            hits += [(bar_beat, "kick", 0.8), (bar_beat + 2, "kick", 0.8)]
    elif style == "bridge":
        for i in range(4):
            hits.append((bar_beat + i + 0.5, "hat", 0.4))
        if last_of_section:
            for i in range(8):
                hits.append((bar_beat + 2 + 0.25 * i, "snare", 0.4 + 0.08 * i))
    elif style == "outro":
        if bar_beat % 8 == 0:
            hits.append((bar_beat, "kick", 0.7))
        hits.append((bar_beat + 2, "hat", 0.3))
    return hits


def arp_bar(symbol, bar_beat, velocity):
    tones = chord_pitches(symbol, 4)
    order = [0, 1, 2, 1, 0, 1, 2, 1]
    return [Tone(bar_beat + 0.5 * i, 0.4, tones[k] + (12 if i == 2 else 0), velocity)
            for i, k in enumerate(order)]


def track1():
    score = Score(bpm=120.0, lead_in_ms=1000, bars=0, sections=[], chords=[])
    bar = 0
    for name, style, chords, melody in TRACK1_FORM:
        score.sections.append(Section(name, bar, len(chords), style))
        for i, symbol in enumerate(chords):
            b = 4 * (bar + i)
            score.chords.append(symbol)
            score.pad.append(Tone(b, 4.0, 0, 0.8 if style != "bridge" else 1.0))
            score.bass += bass_bar(symbol, style, b)
            score.drums += drum_bar(style, b, i == len(chords) - 1, i == 0)
            if style in ("chorus", "final", "intro"):
                score.arp += arp_bar(symbol, b, 0.5 if style == "intro" else 0.7)
        if melody:
            lead = phrase(melody)
            level = {"verse": 0.85, "pre": 0.9, "bridge": 0.8, "outro": 0.75}.get(style, 1.0)
            score.melody += shifted(lead, 4 * bar, level)
            if style in ("chorus", "final"):  # the chorus sings in octaves
                score.melody += shifted(lead, 4 * bar, 0.3, transpose=-12)
            if style == "final":
                score.melody += shifted(lead, 4 * bar, 0.35, transpose=12)
        bar += len(chords)
    score.bars = bar
    score.drums.append((4 * bar, "crash", 0.7))
    score.bass.append(Tone(4 * bar, 2.0, midi("A1"), 0.8))
    return score


INTRO_MOTIF = [
    [(0, "E5", 1.5), (1.5, "D5", 0.5), (2, "C5", 1), (3, "D5", 1)],
    [(0, "C5", 2), (2, "A4", 2)],
    [(0, "G5", 1.5), (1.5, "E5", 0.5), (2, "D5", 1), (3, "C5", 1)],
    [(0, "B4", 4)],
]


def intro():
    """The calm piece under the menu: the hook's outline on pad and bells."""
    chords = ["Am", "F", "C", "G"] * 3
    score = Score(bpm=90.0, lead_in_ms=200, bars=len(chords),
                  sections=[Section("Menu", 0, len(chords), "calm")], chords=chords)
    for i, symbol in enumerate(chords):
        b = 4 * i
        score.pad.append(Tone(b, 4.0, 0, 0.9))
        score.bass.append(Tone(b, 3.9, chord_pitches(symbol, 2)[0], 0.6))
        score.arp += arp_bar(symbol, b, 0.35 if i < 4 else 0.45)
        if i >= 4:
            score.drums.append((b + 2, "hat", 0.25))
    score.melody = shifted(phrase(INTRO_MOTIF), 16, 0.7) + shifted(phrase(INTRO_MOTIF), 32, 0.6)
    score.bass.append(Tone(4 * len(chords), 3.0, midi("A2"), 0.5))
    score.pad.append(Tone(4 * len(chords), 3.0, 0, 0.6))
    score.chords.append("Am")
    return score
