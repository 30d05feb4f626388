# The Debian packages of the build, in one place for scripts/run.sh and scripts/test.sh
# (sourced by both): what configuring build/ (the programs and the suite) and building the
# two programs need. scripts/test.sh adds what only the tests use.
build_packages=(build-essential cmake groff-base qt6-base-dev zlib1g-dev libpng-dev libgtest-dev libmpfr-dev libgmp-dev)
