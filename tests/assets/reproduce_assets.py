#!/usr/bin/python3
# Checks the committed assets against a fresh run of tools/make-assets: the
# pictures, icon and chart byte for byte, the music by its decoded samples
# (the encoder need not be bit-exact). Also the music's format, length and
# timing against its score.
# Usage: reproduce_assets.py SOURCE_DIR {pictures|music|timing}
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

SOURCE = pathlib.Path(sys.argv[1])
ASSETS = SOURCE / "assets"
sys.path.insert(0, str(SOURCE / "tools"))

from assets_lib import score, synth  # noqa: E402

PICTURES = ["graphics/" + n for n in (
    "startmenu.jpg", "play.bmp", "play_pressed.bmp", "options.bmp", "options_pressed.bmp", "exit.bmp",
    "exit_pressed.bmp", "background.jpg", "green_animation.jpg", "red_animation.jpg", "blue_animation.jpg",
    "middlenote.bmp", "leftnote.bmp", "rightnote.bmp", "numbers.bmp", "numbers_streak.bmp", "multiplier.bmp",
)] + ["resources/101.png"] + [f"icons/beatwick_{n}.png" for n in (48, 128, 256, 512)]

SIZES = {"startmenu.jpg": (480, 800), "background.jpg": (480, 800), "green_animation.jpg": (1440, 800),
         "red_animation.jpg": (1440, 800), "blue_animation.jpg": (1440, 800), "leftnote.bmp": (240, 120),
         "middlenote.bmp": (240, 120), "rightnote.bmp": (240, 120), "numbers.bmp": (180, 26),
         "numbers_streak.bmp": (180, 26), "multiplier.bmp": (32, 32), "101.png": (64, 64),
         **{f"beatwick_{n}.png": (n, n) for n in (48, 128, 256, 512)}}
BUTTON = (372, 98)

# (file, shortest, longest seconds)
MUSIC = [("tracks/track1.aac", 90, 150), ("tracks/intro.aac", 20, 40)]
# Largest RMS difference between two decodes of fresh encodes, against full scale.
PCM_TOLERANCE = 1e-3

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def make(out, half):
    subprocess.run([sys.executable, str(SOURCE / "tools/make-assets"), "--out", str(out), "--only", half],
                   check=True)


def pictures(fresh):
    make(fresh, "images")
    for name in PICTURES:
        check((fresh / name).read_bytes() == (ASSETS / name).read_bytes(), f"{name} differs from a fresh run")
        with Image.open(ASSETS / name) as picture:
            base = name.split("/")[-1]
            check(picture.size == SIZES.get(base, BUTTON), f"{name} is {picture.size}")
            if base.endswith(".bmp"):
                near_black(np.asarray(picture.convert("RGB")).astype(int), name)


def near_black(rgb, name):
    """Black is the key: a shown pixel must not turn into it in 16-bit colour."""
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    keyed_565 = (r < 8) & (g < 4) & (b < 8)
    exact = (r == 0) & (g == 0) & (b == 0)
    check(np.array_equal(keyed_565, exact), f"{name} has near-black pixels that would vanish")
    check(exact.any() and not exact.all(), f"{name} should have a transparent surround and a shape")


def stream_format(path):
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                            "-show_entries", "format=format_name", "-of", "default=nw=1", str(path)],
                           capture_output=True, text=True, check=True).stdout.split()
    return sorted(probe)


def music(fresh):
    make(fresh, "music")
    name = "tracks/track1.txt"
    check((fresh / name).read_bytes() == (ASSETS / name).read_bytes(), f"{name} differs from a fresh run")
    for name, shortest, longest in MUSIC:
        committed, again = synth.decode_pcm(ASSETS / name), synth.decode_pcm(fresh / name)
        check(stream_format(ASSETS / name) == sorted(
            ["codec_name=aac", "sample_rate=44100", "channels=2", "format_name=aac"]),
            f"{name} is not stereo 44.1 kHz AAC in ADTS")
        seconds = committed.shape[1] / synth.SR
        check(shortest <= seconds <= longest, f"{name} lasts {seconds:.1f} s")
        check(np.max(np.abs(committed)) < 32767 / 32768, f"{name} clips")
        if committed.shape != again.shape:
            check(False, f"{name}: {committed.shape} samples, a fresh run {again.shape}")
            continue
        rms = float(np.sqrt(np.mean((committed - again) ** 2)))
        check(rms <= PCM_TOLERANCE, f"{name} differs from a fresh run by RMS {rms:.2e}")


def lag_samples(reference, decoded, start_s=30, seconds=8, reach=4096):
    """How many samples the decoded sound lags its score's rendering."""
    a = reference[0, start_s * synth.SR:(start_s + seconds) * synth.SR]
    b = decoded[0, start_s * synth.SR - reach:(start_s + seconds) * synth.SR + reach]
    size = 1 << int(np.ceil(np.log2(len(a) + len(b))))
    corr = np.fft.irfft(np.fft.rfft(b, size) * np.conj(np.fft.rfft(a, size)), size)
    return int(np.argmax(corr[:2 * reach + 1])) - reach


def on_the_beat():
    """The chart's times are the score's; the decoded music must not lag it
    (the encoder's priming samples would move every note off its sound)."""
    lag = lag_samples(synth.render(score.track1(), seed=1), synth.decode_pcm(ASSETS / "tracks/track1.aac"))
    check(lag == 0, f"track1.aac lags its score by {lag} samples")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        {"pictures": pictures, "music": music, "timing": lambda _: on_the_beat()}[sys.argv[2]](pathlib.Path(tmp))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
