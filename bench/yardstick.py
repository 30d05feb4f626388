#!/usr/bin/env python3
"""Holds the whole headless program against the independent yardstick, on 1, 2 and all cores.

For the saved deep view (1000 x 1000) and the saved start-up view (2000 x 2000) it times,
as whole processes, best of N:

  * quorvane-batch on a script that saves the picture, as a user without a screen would;
  * quorvane-yardstick counts: the counts alone, by an AVX2 kernel of its own that shares
    no code with the program (bench/yardstick.cpp);
  * quorvane-yardstick render: the whole saved render done the straight way (workers count
    the rows and lay out the file's bytes, one write of the finished file).

Each run is confined with taskset to one core (3), two cores (3,4) and left on all cores.
It checks that the yardstick's passes are the program's (the sum of all counts, from
quorvane-reference kernel) and that its file is the program's, byte for byte, and prints the
times and the ratios program / yardstick.

    bench/yardstick.py BUILD_DIR [--repeat N] [--views deep,start-up] [--cores 1,2,all]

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
from whole_program import START_UP_TEXTS, VIEWS, batch_script, best_of, parse_passes, run  # noqa: E402

CORE_SETS = {"1": ["taskset", "-c", "3"], "2": ["taskset", "-c", "3,4"], "all": []}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--repeat", type=int, default=5, help="best of N runs (default 5)")
    parser.add_argument("--views", default="deep,start-up")
    parser.add_argument("--cores", default="1,2,all")
    args = parser.parse_args()

    batch = os.path.join(args.build_dir, "src", "batch", "quorvane-batch")
    yardstick = os.path.join(args.build_dir, "bench", "quorvane-yardstick")
    reference = os.path.join(args.build_dir, "bench", "quorvane-reference")
    for program in (batch, yardstick, reference):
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
        sys.exit("the views are start-up, deep, outside")

    work = tempfile.mkdtemp(prefix="quorvane-yardstick-")
    print(f"{os.cpu_count()} processors; QUORVANE_SIMD="
          f"{os.environ.get('QUORVANE_SIMD', '(unset)')}; best of {args.repeat}\n")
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
        for core_set in cores:
            confine = CORE_SETS[core_set]

            def program_run():
                shutil.rmtree(out_dir, ignore_errors=True)
                os.makedirs(out_dir)
                return run([*confine, batch, script_path], quiet=True)

            p_wall = best_of(args.repeat, program_run)[0]
            c_wall, _, c_out = best_of(
                args.repeat, lambda: run([*confine, yardstick, "counts", *texts, str(size)]))
            r_wall = best_of(args.repeat, lambda: run(
                [*confine, yardstick, "render", *texts, str(size), picture]))[0]
            checks = []
            if parse_passes(c_out)[0] != passes:
                checks.append("yardstick passes DIFFER")
            written = [f for f in os.listdir(out_dir) if f.endswith(".BMP")]
            if len(written) != 1 or not filecmp.cmp(os.path.join(out_dir, written[0]), picture,
                                                    shallow=False):
                checks.append("files DIFFER")
            failures += len(checks)
            print(f"  {core_set:>3} core(s): program {p_wall * 1000:7.1f} ms | yardstick counts "
                  f"{c_wall * 1000:7.1f} ms, render {r_wall * 1000:7.1f} ms | program / counts "
                  f"{p_wall / c_wall:5.2f}, program / render {p_wall / r_wall:5.2f}"
                  + ("" if not checks else "  " + ", ".join(checks)))
        print()
    shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(f"{failures} check(s) failed")


if __name__ == "__main__":
    main()
