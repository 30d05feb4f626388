#!/usr/bin/env python3
"""Times the whole headless program against a plain single-threaded loop of the same work.

For each of three views (the start-up view at 2000 x 2000, a deep view where counts run to
about 1500 at 1000 x 1000, a view wholly outside the escape circle at 2000 x 2000) it runs

  * quorvane-batch on a script that saves the picture (type Tdirname, click LFIO, click
    Command_Start), as a user without a screen would;
  * quorvane-reference file: one thread, the scalar loop, GETcolour per pixel, the file
    written word by word;
  * quorvane-reference kernel: the counts alone on all cores (no colour, no file);
  * quorvane-reference colour-write: the per-pixel work alone, counts given: colour,
    draw into a display surface, lay out and write the file's bytes;
  * quorvane-reference file-per-write: the scalar port with one system write per word of
    the file (the start-up view only, unless --per-write);

checks that the program's file and the reference file are byte for byte the same, and
prints wall times, passes of the map per second, peak memory and the ratios.

    bench/whole_program.py BUILD_DIR [--repeat N] [--views start-up,deep,outside] [--keep DIR]

BUILD_DIR is a build folder configured with -DQUORVANE_BUILD_BENCH=ON and built. The
environment passes through, so QUORVANE_THREADS and QUORVANE_SIMD apply to the program
and to the kernel-only run. Standard library only.
"""

import argparse
import filecmp
import os
import shutil
import sys
import tempfile
import time

# name, centre x, centre y, amplification (as typed), size. The amplification divides the
# base size 4.6 of the start-up view; the deep view spans x 0.43059820775999996 to
# 0.43059821776, y -0.15730391781 to -0.15730390781.
VIEWS = [
    ("start-up", None, None, None, 2000),  # typed nothing: the start-up texts
    ("deep", "0.43059821276", "-0.15730391281", "460000000", 1000),
    ("outside", "10", "10", "1", 2000),
]
START_UP_TEXTS = ("-0.5", "0", "1")  # what the control panel shows at start-up


TIME = "/usr/bin/time"  # GNU time: reports the peak memory of exactly the program it runs


