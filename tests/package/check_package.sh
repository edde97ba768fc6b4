#!/usr/bin/env bash
# Makes the Debian package from a built tree with cpack, unpacks it into a
# scratch root with dpkg -x and checks what a user gets: the program, its
# desktop entry, icon, AppStream metainfo, manual page, copyright and
# changelog, each valid for its own checker, and no error from lintian.
#   check_package.sh BUILD_DIR
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/velumo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package: ${debs[*]}"
deb="${debs[0]}"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velumo ] || fail "package name $(field Package)"
[ "$(field Section)" = video ] || fail "section $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"
depends="$(field Depends)"
for lib in libmpv2 libqt6widgets6 libqt6opengl6 libpulse0 libx11-6 qt6-qpa-plugins; do
    grep -qE "(^|[ ,])$lib( |,|\$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# Exactly the program's files, under /usr.
root="$scratch/root"
dpkg -x "$deb" "$root"
expected="./usr/bin/velumo
./usr/share/applications/velumo.desktop
./usr/share/doc/velumo/changelog.gz
./usr/share/doc/velumo/copyright
./usr/share/icons/hicolor/scalable/apps/velumo.svg
./usr/share/man/man1/velumo.1.gz
./usr/share/metainfo/velumo.metainfo.xml"
actual="$(cd "$root" && find . -type f -o -type l | LC_ALL=C sort)"
[ "$actual" = "$expected" ] || fail "files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
[ -x "$root/usr/bin/velumo" ] || fail "program not executable"
file -b "$root/usr/bin/velumo" | grep -q 'ELF.*stripped' &&
    ! file -b "$root/usr/bin/velumo" | grep -q 'not stripped' || fail "program not stripped"

# Each file valid for its own checker.
desktop-file-validate "$root/usr/share/applications/velumo.desktop" ||
    fail "desktop entry invalid"
grep -qx 'Exec=velumo %f' "$root/usr/share/applications/velumo.desktop" ||
    fail "desktop entry does not start velumo with the file"
# The component id is the desktop entry's name, which the desktop's player
# controls and file associations know; it is not reverse-DNS.
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info \
    "$root/usr/share/metainfo/velumo.metainfo.xml" || fail "metainfo invalid"
grep -q '<launchable type="desktop-id">velumo.desktop</launchable>' \
    "$root/usr/share/metainfo/velumo.metainfo.xml" || fail "metainfo names no desktop entry"
gzip -t "$root/usr/share/man/man1/velumo.1.gz" || fail "manual page not gzip"
warnings="$(zcat "$root/usr/share/man/man1/velumo.1.gz" |
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "manual page: $warnings"
page="$(zcat "$root/usr/share/man/man1/velumo.1.gz" | LC_ALL=C.UTF-8 MANWIDTH=80 man -l - 2>/dev/null)"
for part in NAME SYNOPSIS DESCRIPTION CONTROLS FILES 'EXIT STATUS' velumo.ini listdata.txt \
    '~/.config/velumo/' Ply/Stp Chapt; do
    grep -qF -- "$part" <<<"$page" || fail "manual page lacks $part"
done

# lintian: warnings are allowed, errors are not.
lintian_args=(--tag-display-limit 0)
[ "$(id -u)" -ne 0 ] || lintian_args+=(--allow-root)
report="$(lintian "${lintian_args[@]}" "$deb" 2>&1)" || true
echo "$report"
! grep -q '^E: ' <<<"$report" || fail "lintian reports errors"
echo "package ok: $(basename "$deb")"
