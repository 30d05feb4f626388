#!/usr/bin/env python3
"""Times the deep render against the double render of the same script, whole processes.

For each view (a centre and an amplification at 1000 x 1000) two scripts differ only in the
precision switch: both type the size, centre and amplification, switch the file on and
click Command_Start (the picture is drawn and saved); the deep one clicks LDeep first. The
two run alternately, --repeat times each, so that both meet the same load; the best and
the median of each and their ratio are printed.

    bench/deep_against_double.py BUILD_DIR [--repeat N] [--cores LIST] [--views NAMES]

--cores 0,1 runs both under taskset -c 0,1 (two cores); without it, on every core. The
environment passes through (QUORVANE_THREADS, QUORVANE_SIMD). Standard library only.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

INLET = ("-0.674142096889396861399387601038445061109868977304660590079605",
         "0.176126776477694977771993022712007711168747243120567710766267")
CAPE = ("0.551900791501063515246599122844099891510682781310203941652266",
        "-0.434040552021813991120101170281557573331659122670377684181232")
SHORE = ("0.411708100699867399387491586124634075010156621950375782409739",
         "-0.207455251457167327611499748379865294914405510037307695528145")
VIEWS = {
    "inlet-1e22": (*INLET, "1e22"),
    "inlet-1e40": (*INLET, "1e40"),
    "shore-1e22": (*SHORE, "1e22"),
    "cape-1e40": (*CAPE, "1e40"),
}


def script(view, directory, deep):
    x, y, amplification = VIEWS[view]
    lines = ["type Tsize 1000", f"type Txcenter {x}", f"type Tycenter {y}",
             f"type TAmpl {amplification}"]
    if deep:
        lines.append("click LDeep")
    lines += [f"type Tdirname {directory}/", "click LFIO", "click Command_Start"]
    return "\n".join(lines) + "\n"


def timed(command, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed: {done.stderr}")
    if len([f for f in os.listdir(out_dir) if f.endswith(".BMP")]) != 1:
        sys.exit(f"{' '.join(command)} did not save one picture")
    return wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--cores", help="taskset -c LIST in front of both")
    parser.add_argument("--views", default=",".join(VIEWS))
    args = parser.parse_args()
    batch = os.path.join(args.build_dir, "src", "batch", "quorvane-batch")
    prefix = ["taskset", "-c", args.cores] if args.cores else []
    work = tempfile.mkdtemp(prefix="quorvane-deep-")
    print(f"cores {args.cores or 'all'}; load {os.getloadavg()[0]:.1f}; "
          f"best and median of {args.repeat}, alternated")
    for view in args.views.split(","):
        commands = {}
        for deep in (False, True):
            path = os.path.join(work, f"{view}-{'deep' if deep else 'double'}.script")
            with open(path, "w") as f:
                f.write(script(view, os.path.join(work, "out"), deep))
            commands[deep] = prefix + [batch, path]
        walls = {False: [], True: []}
        for _ in range(args.repeat):
            for deep in (False, True):
                walls[deep].append(timed(commands[deep], os.path.join(work, "out")))
        double, deep = walls[False], walls[True]
        print(f"{view:11s} double {min(double) * 1e3:6.1f} ms (median {statistics.median(double) * 1e3:6.1f}),"
              f" deep {min(deep) * 1e3:6.1f} ms (median {statistics.median(deep) * 1e3:6.1f}):"
              f" deep / double {min(deep) / min(double):.2f} (medians"
              f" {statistics.median(deep) / statistics.median(double):.2f})")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
