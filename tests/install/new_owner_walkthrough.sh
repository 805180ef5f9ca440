#!/usr/bin/env bash
# A new owner's first hour, driven from outside as a person would drive it: the Debian package built from this
# tree and installed, two new users with empty homes, the programs started as the menu starts them (the Exec lines
# of the installed .desktop files), keys and clicks sent with xdotool, screenshots taken with xwd.
#
#   A. (owner) the back office's menu entry on an empty home: the first-run wizard makes a new shop (settings person
#      and first clerk), the back office signs in, adds a second clerk, adds a film by "scanning" its barcode (the
#      digits typed fast and Enter into the barcode box), backs the shop up into a new file, brings a member in from
#      a CSV file through the members page's 「匯入 CSV」; the desk's menu entry signs in as the new clerk and rents
#      the film to that member.
#   B. (owner2) the back office's menu entry makes the demo shop; the reports page shows today's day report and
#      prints it through the print dialog to a cups-pdf queue; the overdue list (the demo's own films out) gets a row
#      marked 「已聯絡」 and is narrowed to 「只列未聯絡」.
#
# Needs: root (it installs the package, adds and removes users, starts CUPS), a scratch Debian 12 machine, a configured
# build tree, xvfb-run, xdotool, xwd (x11-apps), ImageMagick's convert, cups with printer-driver-cups-pdf, poppler-utils
# and sqlite3. Not part of ctest. It leaves nothing behind: the package removed, the users deleted, the queue removed
# and cupsd stopped again when it was not running before.
#
# Usage: tests/install/new_owner_walkthrough.sh [BUILD_DIR] [PICTURES_DIR]
#   BUILD_DIR defaults to build/, PICTURES_DIR to docs/ (the pictures are named newowner-*.png).
#
# No window manager is started: under Xvfb, with openbox, every dialog opened after the first window stayed black.
# Without one Qt's own file and print dialogs still show black in the screenshots (the program's own dialogs do not),
# but they take keys as usual, so they are driven by keyboard: the file's name typed, Enter; the print dialog's Enter
# prints to the default queue.
set -euo pipefail

