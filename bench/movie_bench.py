#!/usr/bin/env python3
"""Times zoom movies through the real quorvane-batch movie: 1920 x 1080 at 60 frames a
second from the start-up view to a point of the boundary at 1e22 (about 75 s of video) and
at 1e40 (about 135 s), split into its stages:

  * keyframes: `movie --part 1/1`, every keyframe rendered into a fresh keyframe folder
    and no movie made;
  * frames: the movie made from those keyframes into an encoder that reads the frames and
    throws them away (a stand-in for ffmpeg), so the time of loading the keyframes and
    composing the frames;
  * encoding: the movie made from the same keyframes into .mp4 with ffmpeg, the frames
    composed while ffmpeg encodes them, less the frames' time: what encoding adds;

and the whole movie from nothing (keyframes + frames with encoding). Each is run on every
processor and, with --two-cores, on processors 0 and 1 alone (taskset), as a 2-core
machine would run it; ffprobe then reads the movie back (codec, pixel format, duration).

    bench/movie_bench.py QUORVANE_BATCH [--targets 1e22,1e40] [--two-cores] [--keep DIR]

Standard library only; needs ffmpeg, ffprobe and (for --two-cores) taskset.
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

CENTRE = ("-0.674142096889396861399387601038445061109868977304660590079605,"
          "0.176126776477694977771993022712007711168747243120567710766267")
SIZE, FPS = "1920x1080", "60"

# Answers the encoder check as ffmpeg would and reads the frames into nothing.
NULL_ENCODER = """#!/bin/sh
case "$*" in *-encoders*) echo " V..... libx264              H.264"; exit 0;; esac
exec cat > /dev/null
"""


def run(command, pin, env=None):
    if pin:
        command = ["taskset", "-c", "0,1"] + command
    start = time.monotonic()
    done = subprocess.run(command, env=env, stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit("failed: " + " ".join(command) + "\n" + done.stderr[-2000:])
    return seconds, done.stderr.strip().splitlines()[-1]


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,pix_fmt,width,height:format=duration", "-of",
                          "default=noprint_wrappers=1", path], capture_output=True, text=True)
    return " ".join(out.stdout.split())


def bench(batch, target, pin, work):
    out = os.path.join(work, "zoom.mp4")
    shutil.rmtree(out + ".keyframes", ignore_errors=True)
    movie = [batch, "movie", "--centre", CENTRE, "--amplification", target, "--size", SIZE,
             "--fps", FPS]
    keyframes, said = run(movie + ["--part", "1/1", out], pin)
    null = os.path.join(work, "null-encoder")
    with open(null, "w") as f:
        f.write(NULL_ENCODER)
    os.chmod(null, stat.S_IRWXU)
    env = dict(os.environ, QUORVANE_FFMPEG=null)
    frames, _ = run(movie + [out], pin, env)
    os.remove(out)
    encoded, said = run(movie + [out], pin)
    where = "2 cores" if pin else f"{os.cpu_count()} processors"
    print(f"to {target} on {where}: keyframes {keyframes:.1f} s, frames {frames:.1f} s, "
          f"encoding {max(0.0, encoded - frames):.1f} s more (frames and encoding {encoded:.1f} s); "
          f"whole movie {keyframes + encoded:.1f} s")
    print(f"  {said}")
    print(f"  ffprobe: {probe(out)}, {os.path.getsize(out) / 1e6:.1f} MB")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("batch")
    parser.add_argument("--targets", default="1e22,1e40")
    parser.add_argument("--two-cores", action="store_true")
    parser.add_argument("--keep", help="work in this folder and keep it")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="quorvane-movie-bench-")
    os.makedirs(work, exist_ok=True)
    try:
        for target in args.targets.split(","):
            bench(os.path.abspath(args.batch), target, False, work)
            if args.two_cores:
                bench(os.path.abspath(args.batch), target, True, work)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
