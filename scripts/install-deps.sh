#!/usr/bin/env bash
# Installs the Debian packages given as arguments when any of them is missing.
#
#   scripts/install-deps.sh [--locale NAME] PACKAGE...
#
# --locale NAME (e.g. de_DE.UTF-8) also generates that locale when it is not there yet (it
# installs the package "locales" for it).
set -euo pipefail
locale=""
if [ "${1:-}" = "--locale" ]; then
    locale=$2
    shift 2
    set -- "$@" locales
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# A locale is there when `locale -a` lists it (it writes "de_DE.utf8" for "de_DE.UTF-8").
normalised() { tr '[:upper:]' '[:lower:]' | sed 's/utf-8/utf8/'; }
if [ -n "$locale" ] && ! locale -a | normalised | grep -qx "$(echo "$locale" | normalised)"; then
    echo "Generating the locale $locale"
    charset=${locale#*.}
    # Uncommented in /etc/locale.gen, so that a later locale-gen keeps it.
    if grep -q "^# *$locale $charset\$" /etc/locale.gen; then
        $sudo sed -i "s/^# *\($locale $charset\)\$/\1/" /etc/locale.gen
    elif ! grep -q "^$locale $charset\$" /etc/locale.gen; then
        echo "$locale $charset" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    $sudo locale-gen >/dev/null
fi
