#!/usr/bin/python3
# The game as a player installs it: `cmake --install` into a staged tree
# (DESTDIR, prefix /usr), checked for what it holds and for any path of this
# build, passed through the desktop's validators, run from there, and packed
# into a .deb.
# Usage: install_test.py BUILD_DIR SOURCE_DIR VERSION {tree|desktop|run|package}
import gzip
import os
import pathlib
import pwd
import re
import shutil
import struct
import subprocess
import sys
import tempfile

BUILD = pathlib.Path(sys.argv[1]).resolve()
SOURCE = pathlib.Path(sys.argv[2]).resolve()
VERSION = sys.argv[3]
APP_ID = "org.beatwick.Beatwick"
ICON_SIZES = (48, 64, 128, 256, 512)
# What a player's machine needs besides libc and the C++ runtime.
PACKAGE_NEEDS = ("fonts-dejavu-core", "libsdl2-2.0-0", "libsdl2-image-2.0-0", "libsdl2-ttf-2.0-0", "libavcodec",
                 "libavformat", "libswresample", "libturbojpeg0", "libfontconfig1", "libaubio")

# Compressed, as Debian's policy asks.
MANUAL_PAGES = ("share/man/man6/beatwick.6.gz", "share/man/man1/beatwick-chart.1.gz",
                "share/man/man1/beatwick-calibrate.1.gz")

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def run(*command, **kwargs):
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, **kwargs)


def stage(tmp):
    """The installed tree under tmp/stage; returns its /usr."""
    root = tmp / "stage"
    result = run("cmake", "--install", BUILD, "--prefix", "/usr", env=dict(os.environ, DESTDIR=str(root)))
    if result.returncode != 0:
        sys.exit(f"cmake --install failed:\n{result.stdout}{result.stderr}")
    return root / "usr"


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def runpath(path):
    """The RUNPATH (or RPATH) entries of an ELF file; None without one."""
    dynamic = run("readelf", "-d", path, check=True).stdout
    found = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library r\w*path: \[(.*)\]", dynamic)
    return found.group(1).split(":") if found else None


def check_runpaths(folder, where):
    """Every entry relative to the file itself: an absolute one names a
    machine's folders, an empty one is read as the current directory."""
    for path in sorted(p for p in folder.rglob("*") if p.is_file() and is_elf(p)):
        entries = runpath(path) or []
        for entry in entries:
            check(entry.startswith("$ORIGIN"), f"{where}: {path.name} has RUNPATH entry {entry!r}")


def manual_text(path):
    return gzip.decompress(path.read_bytes()).decode()


def png_size(path):
    header = path.read_bytes()[:24]
    return struct.unpack(">II", header[16:24]) if header[12:16] == b"IHDR" else None


def tree(tmp):
    usr = stage(tmp)
    for name in ("bin/beatwick", "bin/beatwick-chart", "bin/beatwick-calibrate", "lib/beatwick/libkelvara.so", "lib/beatwick/libdevice.so",
                 "share/beatwick/tracks/track1.txt", "share/beatwick/tracks/track1.aac",
                 "share/beatwick/tracks/intro.aac", "share/beatwick/graphics/startmenu.jpg",
                 "share/beatwick/resources/101.png", f"share/applications/{APP_ID}.desktop",
                 f"share/metainfo/{APP_ID}.metainfo.xml", *MANUAL_PAGES):
        check((usr / name).is_file(), f"{name} is not installed")
    check(len(list((usr / "share/beatwick/graphics").glob("*"))) == 17, "share/beatwick/graphics lacks pictures")
    for size in ICON_SIZES:
        icon = usr / f"share/icons/hicolor/{size}x{size}/apps/beatwick.png"
        check(icon.is_file() and png_size(icon) == (size, size), f"no {size} x {size} icon at {icon}")
    check_runpaths(usr, "installed")
    check_runpaths(BUILD / "bin", "build")
    # The staged program loads its own libraries, from the staged tree.
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    version = run(usr / "bin/beatwick", "--version", env=env)
    check(version.stdout == f"beatwick {VERSION}\n", f"--version printed {version.stdout!r} {version.stderr!r}")
    for program, libraries in (("beatwick", ("libkelvara.so", "libdevice.so")), ("beatwick-calibrate", ("libdevice.so",))):
        loaded = run("ldd", usr / "bin" / program, env=env).stdout
        for library in libraries:
            check(f"{library} => {usr}/bin/../lib/beatwick/{library}" in loaded,
                  f"{program} does not load the staged {library}:\n{loaded}")
    # Neither the checkout nor its build may be named by an installed file:
    # removing them must change nothing.
    names = {str(p).encode() for p in (SOURCE, BUILD, pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]))}
    for path in sorted(p for p in usr.rglob("*") if p.is_file()):
        data = path.read_bytes()
        for name in names:
            check(name not in data, f"{path.relative_to(usr)} names {name.decode()}")


