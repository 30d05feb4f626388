#!/usr/bin/env bash
# The Debian package, built from the build folder as a packager would (cpack -G DEB): what
# it holds, the dependencies dpkg-shlibdeps found, lintian's verdict (no error; its other
# findings are printed), and both programs started from the package unpacked into a
# scratch root.
#
#   debian_package_test.sh BUILD_DIR VERSION
#
# Exit status 77 (skipped) when cpack's Debian tools are not installed.
set -uo pipefail
build=$1 version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || { echo "not run: $tool is not installed"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack -G DEB"; }
package=$(ls "$scratch"/out/quorvane_"$version"_*.deb 2>/dev/null | head -n 1)
[ -f "$package" ] || { cat "$scratch/cpack.log"; fail "no quorvane_${version}_*.deb"; }
echo "built $(basename "$package")"

contents=$(dpkg-deb -c "$package" | awk '{print $6}') || fail "dpkg-deb -c"
expected=(./usr/bin/quorvane ./usr/bin/quorvane-batch
          ./usr/share/man/man1/quorvane.1.gz ./usr/share/man/man1/quorvane-batch.1.gz
          ./usr/share/applications/quorvane.desktop
          ./usr/share/metainfo/org.quorvane.quorvane.metainfo.xml
          ./usr/share/doc/quorvane/copyright ./usr/share/doc/quorvane/changelog.gz)
for size in 16 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png")
done
missing=0
for path in "${expected[@]}"; do
    grep -qx -- "$path" <<<"$contents" || { echo "missing from the package: $path"; missing=1; }
done
[ "$missing" -eq 0 ] || fail "the package lacks files"
programs=$(grep -c '^\./usr/bin/.' <<<"$contents")
[ "$programs" -eq 2 ] || fail "the package holds $programs files in /usr/bin, not the two programs"
! grep -q '^\./usr/local' <<<"$contents" || fail "the package installs into /usr/local"

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libqt6widgets6; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends names no $library"
done

if command -v lintian >/dev/null; then
    lintian --fail-on error --display-level ">=pedantic" "$package" >"$scratch/lintian.log" 2>&1
    status=$?
    grep -v 'running with root privileges' "$scratch/lintian.log" | sed 's/^/lintian: /'
    [ "$status" -eq 0 ] || fail "lintian reports an error (exit status $status)"
else
    echo "lintian is not installed: its check is skipped"
fi

root=$scratch/root
dpkg -x "$package" "$root" || fail "dpkg -x"
[ "$("$root/usr/bin/quorvane-batch" --version | head -n 1)" = "quorvane-batch $version" ] ||
    fail "the packaged quorvane-batch --version"
[ "$(printf 'show\n' | "$root/usr/bin/quorvane-batch" | head -n 1)" = "Tpicture=1" ] ||
    fail "the packaged quorvane-batch runs no script"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/quorvane" --version | head -n 1)" = "quorvane $version" ] ||
    fail "the packaged quorvane --version"
echo "both programs start from the unpacked package"