if [ "${1:-}" = --drive ]; then
    # ---- Inside the X server: the two paths. ---------------------------------------------------------------------
    build=$2
    pictures=$3
    work=$4
    apps=()
    stop_apps() {
        local pid
        for pid in "${apps[@]}"; do kill "$pid" 2>/dev/null || true; done
        for pid in "${apps[@]}"; do while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done; done
        apps=()
    }
    trap stop_apps EXIT
    trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

    # The user's session: its own runtime folder, a copy of the server's cookie, a UTF-8 locale, nothing of root's.
    as_user() {
        local user=$1
        shift
        runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" LOGNAME="$user" SHELL=/bin/bash LANG=C.UTF-8 \
            DISPLAY="$DISPLAY" XAUTHORITY="$work/$user.Xauthority" XDG_RUNTIME_DIR="$work/runtime-$user" \
            PATH=/usr/local/bin:/usr/bin:/bin "$@"
    }
    session() {
        local user=$1
        install -o "$user" -m 600 "$XAUTHORITY" "$work/$user.Xauthority"
        install -d -o "$user" -m 700 "$work/runtime-$user"
    }
    # Starts a menu entry as the desktop does: its Exec line, in the user's home.
    menu() {
        local user=$1 entry=$2 exec
        exec=$(sed -n 's/^Exec=//p' "/usr/share/applications/$entry.desktop")
        as_user "$user" sh -c "cd \"\$HOME\" && exec $exec" >"$work/$user-$entry.log" 2>&1 &
        apps+=($!)
    }
    window() { # the newest visible window whose name matches, waiting up to 60 s
        local id deadline=$((SECONDS + 60))
        while [ $SECONDS -lt $deadline ]; do
            id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1 || true)
            if [ -n "$id" ]; then
                echo "$id"
                return
            fi
            sleep 0.3
        done
        echo "no window named $1" >&2
        xdotool search --onlyvisible --name . getwindowname %@ >&2 || true
        exit 1
    }
    gone() { # waits until no visible window matches
        local deadline=$((SECONDS + 60))
        while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
            [ $SECONDS -lt $deadline ] || { echo "window $1 stays" >&2; exit 1; }
            sleep 0.3
        done
    }
    focus() { xdotool windowfocus --sync "$1"; }
    click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
    typed() { xdotool type --delay 40 "$1"; }
    shot() { # the screen, or a part of it: shot NAME [WxH+X+Y]
        local crop=${2:-}
        if [ -n "$crop" ]; then
            xwd -root -silent | convert xwd:- -crop "$crop" +repage "png:$pictures/$1.png"
        else
            xwd -root -silent | convert xwd:- "png:$pictures/$1.png"
        fi
        echo "picture: $pictures/$1.png"
    }
    check() { # check WHAT COMMAND...: says what was seen
        local what=$1
        shift
        if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; exit 1; fi
    }
    sql() { sqlite3 "$1" "$2"; }

    # ---- A: a new shop, a clerk, a film, a backup, the first rental. --------------------------------------------
    session owner
    menu owner osmira-office
    wizard=$(window '第一次使用')
    focus "$wizard"
    xdotool key Return # 「開一家新店」 is chosen
    sleep 1
    typed '王老闆'
    xdotool key Tab
    typed 'boss2026'
    xdotool key Tab
    typed 'boss2026'
    xdotool key Tab
    typed '林小芳'
    xdotool key Tab
    typed 'fang11'
    xdotool key Tab
    typed 'fang11'
    sleep 0.5
    shot newowner-1-wizard 640x520+310+100
    xdotool key Return
    sleep 4 # the passwords are hashed off the window's thread
    shot newowner-2-wizard-done 640x520+310+100
    xdotool key Return # 「完成」
    shop=/home/owner/Osmira/Osmira影片資料庫.mdb
    check "the wizard made $shop" test -f "$shop"

    door=$(window '設定人員登入')
    focus "$door"
    typed 'boss2026'
    xdotool key Return
    office=$(window '後台管理 —')
    xdotool windowmove "$office" 0 0
    focus "$office"
    sleep 1
    click "$office" 72 12 # 店員
    sleep 1
    click "$office" 852 71 # 新增店員: 姓名
    typed '陳大文'
    xdotool key Tab
    typed 'wen22'
    xdotool key Tab
    typed 'wen22'
    xdotool key Tab space # 「新增店員」
    sleep 3
    shot newowner-3-staff 1100x700+0+0
    check "the clerk 陳大文 is in the shop" \
        test "$(sql "$shop" "select count(*) from 說明選項 where 員工姓名 = '陳大文'")" = 1

    click "$office" 23 12 # 影片
    sleep 1
    click "$office" 950 90 # the barcode box
    xdotool type --delay 4 '4710123456789' # a reader types fast and ends with Enter, which moves on to the title
    xdotool key Return
    sleep 0.3
    typed '海角七號'
    xdotool key Tab
    typed '2'
    xdotool key Tab Tab # past the kind, DVD
    typed '3'
    xdotool key Tab Tab Tab Tab Tab # through the release date's three parts and 「新增影片」 to 「儲存」
    xdotool key space
    sleep 3
    shot newowner-4-film-scanned 1100x700+0+0
    check "the film 4710123456789 is in the shop" \
        test "$(sql "$shop" "select 片名 from \"VCD-影片記錄\" where 條碼 = '4710123456789'")" = '海角七號'

    click "$office" 306 12 # 備份與保管
    sleep 1
    click "$office" 62 71 # 「立即備份…」
    dialog=$(window '備份到哪個檔案')
    focus "$dialog"
    sleep 2
    xdotool key ctrl+a
    typed '/home/owner/第一次備份.mdb'
    xdotool key Return
    gone '備份到哪個檔案'
    sleep 4
    shot newowner-5-backup 1100x700+0+0
    check "the backup checks whole" as_user owner osmira-admin --file /home/owner/第一次備份.mdb check

    # A member to rent to, from the owner's spreadsheet saved as CSV, through the members page's 「匯入 CSV」.
    printf '客戶,電話,姓名,地址,片數,扣取片數,天數,租片日期,租片,還片,附註\nM001,0922111222,張先生,台中市西區公益路1號,20,,,,,,\n' \
        >"$work/members.csv"
    chmod 644 "$work/members.csv"
    click "$office" 120 12 # 會員
    sleep 1
    click "$office" 1048 508 # 「匯入 CSV」
    dialog=$(window '選擇要匯入的會員 CSV 檔')
    focus "$dialog"
    sleep 2
    xdotool key ctrl+a
    typed "$work/members.csv"
    xdotool key Return
    gone '選擇要匯入的會員 CSV 檔'
    import=$(window '匯入會員 CSV')
    focus "$import"
    sleep 2 # the file's encoding is read first
    click "$import" 55 394 # 「開始匯入」
    sleep 3
    check "the member M001 is in the shop" \
        test "$(sql "$shop" "select 姓名 from 客戶資料 where 客戶 = 'M001'")" = '張先生'
    focus "$import"
    xdotool key Escape # 「關閉」
    gone '匯入會員 CSV'
    sleep 1
    shot newowner-5a-member-imported 1100x700+0+0 # the list read again, the new member in it

    menu owner osmira
    signin=$(window '^登入$')
    focus "$signin"
    click "$signin" 139 21 # ▶: the second clerk's row
    sleep 0.5
    click "$signin" 128 75 # 密碼
    typed 'wen22'
    click "$signin" 100 110 # 「登入」
    desk=$(window 'VCD條碼')
    xdotool windowmove "$desk" 0 0
    focus "$desk"
    sleep 1
    click "$desk" 124 28 # 「查詢客戶」
    ask=$(window '^查詢$')
    focus "$ask"
    typed 'M001'
    xdotool key Return
    sleep 1.5
    focus "$desk"
    xdotool key Return # the rental button has the focus after a lookup
    ask=$(window '^查詢$')
    focus "$ask"
    xdotool type --delay 4 '4710123456789'
    xdotool key Return
    sleep 1.5
    xdotool key Escape # the chained scan asks for the next film: none
    sleep 1
    xdotool windowraise "$desk"
    sleep 0.5
    shot newowner-6-first-rental 665x465+0+0
    check "M001 has 海角七號 out" \
        test "$(sql "$shop" "select instr(租片, '~海角七號') > 0 from 客戶資料 where 客戶 = 'M001'")" = 1
    stop_apps

    # ---- B: the demo shop's day report printed, the overdue list worked. -----------------------------------------
    session owner2
    menu owner2 osmira-office
    wizard=$(window '第一次使用')
    focus "$wizard"
    xdotool key Down Return # 「先看看示範店」
    sleep 1
    xdotool key Return
    sleep 5
    xdotool key Return # 「完成」
    shop=/home/owner2/Osmira/Osmira影片資料庫.mdb
    door=$(window '設定人員登入')
    focus "$door"
    typed 'boss123'
    xdotool key Return
    office=$(window '後台管理 —')
    xdotool windowmove "$office" 0 0
    focus "$office"
    sleep 1
    click "$office" 168 12 # 報表: 日報表 and today are chosen
    sleep 1
    click "$office" 284 44 # 「產生報表」
    sleep 4
    shot newowner-7-day-report 1100x700+0+0
    click "$office" 877 657 # 「列印…」
    dialog=$(window '^列印：')
    focus "$dialog"
    sleep 3
    xdotool key Return # to the default queue, the cups-pdf one
    gone '^列印：'
    pdf=
    for _ in $(seq 60); do
        pdf=$(find /home/owner2/PDF -name '*.pdf' 2>/dev/null | head -1 || true)
        [ -n "$pdf" ] && break
        sleep 1
    done
    check "the queue wrote a PDF" test -n "$pdf"
    check "the PDF has a page" test "$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')" -ge 1
    # cups-pdf passes the page through Ghostscript, whose glyphs carry no text pdftotext can read: look at the page.
    pdftoppm -r 90 -png -singlefile -f 1 -l 1 -x 0 -y 0 -W 744 -H 420 "$pdf" "$pictures/newowner-8-printed" 2>/dev/null
    echo "picture: $pictures/newowner-8-printed.png"

    click "$office" 228 12 # 逾期聯絡
    sleep 2
    click "$office" 1048 43 # 「重新整理」
    sleep 3
    click "$office" 300 84 # the first row, the most overdue
    sleep 0.5
    click "$office" 50 657 # 「標記已聯絡」
    sleep 3
    shot newowner-9-overdue-marked 1100x700+0+0
    # The demo's most overdue film: 陳大同's, seven days over.
    check "the mark is kept in the shop" test "$(sql "$shop" "select count(*) from 逾期聯絡 where 客戶 = 'A003'")" = 1
    click "$office" 925 43 # 「只列未聯絡」
    sleep 2
    shot newowner-10-overdue-not-reached 1100x700+0+0
    stop_apps
    echo "walkthrough done"
    exit 0
