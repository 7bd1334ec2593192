#!/usr/bin/env python3
"""The window's CPU cost: the real program in a window of its own Xvfb, side
by side with a bare SDL program presenting a 480 x 800 RGB565 picture of the
game at 60 Hz for the same seconds, in four states: the menu, playing,
paused (the pause sign) and unfocused (the focus lost during play). Each
state reports both programs' CPU (share of one core), their ratio, and the
presents per second of each; the game's presents are counted from a second,
recorded run of the same state, so that the recording costs the CPU run
nothing. Each CPU figure is the median of REPEAT runs (3): on a busy machine
one run can be starved of the CPU and present less.

Usage: window_cpu.py BIN_DIR [--seconds N] [--repeat N] [--benchmark_out=FILE.json]
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

PLAY = "2000 down 240 370\n2040 up 240 370\n"
STATES = {
    "menu": "",
    "playing": PLAY,
    "paused": PLAY + "3000 down 400 330\n3040 up 400 330\n",
    "unfocused": PLAY + "3000 focus lost\n",
}
SETTLE_MS = 4000  # device time at which every state has been reached
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def start_xvfb():
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    display = xvfb.stdout.readline().strip()
    if not display.isdigit():
        sys.exit("window_cpu: Xvfb did not start")
    return xvfb, ":" + display


def wait_for_window(env, window_class, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", window_class],
                               env=env, capture_output=True, text=True).stdout.strip()
        if found:
            return
        time.sleep(0.05)
    sys.exit(f"window_cpu: no {window_class} window appeared")


def start_game(bin_dir, work, env, state, more=()):
    script = os.path.join(work, state + ".txt")
    with open(script, "w") as f:
        f.write(STATES[state])
    home = tempfile.mkdtemp(dir=work)
    argv = [os.path.join(bin_dir, "beatwick"), "--zoom", "1", "--device-home", home, "--input", script,
            *more]
    return subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    process.send_signal(signal.SIGTERM)  # the device turns it into a close request
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def frames_between(replay, start_ms, end_ms):
    """Presented frames of a recorded run between two device times."""
    now, frames, last = 0, 0, []
    with open(replay) as f:
        for line in f:
            words = line.split("#")[0].split()
            if words[:1] == ["*"]:
                steps = last * int(words[1])
            elif words and words[0][0] in "pfi":
                steps = last = words
            else:
                continue
            for step in steps:
                now += int(step[1:] or 0)
                if step[0] == "f" and start_ms <= now < end_ms:
                    frames += 1
    return frames


def cpu_run(bin_dir, work, env, state, seconds, picture):
    """Both programs' CPU, in % of one core, over `seconds` of `state`."""
    bare = subprocess.Popen([os.path.join(bin_dir, "window_bare"), str(seconds + 30), picture],
                            env=env, stdout=subprocess.PIPE, text=True)
    game = start_game(bin_dir, work, env, state)
    wait_for_window(env, "beatwick")
    wait_for_window(env, "window_bare")
    time.sleep(SETTLE_MS / 1000)
    before = (cpu_seconds(game.pid), cpu_seconds(bare.pid), time.monotonic())
    time.sleep(seconds)
    after = (cpu_seconds(game.pid), cpu_seconds(bare.pid), time.monotonic())
    stop(game)
    stop(bare)
    elapsed = after[2] - before[2]
    return 100 * (after[0] - before[0]) / elapsed, 100 * (after[1] - before[1]) / elapsed


def measure(bin_dir, work, env, state, seconds, picture, repeat):
    runs = [cpu_run(bin_dir, work, env, state, seconds, picture) for _ in range(repeat)]
    game_cpu = statistics.median(r[0] for r in runs)
    bare_cpu = statistics.median(r[1] for r in runs)

    # The presents, counted from a recording of the same state alone.
    replay = os.path.join(work, state + ".replay")
    recorded = start_game(bin_dir, work, env, state, ["--record", replay])
    wait_for_window(env, "beatwick")
    time.sleep(SETTLE_MS / 1000 + seconds + 0.5)
    stop(recorded)
    presents = frames_between(replay, SETTLE_MS, SETTLE_MS + seconds * 1000) / seconds
    return {
        "name": "window/" + state,
        "run_type": "iteration",
        "iterations": 1,
        "beatwick_cpu_percent": round(game_cpu, 2),
        "bare_cpu_percent": round(bare_cpu, 2),
        "ratio": round(game_cpu / bare_cpu, 3) if bare_cpu > 0 else None,
        "beatwick_presents_per_second": round(presents, 1),
        "bare_presents_per_second": 60.0,
    }


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--benchmark_")]
    out = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--benchmark_out=")), None)
    if not args:
        sys.exit(__doc__)
    bin_dir = args[0]
    seconds = int(args[args.index("--seconds") + 1]) if "--seconds" in args else 5
    repeat = int(args[args.index("--repeat") + 1]) if "--repeat" in args else 3
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit(f"window_cpu: {tool} is missing (scripts/install-deps dev)")
    work = tempfile.mkdtemp(prefix="beatwick-window-cpu-")
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
    try:
        # The bare program shows what the game shows while playing.
        picture = os.path.join(work, "playing.png")
        with open(os.path.join(work, "shot.txt"), "w") as f:
            f.write(PLAY)
        subprocess.run([os.path.join(bin_dir, "beatwick"), "--headless", "--device-home",
                        os.path.join(work, "shot-home"), "--input", os.path.join(work, "shot.txt"),
                        "--screenshot", "3500:" + picture, "--until", "3600"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        results = []
        print(f"{'state':<10} {'beatwick %cpu':>14} {'bare %cpu':>10} {'ratio':>6} {'presents/s':>11}")
        for state in STATES:
            r = measure(bin_dir, work, env, state, seconds, picture, repeat)
            results.append(r)
            ratio = "-" if r["ratio"] is None else f"{r['ratio']:.2f}"
            print(f"{state:<10} {r['beatwick_cpu_percent']:>14.2f} {r['bare_cpu_percent']:>10.2f} {ratio:>6} "
                  f"{r['beatwick_presents_per_second']:>11.1f}", flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    if out:
        with open(out, "w") as f:
            json.dump({"context": {"seconds": seconds, "repeat": repeat}, "benchmarks": results}, f, indent=1)


if __name__ == "__main__":
    main()
