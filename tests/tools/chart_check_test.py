#!/usr/bin/python3
# beatwick-chart check on small charts: the exact diagnostics (place,
# severity, text) and exit status of every warning and of the game's ordering
# error, JSON lines, several files, and bad usage.
# Usage: chart_check_test.py BEATWICK_CHART
import json
import pathlib
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
TOO_EARLY = "is too early to be seen coming: it starts partway down its lane (ticks from 739 give a second)"
NOT_NOTE = "is not a note letter (L M R < > v): the event makes no note and only moves the time"
TWO_TOUCHES = "need two touches at once: a single stylus cannot hit both"
ORDER = 'the game stops with "wrong note order on tick {}"'

# (what, chart, [(line, column, severity, text)], exit status)
CASES = [
    ("clean", "# a chart\nL 1000\nR +250\n\n< 2000 # chord\n> +500\n  v 3000\n", [], 0),
    ("worked example", "# a small chart\nL 1250\nR +250\nM 1750\nv\t+0\nX 1800\nL +100\nR 1850\nM 3000\n", [
        (5, 1, "warning", f"'M' and 'v' at tick 1750 (the first is on line 4) {TWO_TOUCHES}"),
        (6, 1, "warning", f"'X' {NOT_NOTE}"),
        (8, 3, "error", "time 1850 is not after the time before it (1900); " + ORDER.format(1850)),
    ], 1),
    ("first absolute time 0", "L 0\n", [
        (1, 3, "error", "time 0 is not after the start of the track (0); " + ORDER.format(0) +
         " (write +0 for a note at 0)"),
    ], 1),
    ("an equal absolute time", "L 1000 R 1000\n", [
        (1, 10, "error", "time 1000 is not after the time before it (1000); " + ORDER.format(1000)),
    ], 1),
    ("indented after a comment", "L 1000\n# then\n  R 1200\n", [
        (3, 1, "warning", "indented line after a comment, an empty line or the start of the file: the game takes "
                          "the blank for an event letter"),
        (3, 3, "error", "no number where the time of the blank taken for a letter should be; " + ORDER.format(1000)),
    ], 1),
    ("indented after an empty line, CR LF", "L 1000\r\n# c\r\n\r\n\tR 1200\r\n", [
        (4, 1, "warning", "indented line after a comment, an empty line or the start of the file: the game takes "
                          "the blank for an event letter"),
        (4, 2, "error", "no number where the time of the blank taken for a letter should be; " + ORDER.format(1000)),
    ], 1),
    ("a time that is not a number", "L 1000\nR +soon\n", [
        (2, 3, "error", "no number where the time of 'R' should be; " + ORDER.format(1000)),
    ], 1),
    ("lower-case and unknown letters", "l 1000\nL +10\nV +10\nm +10\nr +10\nx +10\n", [
        (1, 1, "warning", f"'l' {NOT_NOTE}; did you mean 'L'?"),
        (3, 1, "warning", f"'V' {NOT_NOTE}; did you mean 'v'?"),
        (4, 1, "warning", f"'m' {NOT_NOTE}; did you mean 'M'?"),
        (5, 1, "warning", f"'r' {NOT_NOTE}; did you mean 'R'?"),
        (6, 1, "warning", f"'x' {NOT_NOTE}"),
    ], 0),
    ("negative relative time", "L 1000\nR +-200\nM 1100\n", [
        (2, 3, "warning", "negative relative time: the event goes back to tick 800, and the notes after it are "
                          "no longer in time order"),
    ], 0),
    ("letter at the end", "L 1000\nR  ", [
        (2, 1, "warning", "'R' at the end of the file has no time: the game drops it"),
    ], 0),
    ("trailing blanks only", "L 1000\n# end\n   ", [], 0),
    ("comment longer than one read", "#" + "c" * 259 + "L 1000\n", [
        (1, 261, "warning", "comment longer than 259 characters: the game reads on from here as chart text"),
    ], 0),
    ("comment of exactly one read", "#" + "c" * 259 + "\nL 1000\n", [], 0),
    ("one lane twice at one tick", "L 1000\nL +0\n< 2000\nM +0\n", [
        (2, 1, "warning", "second note in the left lane at tick 1000 (the first is on line 1): it takes a second "
                          "touch in the same place"),
        (4, 1, "warning", "second note in the middle lane at tick 2000 (the first is on line 3): it takes a second "
                          "touch in the same place"),
    ], 0),
    ("singles of different lanes at one tick", "L 1000\nR +0\nM 2000\nR +0\nL 3000\n> +0\n", [
        (2, 1, "warning", f"'L' and 'R' at tick 1000 (the first is on line 1) {TWO_TOUCHES}; the chord 'v' takes "
                          "one touch"),
        (4, 1, "warning", f"'M' and 'R' at tick 2000 (the first is on line 3) {TWO_TOUCHES}; the chord '>' takes "
                          "one touch"),
        (6, 1, "warning", f"'L' and '>' at tick 3000 (the first is on line 5) {TWO_TOUCHES}"),
    ], 0),
    ("first note too early", "# starts at once\nR 100\nL 1000\n", [
        (2, 1, "warning", f"the first note, at tick 100, {TOO_EARLY}"),
    ], 0),
    ("earliest note found by its tick", "L 2000\nR +-1500\n", [
        (2, 1, "warning", f"the first note, at tick 500, {TOO_EARLY}"),
        (2, 3, "warning", "negative relative time: the event goes back to tick 500, and the notes after it are "
                          "no longer in time order"),
    ], 0),
    ("empty", "", [(1, 1, "warning", "the chart has no notes: the music plays alone")], 0),
    ("comments and other letters only", "# nothing\nX 1000\n", [
        (1, 1, "warning", "the chart has no notes: the music plays alone"),
        (2, 1, "warning", f"'X' {NOT_NOTE}"),
    ], 0),
]


