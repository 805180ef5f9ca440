#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite (the windows run offscreen).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
osmira_install_packages
osmira_build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"
