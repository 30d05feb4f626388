#!/usr/bin/env bash
# Makes the application icon, hicolor/NxN/apps/quorvane.png at the usual sizes, from a
# render of the map: the start-up view, a little closer, drawn by quorvane-batch at
# 1024 x 1024, its black outside made transparent, scaled down by ImageMagick. The PNGs
# are checked in; run this again only to change the icon.
#
#   data/icons/make-icons.sh BUILD_DIR      (installs the package imagemagick)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../scripts/install-deps.sh" imagemagick
batch=$(cd "$1" && pwd)/src/batch/quorvane-batch
convert=/usr/bin/convert  # ImageMagick's, whatever else is first on the PATH
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$batch" - <<SCRIPT
type Tsize 1024
type Txcenter -0.5
type Tycenter 0
type TAmpl 1.25
click Command_Start
snapshot $scratch/render.bmp
SCRIPT
for size in 16 32 48 64 128 256; do
    mkdir -p "$here/hicolor/${size}x${size}/apps"
    "$convert" "$scratch/render.bmp" -transparent black -filter Lanczos -resize "${size}x${size}" \
        -strip -define png:exclude-chunks=date,time "PNG32:$here/hicolor/${size}x${size}/apps/quorvane.png"
done