def check(*args):
    return subprocess.run([TOOL, "check", *map(str, args)], capture_output=True, text=True)


def summary(files, errors, warnings):
    def n(count, word):
        return f"{count} {word}{'' if count == 1 else 's'}"
    return f"{n(files, 'chart')} checked: {n(errors, 'error')}, {n(warnings, 'warning')}"


def main():
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        for i, (what, chart, expected, status) in enumerate(CASES):
            path = tmp / f"case{i}.txt"
            path.write_bytes(chart.encode())
            result = check(path)
            want = [f"{path}:{line}:{col}: {severity}: {text}" for line, col, severity, text in expected]
            errors = sum(1 for e in expected if e[2] == "error")
            want.append(summary(1, errors, len(expected) - errors))
            got = result.stdout.splitlines()
            if got != want or result.returncode != status or result.stderr:
                problems.append(f"{what}: exit {result.returncode} (want {status})\n  got  {got}\n  want {want}"
                                f"\n  stderr {result.stderr!r}")

        # JSON lines: one object per diagnostic, then the summary.
        bad = tmp / "bad \"é\".txt"  # a name JSON must quote, in UTF-8
        bad.write_text("l 1000\nL 900\n")
        result = check("--json", bad)
        lines = [json.loads(line) for line in result.stdout.splitlines()]
        want = [
            {"file": str(bad), "line": 1, "column": 1, "severity": "warning", "message": f"'l' {NOT_NOTE}; did you "
             "mean 'L'?"},
            {"file": str(bad), "line": 2, "column": 3, "severity": "error",
             "message": "time 900 is not after the time before it (1000); " + ORDER.format(900)},
            {"summary": {"charts": 1, "errors": 1, "warnings": 1}},
        ]
        if lines != want or result.returncode != 1:
            problems.append(f"--json: exit {result.returncode}, {lines}")

        # Several files: each checked, one summary of those read; an unreadable one makes it 2.
        good = tmp / "case0.txt"
        result = check(good, bad, tmp / "missing.txt")
        if (result.returncode != 2 or result.stdout.splitlines()[-1] != summary(2, 1, 1)
                or f"cannot read {tmp / 'missing.txt'}" not in result.stderr):
            problems.append(f"several files: exit {result.returncode}, {result.stdout!r} {result.stderr!r}")
        for args in [(), ("--strict", good)]:
            result = check(*args)
            if result.returncode != 2 or not result.stderr:
                problems.append(f"usage {args}: exit {result.returncode}")
        if check(tmp).returncode != 2:
            problems.append("a folder is not reported as unreadable")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
