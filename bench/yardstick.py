#!/usr/bin/env python3
"""Holds the whole headless program against the independent yardstick, on 1, 2 and all cores.

For the saved start-up view (2000 x 2000), the deep view (1000 x 1000) and a deep view
where pixels reach the cap (1000 x 1000, around a repelling fixed point of the map at
amplification 1e15; about 3.7 % of its pixels count 32767, its mean count is 2874) it
times, as whole processes, best of N, the three commands taking turns run by run (so that
a change of the machine's load falls on all three alike):

  * quorvane-batch on a script that saves the picture, as a user without a screen would;
  * quorvane-yardstick counts: the counts alone, by a kernel of its own that shares no code
    with the program (bench/yardstick.cpp), for the instruction set the program runs:
    QUORVANE_SIMD's, or the widest this processor has (AVX-512 where it has it); SSE2,
    which it has no kernel of, is held against its AVX2 one, never a narrower one;
  * quorvane-yardstick render: a well-made end-to-end render (the workers count the rows
    and colour them straight into the file's bytes; the rows done are written as they
    complete), with the same kernel.

Each run is confined with taskset to one core (3), two cores (3,4) and left on all cores.
First it measures core 3's clock and arithmetic peak for the path's vector width
(quorvane-yardstick peak). It checks that the yardstick's passes are the program's (the sum
of all counts, from quorvane-reference kernel), that its kernel gives every pixel the
count of its one-double-at-a-time loop (quorvane-yardstick check) and that its file is the
program's, byte for byte, and prints the times, the ratios program / yardstick and each whole process's passes
per second as a fraction of the peak of the cores it ran on (the start of the process
included, so below what the kernels make while they run).

    bench/yardstick.py BUILD_DIR [--repeat N] [--views start-up,deep,capped] [--cores 1,2,all]
                       [--baseline OTHER_BUILD_DIR] [--over-earlier-file]

--baseline times a second build's quorvane-batch in the same turns (its file is checked
too), so that a change is measured against the build before it in one run.
--over-earlier-file leaves each run's picture file in place for the next, so that the
program writes over an earlier file of the name, as a user saving the same view again
does (by default every run writes into an empty folder).

QUORVANE_SIMD and QUORVANE_THREADS pass through to the program (for instance
QUORVANE_SIMD=avx2 holds the program's AVX2 kernel against the yardstick's). Standard
library only; needs taskset (util-linux).
"""

import argparse
import filecmp
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_program import START_UP_TEXTS, VIEWS, batch_script, parse_passes, run  # noqa: E402

# The views of whole_program.py and one where pixels reach the cap.
VIEWS = [*VIEWS, ("capped", "-0.503490419104740081", "0.134530432408552245", "1e15", 1000)]

CORE_SETS = {"1": ["taskset", "-c", "3"], "2": ["taskset", "-c", "3,4"], "all": []}
# The yardstick's kernel for each of the program's instruction sets.
YARDSTICK_PATHS = {"off": "off", "sse2": "avx2", "avx2": "avx2", "avx512": "avx512"}


def cores_of(core_set):
    return {"1": 1, "2": 2}.get(core_set) or len(os.sched_getaffinity(0))