fi

# ---- Outside: the package, the users, the printer, and the clean-up. ----------------------------------------------
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$here/build}")
pictures=$(realpath -m "${2:-$here/docs}")
[ "$(id -u)" = 0 ] || { echo "needs root: it installs the package and adds users" >&2; exit 1; }
for tool in xvfb-run xdotool xwd convert cpack lpadmin cupsd pdfinfo pdftoppm sqlite3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
[ -f "$build/CPackConfig.cmake" ] || { echo "no configured build tree in $build" >&2; exit 1; }
if dpkg -s osmira >/dev/null 2>&1; then
    echo "osmira is installed already: remove it first (this is a new owner's machine)" >&2
    exit 1
fi
mkdir -p "$pictures"
work=$(mktemp -d)
chmod 755 "$work"
cups_started=
queue_added=
users=()
cleanup() {
    set +e
    for user in "${users[@]}"; do
        # The programs it started are stopped already; their last processes may still be on their way out.
        for _ in $(seq 100); do pgrep -u "$user" >/dev/null || break; sleep 0.2; done
        userdel -r "$user" 2>/dev/null || echo "could not delete the user $user" >&2
    done
    dpkg -s osmira >/dev/null 2>&1 && apt-get remove -y osmira >/dev/null
    [ -n "$queue_added" ] && lpadmin -x OsmiraWalkthroughPDF
    [ -n "$cups_started" ] && service cups stop >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cmake --build "$build" -j2
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log"
apt-get install -y "$(ls "$work"/deb/osmira_*.deb)" >"$work/apt.log"
echo "installed: $(dpkg-query -W -f '${Package} ${Version}' osmira)"

if ! pgrep -x cupsd >/dev/null; then
    service cups start >/dev/null
    cups_started=1
fi
lpadmin -p OsmiraWalkthroughPDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
queue_added=1
lpadmin -d OsmiraWalkthroughPDF

for user in owner owner2; do
    if id "$user" >/dev/null 2>&1; then
        echo "user $user exists already: remove it first" >&2
        exit 1
    fi
    useradd -m -k /dev/null "$user"
    users+=("$user")
done

xvfb-run -a -s "-screen 0 1280x800x24" "$0" --drive "$build" "$pictures" "$work"