def run(command, quiet=False):
    """Runs a command; returns (wall seconds, its peak resident memory in kB or None, its
    output). The peak comes from GNU time where it is installed: a child's peak counts the
    memory of the process it was started from, which for GNU time is small. What the command
    writes to standard error is shown unless quiet."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile(mode="r") as peak:
        timed = [TIME, "-f", "%M", "-o", peak.name, *command] if os.access(TIME, os.X_OK) \
            else command
        start = time.perf_counter()
        pid = os.posix_spawn(timed[0], timed, os.environ, file_actions=[
            (os.POSIX_SPAWN_DUP2, out.fileno(), 1), (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        _, status, _ = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read().decode(), err.read().decode()
        peak_text = peak.read().split()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(command)} failed with status {code}:\n{stderr}")
    if stderr.strip() and not quiet:
        print(f"  ({os.path.basename(command[0])} said: {stderr.strip()})")
    kilobytes = int(peak_text[-1]) if timed is not command and peak_text else None
    return wall, kilobytes, stdout


def best_of(repeat, fn):
    results = [fn() for _ in range(repeat)]
    return min(results, key=lambda r: r[0])


def parse_passes(out):
    words = out.split()
    return int(words[words.index("passes") + 1]), float(words[words.index("seconds") + 1])


def batch_script(view, directory):
    name, xc, yc, ampl, size = view
    lines = [f"type Tsize {size}"]
    if xc is not None:
        lines += [f"type Txcenter {xc}", f"type Tycenter {yc}", f"type TAmpl {ampl}"]
    lines += [f"type Tdirname {directory}/", "click LFIO", "click Command_Start", "show"]
    return "\n".join(lines) + "\n"


def mb(kilobytes):
    return "? (no /usr/bin/time)" if kilobytes is None else f"{kilobytes / 1024:.0f} MB"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--repeat", type=int, default=1, help="best of N runs (default 1)")
    parser.add_argument("--views", default="start-up,deep,outside")
    parser.add_argument("--keep", help="keep the pictures in this folder")
    parser.add_argument("--per-write", action="store_true",
                        help="also time the word-by-word port on the deep and outside views "
                             "(slow)")
    args = parser.parse_args()

    batch = os.path.join(args.build_dir, "src", "batch", "quorvane-batch")
    reference = os.path.join(args.build_dir, "bench", "quorvane-reference")
    for program in (batch, reference):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build {args.build_dir} with "
                     "-DQUORVANE_BUILD_BENCH=ON first")
    wanted = args.views.split(",")
    unknown = [v for v in wanted if v not in [view[0] for view in VIEWS]]
    if unknown:
        sys.exit(f"unknown view {unknown[0]!r}: the views are start-up, deep, outside")

    work = args.keep or tempfile.mkdtemp(prefix="quorvane-bench-")
    os.makedirs(work, exist_ok=True)
    print(f"{os.cpu_count()} hardware threads; QUORVANE_THREADS="
          f"{os.environ.get('QUORVANE_THREADS', '(unset)')} QUORVANE_SIMD="
          f"{os.environ.get('QUORVANE_SIMD', '(unset)')}; best of {args.repeat}\n")
    threads = os.environ.get("QUORVANE_THREADS")
    kernel_label = "all cores" if threads is None else f"{threads} workers"
    failures = 0
    for view in VIEWS:
        name, xc, yc, ampl, size = view
        if name not in wanted:
            continue
        texts = START_UP_TEXTS if xc is None else (xc, yc, ampl)
        out_dir = os.path.join(work, name)
        script_path = os.path.join(work, name + ".script")
        with open(script_path, "w") as f:
            f.write(batch_script(view, out_dir))

        def program_run():
            shutil.rmtree(out_dir, ignore_errors=True)
            os.makedirs(out_dir)
            return run([batch, script_path])

        reference_file = os.path.join(work, name + ".reference.bmp")
        p_wall, p_mem, p_out = best_of(args.repeat, program_run)
        r_wall, r_mem, r_out = best_of(
            args.repeat, lambda: run([reference, "file", *texts, str(size), reference_file]))
        k_wall, k_mem, k_out = best_of(
            args.repeat, lambda: run([reference, "kernel", *texts, str(size)]))
        c_wall, _, c_out = best_of(
            args.repeat,
            lambda: run([reference, "colour-write", *texts, str(size), reference_file + ".cw"]))
        _, c_inner = parse_passes(c_out)
        if name == "start-up" or args.per_write:
            w_wall, _, _ = best_of(1, lambda: run(
                [reference, "file-per-write", *texts, str(size), reference_file + ".pw"]))
        else:
            w_wall = None
        passes, _ = parse_passes(r_out)
        k_passes, k_inner = parse_passes(k_out)

        pictures = [f for f in os.listdir(out_dir) if f.endswith(".BMP")]
        if len(pictures) != 1:
            print(f"{name}: the program wrote {len(pictures)} pictures, expected 1")
            failures += 1
            same = False
        else:
            same = filecmp.cmp(os.path.join(out_dir, pictures[0]), reference_file,
                               shallow=False)
            if not same:
                failures += 1
        if k_passes != passes:
            print(f"{name}: the kernel-only run counted {k_passes} passes, "
                  f"the reference {passes}")
            failures += 1

        print(f"{name}, {size} x {size}, {passes / (size * size):.1f} passes per pixel on "
              f"average; files {'identical' if same else 'DIFFERENT'}")
        print(f"  program (quorvane-batch)     {p_wall:8.3f} s  {passes / p_wall / 1e6:9.1f} "
              f"M passes/s  peak {mb(p_mem)}")
        print(f"  plain scalar loop, 1 thread  {r_wall:8.3f} s  {passes / r_wall / 1e6:9.1f} "
              f"M passes/s  peak {mb(r_mem)}")
        print(f"  counts only, {kernel_label:15s} {k_wall:8.3f} s  {passes / k_wall / 1e6:9.1f} "
              f"M passes/s  peak {mb(k_mem)}  (work alone {k_inner:.3f} s)")
        print(f"  colour and file bytes alone    {c_inner:8.3f} s  (counts given; the "
              f"process took {c_wall:.3f} s with computing them first)")
        if w_wall is not None:
            print(f"  scalar port, a write per word {w_wall:8.3f} s")
        surface = 4 * size * size
        row_buffer = 3 * size + size % 4
        limit = (surface + row_buffer + 32 * 1024 * 1024) / 1024
        print(f"  speed-up program / plain loop: {r_wall / p_wall:6.2f} x;  whole process / "
              f"pure kernel on {kernel_label}: {p_wall / k_wall:5.2f}")
        print(f"  whole process / colour and file bytes alone: {p_wall / c_inner:5.2f}"
              + (f";  speed-up over the word-by-word port: {w_wall / p_wall:6.1f} x"
                 if w_wall is not None else ""))
        if p_mem is not None:
            print(f"  peak memory {p_mem / 1024:.0f} MB of at most {limit / 1024:.0f} MB "
                  f"(surface + file row + 32 MiB): {'within' if p_mem <= limit else 'OVER'}")
        print()

    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(f"{failures} check(s) failed")


if __name__ == "__main__":
    main()
