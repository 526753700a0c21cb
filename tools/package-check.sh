#!/usr/bin/env bash
# The Debian package checked as a user meets it: builds kolvane_*.deb from the tree, installs
# it with apt-get, and as a user who is not root runs kolvane headless to the directory (from
# a folder of no importance, its first start filling that user's home), renders a corpus page
# with kolvane-render and reads the man pages. Needs root (apt-get, useradd); not part of CI,
# which runs as root with no other user and must not install what it tests into the machine.
#
#   sudo tools/package-check.sh [BUILD_DIR]     (default build-pkg)
#   KOLVANE_CHECK_USER=name   the user to run as (made with useradd when missing; default
#                             kolvane-check)
#   KOLVANE_CHECK_REMOVE=1    remove the package and that user's home again at the end
set -euo pipefail
cd "$(dirname "$0")/.."
src="$(pwd)"
build="${1:-build-pkg}"
user="${KOLVANE_CHECK_USER:-kolvane-check}"
step() { printf '\npackage-check: %s\n' "$*"; }
fail() { printf 'package-check: FAILED: %s\n' "$*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root (apt-get install and useradd)"
bash tools/bootstrap.sh

step "configure and build the package in $build (Release, prefix /usr, no tests)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKOLVANE_TESTS=OFF -DKOLVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j"${KOLVANE_JOBS:-6}"
rm -f "$build"/kolvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/kolvane_*.deb)"
echo "$deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb" | awk '{print $6}'

step "install it with apt-get"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --reinstall "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
dpkg -s kolvane | grep -E '^(Status|Version|Depends):'
[ "$(command -v kolvane)" = /usr/bin/kolvane ] || fail "kolvane is not /usr/bin/kolvane"
[ "$(command -v kolvane-render)" = /usr/bin/kolvane-render ] || fail "no /usr/bin/kolvane-render"

step "a user who is not root: $user"
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
uhome="$(getent passwd "$user" | cut -d: -f6)"
rm -rf "$uhome/.local/share/kolvane" "$uhome/check"
work="$(mktemp -d /tmp/kolvane-package-check.XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
page=tests/data/corpus/prestel/nxtel-TelstarWelcome.PRE
cp "$page" "$work/page.PRE"
printf 'wait 8\nSpace\nwait 2\n' >"$work/keys.txt"
chmod 644 "$work"/*
as_user() { su - "$user" -s /bin/bash -c "cd '$work' && $*"; }

step "kolvane --frontend headless --keys ... as $user, started in $work"
as_user "kolvane --version"
as_user "mkdir -p ~/check && kolvane --frontend headless --clock simulated --keys keys.txt \
  --dump-screen ~/check/directory.txt --snapshot ~/check/directory.png"
grep -q "Service directory" "$uhome/check/directory.txt" || fail "the directory is not on the screen"
head -25 "$uhome/check/directory.txt"
for f in SUPPORT.DAT VIDEOTEX.SYS DATABASE.CDA DATABASE.CIX PHONEBOOK.TXT EGA.FNT; do
  [ -f "$uhome/.local/share/kolvane/VIDEOTEX/$f" ] || fail "the first start did not give $user $f"
done
[ "$(stat -c %U "$uhome/.local/share/kolvane/VIDEOTEX/VIDEOTEX.SYS")" = "$user" ] ||
  fail "the home folder is not $user's"
ls -l "$uhome/.local/share/kolvane/VIDEOTEX"

step "kolvane-render on a corpus page ($page) as $user"
as_user "kolvane-render --png ~/check/page.png --json ~/check/page.json page.PRE"
file "$uhome/check/page.png" | grep -q 'PNG image data, 640 x' || fail "no PNG from kolvane-render"
file "$uhome/check/page.png"
head -c 200 "$uhome/check/page.json"; echo

step "man kolvane, man kolvane-render"
mandb -q 2>/dev/null || true
as_user "MANPAGER=cat MANWIDTH=80 man kolvane" >"$work/man.txt"
grep -q '^NAME' "$work/man.txt" && grep -q 'kolvane - Videotex terminal' "$work/man.txt" ||
  fail "man kolvane shows no page"
head -12 "$work/man.txt"
as_user "MANPAGER=cat man kolvane-render" | grep -q 'kolvane-render - draw' ||
  fail "man kolvane-render shows no page"

step "the desktop entry, the icon and bash completion"
[ -f /usr/share/applications/kolvane.desktop ] || fail "no desktop entry"
[ -f /usr/share/icons/hicolor/48x48/apps/kolvane.png ] || fail "no 48x48 icon"
[ -f /usr/share/icons/hicolor/scalable/apps/kolvane.svg ] || fail "no scalable icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/kolvane.desktop
fi
as_user "source /usr/share/bash-completion/completions/kolvane && COMP_WORDS=(kolvane --front) \
  COMP_CWORD=1 && _kolvane && echo \"\${COMPREPLY[*]}\"" | grep -q -- --frontend ||
  fail "bash completion does not complete --front"

if [ "${KOLVANE_CHECK_REMOVE:-0}" = 1 ]; then
  step "remove the package and $user"
  apt-get remove -y -qq kolvane
  userdel -r "$user" 2>/dev/null || true
fi
step "all checks passed"
