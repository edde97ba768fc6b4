#!/usr/bin/env bash
# Installs a Velumo .deb into a clean Debian 12 root (made with debootstrap
# when missing), starts the installed program as an ordinary user on the
# current X display with a generated clip, checks that its window shows and
# the picture moves, hands it a second clip as a file manager would, closes
# the window with Alt+F4 and checks the playlist it saved in
# ~/.config/velumo/. Needs root (chroot, mounts); run it under
# scripts/with-display.sh for a private display with a window manager:
#   scripts/with-display.sh scripts/check-package-install.sh build-package/velumo_*.deb [ROOT]
set -euo pipefail
deb="$(realpath "$1")"
root="${2:-/tmp/velumo-root/bookworm}"
mirror="http://deb.debian.org/debian"
: "${DISPLAY:?run on an X display}"

step() { echo "== $*" >&2; }
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ ! -x "$root/usr/bin/apt-get" ]; then
    step "debootstrap bookworm into $root"
    mkdir -p "$root"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
fi

mounted=()
player_pid=""
cleanup() {
    [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null || true
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[$i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT
bind() {
    mkdir -p "$root$1"
    mount --bind "$1" "$root$1"
    mounted+=("$root$1")
}
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
bind /dev
bind /tmp/.X11-unix

in_root() { chroot "$root" "$@"; }
as_user() { chroot --userspec=tester:tester "$root" env -i HOME=/home/tester USER=tester \
    PATH=/usr/bin:/bin DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/run/user/tester LANG=C.UTF-8 "$@"; }

if in_root dpkg -s velumo >/dev/null 2>&1; then
    step "remove the velumo installed by an earlier run, and what it pulled in"
    in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove velumo \
        >/dev/null 2>&1 || fail "apt-get purge"
fi
step "install $(basename "$deb") with apt-get"
cp "$deb" "$root/tmp/"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "/tmp/$(basename "$deb")" >/tmp/velumo-install.log 2>&1 ||
    { tail -20 /tmp/velumo-install.log >&2; fail "apt-get install"; }
grep -E '^(Setting up|Unpacking) ' /tmp/velumo-install.log | wc -l | sed 's/^/   packages set up and unpacked: /' >&2
in_root dpkg -s velumo | grep -q '^Status: install ok installed' || fail "not installed"
in_root sh -c 'command -v velumo' | grep -qx /usr/bin/velumo || fail "velumo not on PATH"

step "an ordinary user with two clips"
in_root id tester >/dev/null 2>&1 || in_root useradd -m tester
in_root rm -rf /home/tester/.config/velumo /run/user/tester
in_root install -d -m 700 -o tester -g tester /run/user/tester
for n in 1 2; do
    ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=20" \
        -f lavfi -i "sine=frequency=440:duration=20" -c:v libx264 -pix_fmt yuv420p \
        -c:a aac -shortest "$root/home/tester/clip$n.mp4"
done
in_root chown tester:tester /home/tester/clip1.mp4 /home/tester/clip2.mp4

title='^Velumo ★メインディスプレイ'
windows() { xdotool search --onlyvisible --name "$title" 2>/dev/null || true; }
has_window() { [ -n "$(windows)" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
wait_for() { # seconds, command...
    local limit=$(($1 * 10))
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
[ -z "$(windows)" ] || fail "a player window is already on $DISPLAY"

step "start velumo clip1.mp4"
as_user sh -c 'cd /home/tester && exec velumo /home/tester/clip1.mp4' >/tmp/velumo-run.log 2>&1 &
player_pid=$!
wait_for 30 has_window || { cat /tmp/velumo-run.log >&2; fail "no window"; }
window="$(windows | head -n1)"
eval "$(xdotool getwindowgeometry --shell "$window")"
step "window $window at ${X},${Y} ${WIDTH}x${HEIGHT}"
shot() { import -silent -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$1"; }
sleep 2
shot /tmp/velumo-shot1.png
sleep 1
shot /tmp/velumo-shot2.png
changed="$(compare -metric AE /tmp/velumo-shot1.png /tmp/velumo-shot2.png null: 2>&1 || true)"
step "pixels changed in 1 s of playback: $changed"
[ "${changed%% *}" -gt 1000 ] 2>/dev/null || fail "the picture does not move"

step "start velumo clip2.mp4 as a file manager does: the running player hands over"
as_user sh -c 'cd /home/tester && exec velumo /home/tester/clip2.mp4' >/tmp/velumo-run2.log 2>&1 &
second_pid=$!
wait_for 30 ended "$player_pid" || fail "the first player did not close"
wait "$player_pid" || fail "the first player ended with $?"
player_pid=$second_pid
wait_for 30 has_window || { cat /tmp/velumo-run2.log >&2; fail "no window after hand-over"; }
list=/home/tester/.config/velumo/listdata.txt
grep -q clip2.mp4 "$root$list" || fail "the first player's saved list lacks clip2"

step "close the window with Alt+F4"
window="$(windows | head -n1)"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
wait_for 30 ended "$player_pid" || fail "the player did not close"
wait "$player_pid" || fail "the player ended with $?"
player_pid=""

step "saved files"
in_root ls -la /home/tester/.config/velumo/ >&2
[ "$(in_root stat -c %U /home/tester/.config/velumo)" = tester ] || fail "config folder owner"
[ -s "$root/home/tester/.config/velumo/velumo.ini" ] || fail "no velumo.ini"
echo "listdata.txt:" >&2
cat "$root$list" >&2
grep -q '/home/tester/clip1.mp4' "$root$list" && grep -q '/home/tester/clip2.mp4' "$root$list" ||
    fail "the list lacks a clip"
! ls "$root"/usr/bin/*.ini "$root"/usr/bin/listdata.txt 2>/dev/null || fail "files beside /usr/bin/velumo"

step "root starts the installed program: its files go to /root/.config/velumo/, not /usr/bin"
in_root rm -rf /root/.config/velumo /run/user/0
in_root install -d -m 700 /run/user/0
chroot "$root" env -i HOME=/root USER=root PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR=/run/user/0 LANG=C.UTF-8 velumo /home/tester/clip1.mp4 \
    >/tmp/velumo-run3.log 2>&1 &
player_pid=$!
wait_for 30 has_window || { cat /tmp/velumo-run3.log >&2; fail "no window for root"; }
sleep 1
xdotool windowactivate --sync "$(windows | head -n1)" key --clearmodifiers alt+F4
wait_for 30 ended "$player_pid" || fail "root's player did not close"
wait "$player_pid" || fail "root's player ended with $?"
player_pid=""
grep -q '/home/tester/clip1.mp4' "$root/root/.config/velumo/listdata.txt" ||
    fail "root's list is not in /root/.config/velumo/"
! ls "$root"/usr/bin/*.ini "$root"/usr/bin/listdata.txt 2>/dev/null || fail "files beside /usr/bin/velumo"
echo "installed package ok" >&2