def parse_peak(text):
    """The fields of quorvane-yardstick peak: hertz, lanes, multiplies, additions, peak, path."""
    words = text.split()
    fields = dict(zip(words[0::2], words[1::2]))
    return {k: (v if k == "path" else float(v)) for k, v in fields.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--repeat", type=int, default=5, help="best of N runs (default 5)")
    parser.add_argument("--views", default="start-up,deep,capped")
    parser.add_argument("--cores", default="1,2,all")
    parser.add_argument("--baseline", help="a second build to time in the same turns")
    parser.add_argument("--over-earlier-file", action="store_true",
                        help="write over the picture file of the run before")
    args = parser.parse_args()

    batch = os.path.join(args.build_dir, "src", "batch", "quorvane-batch")
    yardstick = os.path.join(args.build_dir, "bench", "quorvane-yardstick")
    reference = os.path.join(args.build_dir, "bench", "quorvane-reference")
    baseline = None if args.baseline is None else os.path.join(args.baseline, "src", "batch",
                                                               "quorvane-batch")
    for program in (batch, yardstick, reference, *([baseline] if baseline else [])):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build {args.build_dir} with "
                     "-DQUORVANE_BUILD_BENCH=ON first")
    if shutil.which("taskset") is None:
        sys.exit("taskset is missing (util-linux)")
    cores = args.cores.split(",")
    unknown = [c for c in cores if c not in CORE_SETS]
    if unknown:
        sys.exit(f"unknown core set {unknown[0]!r}: the sets are 1, 2, all")
    wanted = args.views.split(",")
    views = [v for v in VIEWS if v[0] in wanted]
    if len(views) != len(wanted):
        sys.exit("the views are " + ", ".join(v[0] for v in VIEWS))

    program_path = os.environ.get("QUORVANE_SIMD")
    if program_path is not None and program_path not in YARDSTICK_PATHS:
        sys.exit(f"QUORVANE_SIMD={program_path!r} names no instruction set (off, sse2, avx2, avx512)")
    path_args = [] if program_path is None else ["--path", YARDSTICK_PATHS[program_path]]
    peak = parse_peak(run([*CORE_SETS["1"], yardstick, *path_args, "peak"])[2])
    with open("/proc/loadavg") as f:
        print("load averages (1, 5, 15 min): " + " ".join(f.read().split()[:3]))
    print(f"{os.cpu_count()} processors; QUORVANE_SIMD={program_path or '(unset)'}; yardstick "
          f"kernel {peak['path']}; best of {args.repeat}")
    print(f"core 3 measured: {peak['hertz'] / 1e9:.2f} GHz, {int(peak['lanes'])}-lane vectors, "
          f"{peak['multiplies']:.2f} multiplies and {peak['additions']:.2f} additions a cycle "
          f"=> peak {peak['peak'] / 1e9:.2f} G passes/s a core\n")

    work = tempfile.mkdtemp(prefix="quorvane-yardstick-")
    failures = 0
    for view in views:
        name, xc, yc, ampl, size = view
        texts = START_UP_TEXTS if xc is None else (xc, yc, ampl)
        out_dir = os.path.join(work, name)
        script_path = os.path.join(work, name + ".script")
        with open(script_path, "w") as f:
            f.write(batch_script(view, out_dir))
        picture = os.path.join(work, name + ".yardstick.bmp")
        passes, _ = parse_passes(run([reference, "kernel", *texts, str(size)])[2])
        print(f"{name}, {size} x {size}, saved; {passes / (size * size):.1f} passes per pixel")
        check = run([yardstick, *path_args, "check", *texts, str(size)])[2].split()
        if check[check.index("differ") + 1] != "0":
            failures += 1
            print(f"  yardstick counts DIFFER from its scalar loop's: {' '.join(check)}")
        for core_set in cores:
            confine = CORE_SETS[core_set]

            def program_run(program, folder):
                if not args.over_earlier_file or not os.path.isdir(folder):
                    shutil.rmtree(folder, ignore_errors=True)
                    os.makedirs(folder)
                with open(script_path) as f:
                    script = f.read().replace(out_dir + "/", folder + "/")
                own_script = os.path.join(folder + ".script")
                with open(own_script, "w") as f:
                    f.write(script)
                return run([*confine, program, own_script], quiet=True)

            b_dir = out_dir + ".baseline"
            p_wall = c_wall = r_wall = b_wall = float("inf")
            for _ in range(args.repeat):  # the commands in turn, each run
                p_wall = min(p_wall, program_run(batch, out_dir)[0])
                if baseline:
                    b_wall = min(b_wall, program_run(baseline, b_dir)[0])
                c_run = run([*confine, yardstick, *path_args, "counts", *texts, str(size)])
                if c_run[0] < c_wall:
                    c_wall, c_out = c_run[0], c_run[2]
                r_wall = min(r_wall, run(
                    [*confine, yardstick, *path_args, "render", *texts, str(size), picture])[0])
            checks = []
            if parse_passes(c_out)[0] != passes:
                checks.append("yardstick passes DIFFER")
            for folder in [out_dir, *([b_dir] if baseline else [])]:
                written = [f for f in os.listdir(folder) if f.endswith(".BMP")]
                if len(written) != 1 or not filecmp.cmp(os.path.join(folder, written[0]), picture,
                                                        shallow=False):
                    checks.append("files DIFFER" + (" (baseline)" if folder == b_dir else ""))
            failures += len(checks)
            core_peak = peak["peak"] * cores_of(core_set)
            print(f"  {core_set:>3} core(s): program {p_wall * 1000:7.1f} ms | yardstick counts "
                  f"{c_wall * 1000:7.1f} ms, render {r_wall * 1000:7.1f} ms | program / counts "
                  f"{p_wall / c_wall:5.2f}, program / render {p_wall / r_wall:5.2f} | of peak: "
                  f"program {passes / p_wall / core_peak:4.0%}, counts {passes / c_wall / core_peak:4.0%}"
                  + ("" if not baseline else f" | baseline {b_wall * 1000:7.1f} ms, baseline / "
                     f"counts {b_wall / c_wall:5.2f}")
                  + ("" if not checks else "  " + ", ".join(checks)))
        print()
    shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(f"{failures} check(s) failed")


if __name__ == "__main__":
    main()
