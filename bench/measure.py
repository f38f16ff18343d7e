# The measurements of bench/run, which builds the programs and the inputs first.
# Usage: python3 bench/measure.py [--smoke] CHECKOUT WORK RUNS SIZE_MB...
# With --smoke: no instruction counts, and the bounds are printed, not held to.
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

args = sys.argv[1:]
smoke = args[:1] == ["--smoke"]
if smoke:
    args = args[1:]
checkout, work, runs = args[0], args[1], int(args[2])
sizes = [int(s) for s in args[3:]]
converter = f"{checkout}/build/release/converter/kelprc-converter"
safe_writes = f"{checkout}/build/release/bench/safe_writes"
section_readings = f"{checkout}/build/release/bench/section_readings"
sample = f"{checkout}/examples/old-config"
OLD_FILES = ("kelprc", "kelpinfo", "colorschemes", "startup")


def lay_out(src, home):
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    shutil.copytree(src, f"{home}/.kelp")
    os.sync()  # the copy's write-back is not the run's to wait for


def timed(command, env=None, pinned=False):
    """Seconds and peak memory (KB) of one run, which must succeed (or say 2). Both
    the converter and the floor start through GNU time, which tells the program's
    own peak (a child of Python would count Python's pages before its exec)."""
    peak = f"{work}/peak"
    start = time.perf_counter()
    pin = ["taskset", "-c", "0"] if pinned else []
    code = subprocess.run(pin + ["/usr/bin/time", "-f", "%M", "-o", peak] + command, env=env,
                          stdout=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - start
    if code not in (0, 2):
        sys.exit(f"failed ({code}): {' '.join(command)}")
    with open(peak) as f:
        return seconds, int(f.read().split()[-1])


def outputs(config, mode):
    """The run's outputs as NAME:SIZE, for the floor to write as many bytes."""
    names = [] if mode == 2 else ["kelprc", "kelpinfo"]
    names += ["colors/" + n for n in sorted(os.listdir(f"{config}/colors"))]
    return [f"{n}:{os.path.getsize(f'{config}/{n}')}" for n in names]


def floor_command(config, mode, sizes_written, lock=False):
    read = ["colorschemes"] if mode == 2 else list(OLD_FILES)
    command = [safe_writes] + (["-b"] if mode != 2 else []) + (["-l"] if lock else [])
    for name in read:
        command += ["-r", f"{config}/{name}"]
    return command + [config] + sizes_written


def section_keys(src, mode):
    """The keys of the sections a run in `mode` takes from the old kelprc, in the
    order it reads them, "" first (the reading for the values of one key): of the
    new kelprc's, then of the new kelpinfo's, each list only where the file has lines
    of it, as the run walks them."""
    with open(f"{src}/kelprc", "rb") as f:
        text = b"\n" + f.read()
    present = lambda key: b"\n" + key.encode() in text
    sections = ["BOOKMARKS=", "COMMAND=", "FILETYPE="]
    sections += ["BOOKMARKS="] if mode == 0 else ["FILETYPE=", "FILETYPE=", "COMMAND=",
                                                   "BOOKMARKS="]
    return [""] + [k for k in sections if present(k)]


def interleaved(src, mode, n, previews=False, pinned=False, lock=False, least=False):
    """Medians of the converter and its floor (and, with `previews`, --dry-run and
    --check; with `least`, section_readings over the old kelprc), run in turn, each
    held to one core where `pinned`; and their median peak memory. With `lock` the
    floor takes the directory's lock file too."""
    home = f"{work}/home"
    env = dict(os.environ, HOME=home)
    config = f"{home}/.kelp"
    lay_out(src, home)
    timed([converter, str(mode)], env)
    written = outputs(config, mode)
    kinds = {"convert": [str(mode)], "floor": None}
    if previews:
        kinds["dry-run"] = ["--dry-run", str(mode)]
        kinds["check"] = ["--check", str(mode)]
    if least:
        kinds["least"] = [section_readings, f"{config}/kelprc", f"{home}/least.out"] + \
            section_keys(src, mode)
    seconds = {k: [] for k in kinds}
    memory = {k: [] for k in kinds}
    for i in range(n):
        order = list(kinds) if i % 2 == 0 else list(reversed(kinds))
        for kind in order:
            lay_out(src, home)
            if kinds[kind] is None:
                s, m = timed(floor_command(config, mode, written, lock), pinned=pinned)
            elif kind == "least":
                s, m = timed(kinds[kind], pinned=pinned)
            else:
                s, m = timed([converter] + kinds[kind], env, pinned)
            seconds[kind].append(s)
            memory[kind].append(m)
    shutil.rmtree(home, ignore_errors=True)
    written_bytes = sum(int(w.rsplit(":", 1)[1]) for w in written)
    return ({k: statistics.median(v) for k, v in seconds.items()},
            {k: statistics.median(v) for k, v in memory.items()}, written_bytes)


def counted(command, env=None):
    """The instructions `command` runs (callgrind)."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] +
                          command, env=env, capture_output=True, text=True)
    return int(re.search(r"refs:\s*([\d,]+)", done.stderr).group(1).replace(",", ""))


def instructions(src, mode):
    if smoke or not shutil.which("valgrind"):
        return 0
    home = f"{work}/home"
    lay_out(src, home)
    count = counted([converter, str(mode)], dict(os.environ, HOME=home))
    shutil.rmtree(home, ignore_errors=True)
    return count


def least_instructions(src):
    """Instructions of section_readings over the old kelprc, mode 1's sections."""
    if smoke or not shutil.which("valgrind"):
        return 0
    out = f"{work}/least.out"
    if os.path.exists(out):
        os.remove(out)
    count = counted([section_readings, f"{src}/kelprc", out] + section_keys(src, 1))
    os.remove(out)
    return count


def old_bytes(src):
    return sum(os.path.getsize(f"{src}/{n}") for n in OLD_FILES if os.path.exists(f"{src}/{n}"))


checks = []


def check(name, value, bound_ok):
    checks.append((name, value, bound_ok))


SHAPES = ("mixed", "wide", "short", "startup")
MIB = 1024 * 1024

print(f"{'input':>15} {'mode':>4} {'cores':>5} {'convert':>9} {'floor':>9} {'ratio':>6} "
      f"{'peak MiB':>8} {'written MB':>10}")
for shape in SHAPES:
    instr = {}
    for mb in sizes:
        src = f"{work}/src-{shape}-{mb}"
        if not os.path.exists(f"{src}/kelprc"):
            print(f"{shape:>7} {mb:>4} MB: no room on the disk for the input: its bounds are not met")
            if mb in (100, 1000):
                check(f"{shape} {mb} MB: measured (room on the disk)", 0, False)
            continue
        n = runs if mb < 1000 else min(runs, 3)
        for mode in (0, 1, 2):
            for pinned in (True, False):
                previews = (mb == 100 or smoke) and mode == 1 and not pinned
                least = (mb == 100 or smoke) and mode == 1 and pinned and shape != "startup"
                t, m, w = interleaved(src, mode, n, previews, pinned, least=least)
                ratio = t["convert"] / t["floor"]
                cores = "1" if pinned else "all"
                print(f"{shape:>7} {mb:>4} MB {mode:>4} {cores:>5} {t['convert']:>7.3f} s "
                      f"{t['floor']:>7.3f} s {ratio:>6.2f} {m['convert'] / 1024:>8.1f} "
                      f"{w / 1e6:>10.1f}")
                if least:
                    print(f"{'':>15} {'':>4} {'':>5} {'least':>9}: {t['least']:.3f} s, "
                          f"{t['least'] / t['floor']:.2f} times the floor: a reading for each "
                          f"section, its lines copied out whole, and nothing else")
                if mb == 100 and mode in (0, 1):
                    check(f"{shape} 100 MB mode {mode}, {cores} cores: convert / floor <= 2.5",
                          ratio, ratio <= 2.5)
                if mb in (100, 1000) and mode in (0, 1) and not pinned:
                    peak = m["convert"] / 1024
                    check(f"{shape} {mb} MB mode {mode}: peak memory MiB <= 64", peak, peak <= 64)
                if previews:
                    for kind in ("dry-run", "check"):
                        r = t[kind] / t["convert"]
                        peak = m[kind] / 1024
                        print(f"{'':>15} {'':>4} {'':>5} {kind:>9}: {t[kind]:.3f} s, {r:.2f} of a "
                              f"run, peak {peak:.1f} MiB")
                        check(f"{shape} {mb} MB --{kind} / a run <= 1.5", r, r <= 1.5)
                        check(f"{shape} {mb} MB --{kind} peak memory MiB <= 64", peak, peak <= 64)
        if mb in (10, 100):
            instr[mb] = (instructions(src, 1), old_bytes(src))
    if instr.get(10, (0,))[0]:
        per_byte = instr[10][0] / instr[10][1]
        print(f"{shape}: {per_byte:.1f} instructions a byte of the old files at 10 MB")
        if shape != "startup":
            least_per_byte = least_instructions(f"{work}/src-{shape}-10") / instr[10][1]
            print(f"{shape}: {least_per_byte:.1f} instructions a byte for a reading of each section "
                  f"at the least")
        check(f"{shape} 10 MB instructions a byte <= 8", per_byte, per_byte <= 8)
    if instr.get(10, (0,))[0] and instr.get(100, (0,))[0]:
        growth = instr[100][0] / instr[10][0]
        print(f"{shape}: ten times the input, {growth:.2f} times the instructions")
        check(f"{shape} 100 MB / 10 MB instructions <= 10.5", growth, growth <= 10.5)
    elif shape == "mixed" and not smoke:
        print("(no valgrind: the instruction checks are left out)")

# The sample configuration, as a user has it, against the same work done the
# fastest safe way: its reads, its safe writes and its lock file. (At 10 MB and more
# the lock's cost is lost in the bytes; here it is a part of the work.) One run takes
# a few ms, mostly fsyncs: on one machine the ratio of the medians of 41 pairs ranged
# over 1.16 to 1.24 in nine tries, that of 201 pairs over 1.165 to 1.175 in six, for a
# few seconds more.
t, m, w = interleaved(sample, 1, runs if smoke else max(runs, 201), lock=True)
ratio = t["convert"] / t["floor"]
print(f"sample configuration: convert {t['convert'] * 1000:.1f} ms, "
      f"its safe writes {t['floor'] * 1000:.1f} ms")
check("sample convert / its safe writes <= 1.2", ratio, ratio <= 1.2)

# Many directories: copies of the sample converted by one call (--config-dirs-from),
# beside as many separate runs and the floor of the same work in one process (each
# directory's lock file, its old files read once, its outputs, intent, journal and
# last record written safely).
count = 20 if smoke else 1000
fleet = f"{work}/fleet"
dirs = [f"{fleet}/u{i}/.kelp" for i in range(count)]
listing = f"{work}/fleet-dirs"
with open(listing, "w") as f:
    f.write("".join(d + "\n" for d in dirs))


def lay_out_fleet():
    shutil.rmtree(fleet, ignore_errors=True)
    for d in dirs:
        shutil.copytree(sample, d)
    os.sync()


lay_out_fleet()
timed([converter, "--config-dir", dirs[0], "1"])
sample_written = outputs(dirs[0], 1)
fleet_floor = ([safe_writes, "-b", "-l"] + [a for n in OLD_FILES for a in ("-R", n)] + dirs +
               ["--"] + sample_written)
fleet_kinds = {
    "one call": lambda: timed([converter, "--config-dirs-from", listing, "1"]),
    "separate runs": lambda: (sum(timed([converter, "--config-dir", d, "1"])[0] for d in dirs), 0),
    "floor": lambda: timed(fleet_floor),
}
fleet_seconds = {k: [] for k in fleet_kinds}
for i in range(max(1, min(runs, 5))):
    order = list(fleet_kinds) if i % 2 == 0 else list(reversed(fleet_kinds))
    for kind in order:
        lay_out_fleet()
        fleet_seconds[kind].append(fleet_kinds[kind]()[0])
shutil.rmtree(fleet, ignore_errors=True)
fleet_t = {k: statistics.median(v) for k, v in fleet_seconds.items()}
print(f"{count} copies of the sample: one call {fleet_t['one call']:.2f} s, "
      f"{count} separate runs {fleet_t['separate runs']:.2f} s, floor {fleet_t['floor']:.2f} s")
ratio = fleet_t["one call"] / fleet_t["floor"]
check(f"{count} directories: one call / floor <= 1.2", ratio, ratio <= 1.2)

# A startup file far larger than memory (sparse: no disk space to read it from) is
# copied in pieces: its size costs no memory.
home = f"{work}/home-startup"
shutil.rmtree(home, ignore_errors=True)
os.makedirs(home)
shutil.copytree(sample, f"{home}/.kelp")
os.truncate(f"{home}/.kelp/startup", 1 << 30)
_, startup_peak = timed([converter, "1"], dict(os.environ, HOME=home))
shutil.rmtree(home, ignore_errors=True)
print(f"a 1024 MB startup file: peak memory {startup_peak / 1024:.1f} MB")
check("a 1024 MB startup file: peak memory MB <= 32", startup_peak / 1024, startup_peak <= 32 * 1024)

ok = True
for name, value, passed in checks:
    print(f"{'PASS' if passed else 'FAIL'}  {name}: {value:.2f}")
    ok = ok and passed
if smoke:
    print("smoke run: every figure measured once; the bounds are not held to")
    sys.exit(0)
sys.exit(0 if ok else 1)
