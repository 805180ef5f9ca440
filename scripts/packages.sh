#!/usr/bin/env bash
# The Debian packages the desk needs to build, run and test. Sourced by run.sh and test.sh.
OSMIRA_PACKAGES=(
    build-essential cmake pkg-config
    qt6-base-dev libsqlitecpp-dev libsqlite3-dev libsodium-dev libbenchmark-dev
    postgresql libpq-dev
    sqlite3 # the import benchmark compares against the shell's .import
    fonts-arphic-uming fonts-arphic-ukai fonts-liberation2 fonts-dejavu-core
    qt6-translations-l10n # Qt's own dialogs in Traditional Chinese
    desktop-file-utils lintian # the package's checks: its menu entry, and Debian's own checker on the whole
    libutf8proc-dev qt6-charts-dev libqt6charts6 poppler-utils
    mdbtools mdbtools-dev
    cups printer-driver-cups-pdf # the reports page printed once through a real queue (tst_officeprintqueue)
    libzint-dev zint zbar-tools # barcode labels drawn by libzint; read back by zbarimg, timed against zint's own tool
    strace # tst_admin_migrate counts the time-zone look-ups of a migration
)

osmira_install_packages() {
    local missing=()
    for p in "${OSMIRA_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Osmira needs these Debian packages. Install them, then run this again:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

osmira_build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)"
}
