#!/usr/bin/env bash
# Builds the Debian package of the desk from this tree: build-package/osmira_<version>_<arch>.deb, with
# the desk, osmira-admin, the menu entry and its icon, their manual pages, copyright and changelog. A Release
# build (with Debian's hardening flags) of the two programs and the pages only; lintian checks the result.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
osmira_install_packages
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DOSMIRA_TESTS=OFF -DOSMIRA_BENCH=OFF >/dev/null
cmake --build build-package -j"$(nproc)" --target osmira osmira-admin manpages package_changelog
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/osmira_*.deb)
lintian --fail-on error,warning "$deb"
echo "$deb"
