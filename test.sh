#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite (the windows run offscreen).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
osmira_install_packages
osmira_build
export QT_QPA_PLATFORM=offscreen
# The server tests run on a throwaway PostgreSQL of their own, stopped again however the run ends.
pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/osmira-pg.XXXXXX")
trap 'scripts/pg-test-server.sh stop "$pg_dir"' EXIT
OSMIRA_TEST_PG=$(scripts/pg-test-server.sh start "$pg_dir")
export OSMIRA_TEST_PG
ctest --test-dir build --output-on-failure -j"$(nproc)"
