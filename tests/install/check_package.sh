#!/usr/bin/env bash
# Builds the package from a build tree, unpacks it with dpkg -x into a temporary root and checks what a
# shop's computer would get: Debian's own checker (lintian, when installed) passing it, the programs, their
# version and hardening, the menu entry and its icon, the dependencies, the manual pages, copyright and
# changelog, --help and a start without a display, and that the desk started as the menu starts it finds the
# shop in ~/Osmira, or says how to make one, and the back office started from its entry opens it too.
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

# Control fields: the version from CMake, the runtime libraries, the fonts and Qt's own translations.
[ "$(dpkg-deb -f "$deb" Package)" = osmira ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libsodium23 libsqlite3-0 \
    fonts-arphic-uming fonts-arphic-ukai fonts-liberation2 fonts-dejavu-core qt6-translations-l10n; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done

# The files, all under /usr.
root=$work/root
dpkg -x "$deb" "$root"
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -Ev '^\./(usr/.*)?$' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
for exe in usr/bin/osmira usr/bin/osmira-office usr/bin/osmira-admin; do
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

# The back office's entry beside the desk's: valid, in Traditional Chinese, starting osmira-office on the shop of
# ~/Osmira as the desk's does.
office_desktop=$root/usr/share/applications/osmira-office.desktop
if [ -f "$office_desktop" ]; then
    desktop-file-validate "$office_desktop" || fail "desktop-file-validate osmira-office.desktop"
    office_field() { sed -n "s/^$1=//p" "$office_desktop"; }
    [ "$(office_field Name)" = "Osmira 後台管理" ] || fail "the back office's Name is '$(office_field Name)'"
    [ "$(office_field 'Name\[zh_TW\]')" = "Osmira 後台管理" ] || fail "the back office's Name[zh_TW]"
    [ "$(office_field Exec)" = "osmira-office --from-menu" ] || fail "the back office's Exec is '$(office_field Exec)'"
    [ "$(office_field Icon)" = "$(basename "$icon" .svg)" ] || fail "the back office's Icon is not the installed icon"
else
    fail "no desktop entry for the back office"
fi

# One version number, from CMake, in both programs.
[ "$("$root/usr/bin/osmira" --version)" = "osmira $version" ] || fail "osmira --version"
[ "$("$root/usr/bin/osmira-admin" --version)" = "osmira-admin $version" ] || fail "osmira-admin --version"
[ "$("$root/usr/bin/osmira-office" --version)" = "osmira-office $version" ] || fail "osmira-office --version"

# Debian's checker, as the shop's distribution would run it: no error and no warning. Its own notes (I:, P:)
# are informational.
if command -v lintian >/dev/null; then
    if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
        cat "$work/lintian.log" >&2
        fail "lintian"
    fi
else
    echo "lintian is not installed (scripts/packages.sh installs it): its check was left out"
fi

# Hardened and stripped, also where lintian is not there to say so: position-independent, full RELRO with
# immediate binding, fortified, no symbols and none of the sections nothing reads.
for exe in osmira osmira-office osmira-admin; do
    elf=$root/usr/bin/$exe
    # Read whole before grep looks: grep -q stopping early would fail the pipe (pipefail).
    header=$(readelf -h "$elf")
    segments=$(readelf -lW "$elf")
    dynamic=$(readelf -dW "$elf")
    symbols=$(readelf -W --dyn-syms "$elf")
    grep -q 'Type:.*DYN' <<<"$header" || fail "$exe is not position-independent"
    grep -q GNU_RELRO <<<"$segments" || fail "$exe has no RELRO"
    grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$exe does not bind now"
    grep -q '__[a-z]*_chk@' <<<"$symbols" || fail "$exe calls no fortified function"
    sections=$(readelf -SW "$elf")
    for section in .symtab .debug_info .comment; do
        grep -qF " $section " <<<"$sections" && fail "$exe keeps its $section section"
    done
done

# The papers: machine-readable copyright naming the licences, the changelog's newest entry this version.
doc=$root/usr/share/doc/osmira
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no licence"
[ "$(zcat "$doc/changelog.gz" | head -1 | sed -n 's/^osmira (\([^)]*\)).*/\1/p')" = "$version" ] ||
    fail "the changelog's newest entry is not $version: $(zcat "$doc/changelog.gz" | head -1)"
dpkg-deb -f "$deb" Maintainer | grep -Eq '<[^@]+@[a-z0-9-]+(\.[a-z0-9-]+)*\.[a-z]{2,}>$' ||
    fail "maintainer address: $(dpkg-deb -f "$deb" Maintainer)"
dpkg-deb -f "$deb" Maintainer | grep -qE '@(localhost|.*\.local)>' && fail "maintainer address is local"

# The manual pages: compressed as Debian compresses them (gzip -9n: no name, no time stamp), the same page in
# man1 (what man shows in any locale) and under zh_TW; man finds them there and shows them without a warning.
man_root=$root/usr/share/man
for page in osmira osmira-office osmira-admin; do
    for dir in man1 zh_TW/man1; do
        gz=$man_root/$dir/$page.1.gz
        [ -f "$gz" ] || { fail "no manual page $dir/$page.1.gz"; continue; }
        gzip -t "$gz" || fail "$dir/$page.1.gz is not gzip"
        [ "$(od -An -tu1 -j3 -N5 "$gz" | tr -s ' ')" = " 0 0 0 0 0" ] || fail "$dir/$page.1.gz keeps a name or time"
    done
    cmp -s "$man_root/man1/$page.1.gz" "$man_root/zh_TW/man1/$page.1.gz" || fail "$page(1) differs between man1 and zh_TW"
    shown=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -M "$man_root" "$page" 2>"$work/man.err") ||
        fail "man $page did not show the page"
    [ -s "$work/man.err" ] && { fail "man $page warns:"; cat "$work/man.err" >&2; }
    # The English NAME heading, then the name and what it is, as whatis reads it.
    grep -A1 -x 'NAME' <<<"$shown" | grep -q "^ *$page - " || fail "$page(1) has no NAME line"
    # Each file and the variable has one entry of its own (an entry is its name alone on an indented line).
    for entry in 'Osmira影片資料庫.mdb' osmira.conf '~/.pgpass' OSMIRA_DATABASE; do
        [ "$(sed 's/^ *//' <<<"$shown" | grep -cFx -- "$entry")" = 1 ] || fail "$page(1): not one entry for $entry"
    done
    printf '%s\n' "$shown" >"$work/$page.txt"
