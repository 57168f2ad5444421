#!/usr/bin/env bash
# Checks the Debian package as a user would meet it: builds it
# (scripts/package.sh), unpacks it into a scratch root with dpkg-deb -x, runs
# the installed runtime's --version and --sync on the installed demo, writes
# the demo's desktop entry with the installed runtime, and validates the
# desktop entries (desktop-file-validate), the AppStream metadata (appstreamcli)
# and the package (lintian: no error; its warnings and notes are printed).
# Prints the package's size and dependencies.
#
#   bash scripts/package-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DEB=$(bash scripts/package.sh | tail -1)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_STATE_HOME=$WORK/state XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$WORK/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
    echo "FAULT: $*"
    failures=$((failures + 1))
}

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"
RUNTIME=$ROOT/usr/bin/OrvalisRuntime
SHARE=$ROOT/usr/share

echo "package: $(basename "$DEB"), $(stat -c %s "$DEB") bytes, installed size $(dpkg-deb -f "$DEB" Installed-Size) KiB"
echo "depends: $(dpkg-deb -f "$DEB" Depends)"
echo "recommends: $(dpkg-deb -f "$DEB" Recommends)"

version=$("$RUNTIME" --version) || fail "--version exited with $?"
echo "installed runtime: $version"
[ "$version" = "OrvalisRuntime $(dpkg-deb -f "$DEB" Version)" ] || fail "--version printed '$version'"

for f in skins/light.asz skins/dark.asz skins/contrast.asz examples/Demo.res examples/Demo.db; do
    [ -f "$SHARE/orvalis-runtime/$f" ] || fail "share/orvalis-runtime/$f is missing"
done

# The installed demo is ready: its data database matches its forms.
if sync=$("$RUNTIME" --sync "$SHARE/orvalis-runtime/examples/Demo.res" 2>&1); then
    echo "$sync" | grep -q "Aucune modification" || fail "--sync on the installed demo changed it: $sync"
else
    fail "--sync on the installed demo: $sync"
fi

desktop-file-validate "$SHARE/applications/org.orvalis.OrvalisRuntime.desktop" ||
    fail "the runtime's desktop entry is not valid"
appstreamcli validate --no-net "$SHARE/metainfo/org.orvalis.OrvalisRuntime.metainfo.xml" ||
    fail "the AppStream metadata is not valid"
man --warnings -E UTF-8 -l "$SHARE/man/man1/OrvalisRuntime.1.gz" >/dev/null 2>"$WORK/man.err" || true
[ ! -s "$WORK/man.err" ] || fail "the manual page: $(cat "$WORK/man.err")"

# An application's own entry, written by the installed runtime.
cp -r "$SHARE/orvalis-runtime/examples" "$WORK/Démo app"
"$RUNTIME" --install-desktop "$WORK/Démo app/Demo.res" || fail "--install-desktop exited with $?"
ENTRY=$XDG_DATA_HOME/applications/Demo.desktop
if [ -f "$ENTRY" ]; then
    desktop-file-validate "$ENTRY" || fail "the demo's desktop entry is not valid"
    grep -qx "Exec=$RUNTIME \"$WORK/Démo app/Demo.res\"" "$ENTRY" || fail "Exec of the demo's entry: $(grep ^Exec= "$ENTRY")"
    grep -qx "StartupWMClass=Demo" "$ENTRY" || fail "the demo's entry has no StartupWMClass=Demo"
else
    fail "no desktop entry at $ENTRY"
fi
"$RUNTIME" --uninstall-desktop "$WORK/Démo app/Demo.res" >/dev/null || fail "--uninstall-desktop exited with $?"
[ ! -e "$ENTRY" ] || fail "--uninstall-desktop left $ENTRY"

# Lintian fails on errors; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 -I "$DEB" 2>/dev/null || fail "lintian found errors"

if [ "$failures" = 0 ]; then
    echo "package check: all good"
else
    echo "package check: $failures fault(s)"
    exit 1
fi
