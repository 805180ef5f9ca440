#!/usr/bin/env bash
# Installs what is missing, builds, makes a demo shop in demo/ when there is none, and starts the desk.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
osmira_install_packages
osmira_build
mkdir -p demo
if [ ! -e "demo/Osmira影片資料庫.mdb" ]; then
    (cd demo && ../build/tools/admin/osmira-admin demo)
fi
cd demo
exec ../build/src/app/osmira "$@"
