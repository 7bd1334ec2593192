# Renders a Score to stereo 44.1 kHz samples with a few small additive and FM
# instruments, mixes them with echo and a short room, and encodes AAC in ADTS
# through ffmpeg. Noise comes from a fixed seed, so a run repeats itself.
import functools
import subprocess

import numpy as np

from .score import chord_pitches

SR = 44100
# ffmpeg's AAC encoder puts this many priming samples in front of the stream,
# and an ADTS stream has no field that tells the decoder to drop them.
ENCODER_DELAY = 1024
PEAK = 0.8  # headroom for the encoder's overshoot


def hz(pitch):
    return 440.0 * 2.0 ** ((pitch - 69) / 12.0)


def times(n):
    return np.arange(n) / SR


def envelope(n, attack, release, decay=0.0, sustain=1.0):
    """Linear attack, exponential decay to sustain, linear release at the end."""
    t = times(n)
    env = np.minimum(t / attack, 1.0) if attack > 0 else np.ones(n)
    if decay > 0:
        env *= sustain + (1.0 - sustain) * np.exp(-t / decay)
    tail = min(n, int(release * SR))
    if tail > 0:
        env[n - tail:] *= np.linspace(1.0, 0.0, tail)
    return env


def harmonics(freq, n, amps, detune=1.0, vibrato=0.0):
    t = times(n)
    phase = t.copy()
    if vibrato > 0:
        rate = 5.2
        depth = vibrato * np.minimum(t / 0.25, 1.0)
        phase = t - depth * np.cos(2 * np.pi * rate * t) / (2 * np.pi * rate)
    out = np.zeros(n)
    for k, a in enumerate(amps, start=1):
        if a == 0 or k * freq * detune >= SR / 2.2:
            continue
        out += a * np.sin(2 * np.pi * k * freq * detune * phase)
    return out


def pan(mono, position):
    """Equal-power pan, position -1 (left) .. 1 (right)."""
    angle = (position + 1.0) * np.pi / 4.0
    return np.vstack([mono * np.cos(angle), mono * np.sin(angle)])


class Bus:
    def __init__(self, n):
        self.data = np.zeros((2, n))

    def add(self, start_s, stereo):
        i = int(round(start_s * SR))
        if i >= self.data.shape[1]:
            return
        m = min(stereo.shape[1], self.data.shape[1] - i)
        self.data[:, i:i + m] += stereo[:, :m]


# The voices repeat the same notes many times; each distinct one is made once.
@functools.lru_cache(maxsize=None)
def lead_voice(pitch, secs, bright):
    n = int((secs + 0.08) * SR)
    amps = [1.0, 0.45 * bright, 0.33, 0.2 * bright, 0.18, 0.1 * bright, 0.1, 0.05 * bright]
    osc = harmonics(hz(pitch), n, amps, vibrato=0.004)
    osc += 0.5 * harmonics(hz(pitch), n, [1.0, 0.3], detune=1.004)
    return osc * envelope(n, 0.008, 0.07, decay=0.25, sustain=0.7)


@functools.lru_cache(maxsize=None)
def bass_voice(pitch, secs):
    n = int((secs + 0.03) * SR)
    t = times(n)
    f = hz(pitch)
    out = 0.9 * np.sin(2 * np.pi * f * t)
    for k in range(2, 12):
        if k * f > SR / 2.2:
            break
        out += (1.0 / k) * np.exp(-t * k * 2.5) * np.sin(2 * np.pi * k * f * t)
    return out * envelope(n, 0.004, 0.03, decay=0.4, sustain=0.75)


@functools.lru_cache(maxsize=None)
def pad_voice(symbol, secs):
    n = int((secs + 0.5) * SR)
    voicing = chord_pitches(symbol, 3)
    voicing = [voicing[0] + 12, voicing[1] + 12, voicing[2], voicing[1] + 24]
    amps = [1.0 / k ** 1.4 for k in range(1, 9)]
    left = sum(harmonics(hz(p), n, amps, detune=0.9965) for p in voicing)
    right = sum(harmonics(hz(p), n, amps, detune=1.0035) for p in voicing)
    env = envelope(n, 0.35, 0.5)
    return np.vstack([left * env, right * env])


@functools.lru_cache(maxsize=None)
def bell_voice(pitch, secs):
    n = int((secs + 0.6) * SR)
    t = times(n)
    f = hz(pitch)
    index = 2.2 * np.exp(-t / 0.15)
    out = np.sin(2 * np.pi * f * t + index * np.sin(2 * np.pi * 2.0 * f * t))
    return out * np.exp(-t / 0.35) * envelope(n, 0.003, 0.05)


def highpass(x, times_):
    for _ in range(times_):
        x = np.concatenate([[0.0], np.diff(x)])
    return x