def desktop(tmp):
    usr = stage(tmp)
    entry = usr / f"share/applications/{APP_ID}.desktop"
    metainfo = usr / f"share/metainfo/{APP_ID}.metainfo.xml"
    for command in (["desktop-file-validate", entry], ["appstreamcli", "validate", "--no-net", metainfo]):
        result = run(*command)
        check(result.returncode == 0, f"{command[0]} refused {command[-1].name}:\n{result.stdout}{result.stderr}")
    info = metainfo.read_text()
    check(f"<launchable type=\"desktop-id\">{entry.name}</launchable>" in info, "metainfo launches another entry")
    check(f"<release version=\"{VERSION}\"" in info, f"metainfo has no release {VERSION}")
    # The screenshots it names are the committed ones, at the size it gives.
    shots = re.findall(r'width="(\d+)" height="(\d+)">[^<]*/screenshots/([\w.-]+)<', info)
    check(len(shots) >= 1, "metainfo names no screenshot")
    for width, height, name in shots:
        shot = SOURCE / "docs/screenshots" / name
        check(shot.is_file() and png_size(shot) == (int(width), int(height)), f"docs/screenshots/{name} is not {width} x {height}")
    icon = re.search(r"^Icon=(.*)$", entry.read_text(), re.M).group(1)
    check((usr / f"share/icons/hicolor/64x64/apps/{icon}.png").is_file(), f"the entry's icon {icon} is not installed")
    for page in MANUAL_PAGES:
        result = run("groff", "-man", "-ww", "-z", "-Tutf8", input=manual_text(usr / page))
        check(result.returncode == 0 and not result.stderr, f"groff warns about {page}: {result.stderr}")
    # The manual lists every device option the program itself knows.
    usage = run(BUILD / "bin/beatwick", "--help", check=True).stdout
    manual = manual_text(usr / MANUAL_PAGES[0])
    for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", usage))):
        check(option.replace("-", "\\-") in manual, f"the manual page does not list {option}")


def play_args(shot):
    return ["--headless", "--until", "3000", "--screenshot", f"2000:{shot}"]


def player_env(home):
    """A player's clean environment: no LD_LIBRARY_PATH, nothing of the build."""
    config = home / "config"
    config.mkdir(parents=True)
    return {"HOME": str(home), "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "XDG_CONFIG_HOME": str(config),
            "XDG_STATE_HOME": str(home / "state")}


def as_player(tmp, usr):
    """The command prefix of a user who may write nothing of the installed
    tree: root runs it as nobody, anyone else gets a read-only tree."""
    if os.geteuid() != 0:
        for path in [usr, *usr.rglob("*")]:
            if not path.is_symlink():
                path.chmod(path.stat().st_mode & ~0o222)
        return []
    nobody = pwd.getpwnam("nobody")
    tmp.chmod(0o755)
    home = tmp / "player"
    home.mkdir()
    os.chown(home, nobody.pw_uid, nobody.pw_gid)
    return ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups", "--"]


def writable_again(usr):
    for path in [usr, *usr.rglob("*")]:
        if not path.is_symlink():
            path.chmod(path.stat().st_mode | 0o200)


def play(tmp):
    usr = stage(tmp)
    prefix = as_player(tmp, usr)
    try:
        home = tmp / "player"
        home.mkdir(exist_ok=True)
        shot = home / "shot.png"
        result = subprocess.run([*prefix, "env", "-i", *[f"{k}={v}" for k, v in player_env(home).items()],
                                 usr / "bin/beatwick", *play_args(shot)],
                                capture_output=True, text=True, cwd=home, timeout=60)
        # The game's errors (a picture or track not found) go to standard error.
        check(result.returncode == 0 and not result.stderr,
              f"the installed program ended with {result.returncode}: {result.stderr[:2000]}")
        log = home / "state/beatwick-device/storage/Program Files/beatwick/log.txt"
        check(log.is_file(), f"no log in the device home: {sorted(str(p) for p in home.rglob('*'))}")
        # The built program in its own home, for what the installed one must show.
        built = tmp / "built"
        built.mkdir()
        result = run(BUILD / "bin/beatwick", *play_args(built / "shot.png"), env=player_env(built), timeout=60)
        check(result.returncode == 0, f"the built program ended with {result.returncode}: {result.stderr}")
        check(shot.is_file() and shot.read_bytes() == (built / "shot.png").read_bytes(),
              "the installed program's start menu differs from the built one's")
        built_log = built / "state/beatwick-device/storage/Program Files/beatwick/log.txt"
        check(log.is_file() and log.read_bytes() == built_log.read_bytes(), "the two programs' logs differ")
    finally:
        writable_again(usr)


def package(tmp):
    result = run("cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", tmp)
    debs = list(tmp.glob("beatwick_*.deb"))
    if result.returncode != 0 or len(debs) != 1:
        sys.exit(f"cpack failed:\n{result.stdout}{result.stderr}")
    deb = debs[0]
    fields = {name: run("dpkg-deb", "-f", deb, name, check=True).stdout.strip()
              for name in ("Package", "Version", "Depends")}
    check(fields["Package"] == "beatwick" and fields["Version"] == VERSION, f"the package is {fields}")
    depends = [d.split()[0] for d in fields["Depends"].split(", ")]
    for needed in PACKAGE_NEEDS:
        check(any(d.startswith(needed) for d in depends), f"the package does not depend on {needed}: {depends}")
    unpacked = tmp / "unpacked"
    run("dpkg-deb", "-x", deb, unpacked, check=True)
    usr = unpacked / "usr"
    for name in ("bin/beatwick", "lib/beatwick/libdevice.so", "share/beatwick/tracks/track1.txt",
                 f"share/applications/{APP_ID}.desktop", *MANUAL_PAGES):
        check((usr / name).is_file(), f"the package lacks /usr/{name}")
    # gzip -n: no file name or time stamp in the header (bytes 3 and 4-7).
    for page in sorted(p for p in (usr / "share/man").rglob("*") if p.is_file()):
        header = page.read_bytes()[:10]
        check(page.suffix == ".gz" and header[:2] == b"\x1f\x8b" and not header[3] & 0x08
              and header[4:8] == bytes(4), f"the package's {page.relative_to(usr)} is not gzip -n")
    check_runpaths(usr, "packaged")


def main():
    case = {"tree": tree, "desktop": desktop, "play": play, "package": package}[sys.argv[4]]
    with tempfile.TemporaryDirectory() as tmp:
        case(pathlib.Path(tmp))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
