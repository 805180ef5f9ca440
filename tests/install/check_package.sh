#!/usr/bin/env bash
# Builds the package from a build tree, unpacks it with dpkg -x into a temporary root and checks what a
# shop's computer would get: the programs, their version, the menu entry and its icon, the dependencies,
# and that the desk started as the menu starts it finds the shop in ~/Osmira, or says how to make one.
# Usage: check_package.sh BUILD_DIR VERSION [CPACK]
set -euo pipefail
build=$1
version=$2
cpack=${3:-cpack}
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
desk_pid=
cleanup() {
    if [ -n "$desk_pid" ]; then kill "$desk_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The package, from the same configuration the build was made with.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not make the package" >&2
    exit 1
fi
debs=("$work"/out/osmira_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single osmira_${version}_*.deb" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Control fields: the version from CMake, the runtime libraries and the fonts.
[ "$(dpkg-deb -f "$deb" Package)" = osmira ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libsodium23 libsqlite3-0 \
    fonts-arphic-uming fonts-arphic-ukai fonts-liberation2 fonts-dejavu-core; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

# The files, all under /usr.
root=$work/root
dpkg -x "$deb" "$root"
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -Ev '^\./(usr/.*)?$' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for exe in usr/bin/osmira usr/bin/osmira-admin; do
    [ -x "$root/$exe" ] || fail "$exe missing or not executable"
done
desktop=$root/usr/share/applications/osmira.desktop
icon=$root/usr/share/icons/hicolor/scalable/apps/osmira.svg
[ -f "$desktop" ] || { echo "FAIL: no desktop entry" >&2; exit 1; }
[ -f "$icon" ] || fail "no icon"
python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' "$icon" ||
    fail "the icon is no SVG image"

# The menu entry: valid, named and described in Traditional Chinese, pointing at the icon and the desk.
if ! desktop-file-validate "$desktop"; then fail "desktop-file-validate"; fi
field() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(field Name)" = "Osmira 影片出租櫃台" ] || fail "Name is '$(field Name)'"
[ "$(field 'Name\[zh_TW\]')" = "Osmira 影片出租櫃台" ] || fail "Name[zh_TW] is '$(field 'Name\[zh_TW\]')'"
grep -q '影片出租' <<<"$(field 'Comment\[zh_TW\]')" || fail "Comment[zh_TW] is '$(field 'Comment\[zh_TW\]')'"
[ "$(field Icon)" = "$(basename "$icon" .svg)" ] || fail "Icon does not name the installed icon"
read -r -a exec_line <<<"$(field Exec)"
[ "${exec_line[0]}" = osmira ] || fail "Exec does not start osmira"
menu_start=("$root/usr/bin/${exec_line[0]}" "${exec_line[@]:1}")

# One version number, from CMake, in both programs.
[ "$("$root/usr/bin/osmira" --version)" = "osmira $version" ] || fail "osmira --version"
[ "$("$root/usr/bin/osmira-admin" --version)" = "osmira-admin $version" ] || fail "osmira-admin --version"

# Started as the menu starts it, from a folder that is not the shop's: with no shop in ~/Osmira the desk
# says which command makes one, and waits for the clerk to read it.
home=$work/home
mkdir -p "$home" "$work/elsewhere"
start_desk() {
    (cd "$work/elsewhere" && HOME=$home exec "${menu_start[@]}") >"$work/desk.out" 2>"$work/desk.err" &
    desk_pid=$!
}
stop_desk() {
    kill "$desk_pid" 2>/dev/null || true
    wait "$desk_pid" 2>/dev/null || true
    desk_pid=
}
start_desk
for _ in $(seq 1 150); do
    grep -q 'osmira-admin init' "$work/desk.err" && break
    kill -0 "$desk_pid" 2>/dev/null || break
    sleep 0.2
done
if grep -q "找不到本店的資料檔" "$work/desk.err" && grep -qF "mkdir -p $home/Osmira && cd $home/Osmira && osmira-admin init" "$work/desk.err"; then
    kill -0 "$desk_pid" 2>/dev/null || fail "the desk did not wait with its message"
    [ ! -e "$home/Osmira" ] || fail "the desk made ~/Osmira itself"
else
    fail "no shop: the desk did not name the command that makes one"
    cat "$work/desk.err" >&2
fi
stop_desk

# With a shop made there as the message says, the menu's start opens that file and shows the sign-in.
mkdir -p "$home/Osmira"
(cd "$home/Osmira" && HOME=$home "$root/usr/bin/osmira-admin" demo >/dev/null) || fail "osmira-admin demo"
start_desk
opened=
for _ in $(seq 1 150); do
    if ls -l "/proc/$desk_pid/fd" 2>/dev/null | grep -q "$home/Osmira/Osmira影片資料庫.mdb"; then
        opened=yes
        break
    fi
    kill -0 "$desk_pid" 2>/dev/null || break
    sleep 0.2
done
[ -n "$opened" ] || { fail "with a shop in ~/Osmira the desk did not open it"; cat "$work/desk.err" >&2; }
grep -q "找不到" "$work/desk.err" && fail "with a shop the desk still said it found none"
stop_desk

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