def drum_voice(kind, velocity, rng):
    if kind == "kick":
        n = int(0.4 * SR)
        t = times(n)
        phase = 45 * t + 110 * 0.035 * (1 - np.exp(-t / 0.035))
        body = np.sin(2 * np.pi * phase) * np.exp(-t / 0.22)
        click = rng.standard_normal(n) * np.exp(-t / 0.003) * 0.3
        return (body + click) * velocity
    if kind == "snare":
        n = int(0.3 * SR)
        t = times(n)
        tone = np.sin(2 * np.pi * 185 * t) * np.exp(-t / 0.05) * 0.6
        noise = highpass(rng.standard_normal(n), 1) * np.exp(-t / 0.1) * 0.45
        return (tone + noise) * velocity
    decay, length, level = {"hat": (0.025, 0.12, 0.22), "openhat": (0.12, 0.35, 0.16),
                            "crash": (0.8, 2.5, 0.22)}[kind]
    n = int(length * SR)
    t = times(n)
    return highpass(rng.standard_normal(n), 2) * np.exp(-t / decay) * level * velocity


def echo(bus, delay_s, feedback, taps):
    out = bus.copy()
    d = int(delay_s * SR)
    for k in range(1, taps + 1):
        if d * k >= bus.shape[1]:
            break
        gain = feedback ** k
        src, dst = (0, 1) if k % 2 else (1, 0)  # ping-pong
        out[dst, d * k:] += gain * bus[src, :-d * k]
    return out


def room(bus, level):
    out = bus.copy()
    for i, ms in enumerate((29, 41, 59, 73, 97, 131, 173, 229)):
        d = int(ms * SR / 1000)
        gain = level * 0.78 ** i
        out[i % 2, d:] += gain * bus[(i + 1) % 2, :-d]
    return out


def kick_duck(n, kicks, depth=0.45, release=0.12):
    """Gain that dips under every kick and recovers: bass and pad breathe with it."""
    gain = np.ones(n)
    length = int(release * 4 * SR)
    dip = 1 - depth * np.exp(-times(length) / release)
    for start_s in kicks:
        i = int(round(start_s * SR))
        m = min(length, n - i)
        if m > 0:
            gain[i:i + m] = np.minimum(gain[i:i + m], dip[:m])
    return gain


def render(score, tail_s=3.0, seed=1):
    """The whole piece as float samples, shape (2, n), peak at PEAK."""
    rng = np.random.default_rng(seed)
    beat_s = score.beat_ms / 1000.0
    n = int((score.ms(4 * score.bars) / 1000.0 + tail_s) * SR)
    at = lambda beat: score.ms(beat) / 1000.0  # noqa: E731
    lead, bass, pads, bells, drums = (Bus(n) for _ in range(5))
    for tone in score.melody:
        bright = 1.0 if score.section_at(tone.beat).style in ("chorus", "final") else 0.6
        voice = lead_voice(tone.pitch, tone.length * beat_s, bright) * tone.velocity
        lead.add(at(tone.beat), pan(voice, 0.0))
    for tone in score.bass:
        bass.add(at(tone.beat), pan(bass_voice(tone.pitch, tone.length * beat_s) * tone.velocity, 0.0))
    for tone in score.pad:
        symbol = score.chords[min(int(tone.beat // 4), len(score.chords) - 1)]
        pads.add(at(tone.beat), pad_voice(symbol, tone.length * beat_s) * tone.velocity)
    for i, tone in enumerate(score.arp):
        voice = bell_voice(tone.pitch, tone.length * beat_s) * tone.velocity
        bells.add(at(tone.beat), pan(voice, -0.45 if i % 2 else 0.45))
    for beat, kind, velocity in score.drums:
        position = {"hat": 0.3, "openhat": 0.3, "crash": -0.25}.get(kind, 0.0)
        drums.add(at(beat), pan(drum_voice(kind, velocity, rng), position))
    lead_wet = echo(lead.data, 0.75 * beat_s, 0.3, 3)
    duck = kick_duck(n, [at(beat) for beat, kind, _ in score.drums if kind == "kick"])
    mix = (0.30 * lead_wet + 0.42 * bass.data * duck + 0.05 * pads.data * duck + 0.13 * bells.data
           + 0.55 * drums.data)
    return limit(room(mix, 0.12))


def limit(mix):
    """Loudness up, peaks rounded off softly below PEAK: nothing clips."""
    knee = 0.6 * PEAK
    x = mix * (knee / np.percentile(np.abs(mix), 99.9))
    over = np.abs(x) > knee
    soft = np.sign(x) * (knee + (PEAK - knee) * np.tanh((np.abs(x) - knee) / (PEAK - knee)))
    return np.where(over, soft, x)


def to_pcm16(samples):
    """Interleaved little-endian 16-bit PCM, shifted for the encoder's priming."""
    trimmed = samples[:, ENCODER_DELAY:]
    ints = np.clip(np.round(trimmed * 32767.0), -32767, 32767).astype("<i2")
    return ints.T.tobytes()


def encode_aac(samples, path, bitrate):
    """Writes the samples as AAC-LC in ADTS (the game's .aac files)."""
    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar", str(SR),
           "-ac", "2", "-i", "pipe:0", "-c:a", "aac", "-b:a", bitrate, "-threads", "1",
           "-fflags", "+bitexact", "-flags", "+bitexact", "-f", "adts", str(path)]
    subprocess.run(cmd, input=to_pcm16(samples), check=True)


def decode_pcm(path):
    """The file's samples as float (2, n), as a player decodes them."""
    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", str(path), "-f", "s16le", "-ac", "2",
           "-ar", str(SR), "pipe:1"]
    raw = subprocess.run(cmd, capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype="<i2").reshape(-1, 2).T.astype(np.float64) / 32768.0