done
# osmira-admin's commands: the page lists exactly those of its --help, in the same order.
help_commands=$("$root/usr/bin/osmira-admin" --help | sed -n 's/^  \([a-z]\+\).*/\1/p')
page_commands=$(sed -n '/^指令$/,/^選項$/s/^       \([a-z]\+\)\( .*\)\?$/\1/p' "$work/osmira-admin.txt")
[ -n "$help_commands" ] && [ "$help_commands" = "$page_commands" ] ||
    fail "osmira-admin(1) lists the commands '$(echo $page_commands)', --help '$(echo $help_commands)'"
for option in --file --encoding --from --to --csv --pdf --overdue --force --help --version; do
    grep -Eq "^       $option( |,|$)" "$work/osmira-admin.txt" || fail "osmira-admin(1) has no entry for $option"
done
for page in osmira osmira-office; do
    for option in --from-menu --version --help; do
        grep -Eq "^       $option( |,|$)" "$work/$page.txt" || fail "$page(1) has no entry for $option"
    done
done

# Over ssh: --help needs no display, and a start without one says so in one line instead of Qt aborting.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work")
help=$("${no_display[@]}" "$root/usr/bin/osmira" --help) || fail "osmira --help without a display"
grep -q '^用法：osmira' <<<"$help" || fail "osmira --help: $help"
help=$("${no_display[@]}" "$root/usr/bin/osmira-office" --help) || fail "osmira-office --help without a display"
grep -q '^用法：osmira-office' <<<"$help" || fail "osmira-office --help: $help"
code=0
"${no_display[@]}" "$root/usr/bin/osmira-office" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || code=$?
[ "$code" = 1 ] && [ "$(wc -l <"$work/nodisplay.err")" = 1 ] && grep -q '圖形桌面' "$work/nodisplay.err" ||
    { fail "osmira-office without a display: exit $code"; cat "$work/nodisplay.err" >&2; }
code=0
"${no_display[@]}" "$root/usr/bin/osmira" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || code=$?
[ "$code" = 1 ] && [ "$(wc -l <"$work/nodisplay.err")" = 1 ] && grep -q '圖形桌面' "$work/nodisplay.err" ||
    { fail "without a display: exit $code"; cat "$work/nodisplay.err" >&2; }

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

# The back office from its menu entry opens the same shop, beside a desk, and waits at its sign-in.
read -r -a office_exec <<<"$(sed -n 's/^Exec=//p' "$office_desktop")"
(cd "$work/elsewhere" && HOME=$home exec "$root/usr/bin/${office_exec[0]}" "${office_exec[@]:1}") \
    >"$work/office.out" 2>"$work/office.err" &
desk_pid=$!
opened=
for _ in $(seq 1 150); do
    if ls -l "/proc/$desk_pid/fd" 2>/dev/null | grep -q "$home/Osmira/Osmira影片資料庫.mdb"; then
        opened=yes
        break
    fi
    kill -0 "$desk_pid" 2>/dev/null || break
    sleep 0.2
done
[ -n "$opened" ] || { fail "the back office from the menu did not open the shop in ~/Osmira"; cat "$work/office.err" >&2; }
stop_desk

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
