#!/usr/bin/env bash
# Builds the two installers of the Windows program from a build of it:
#   packaging/windows/build-installers.sh BUILD_DIR OUTPUT_DIR [VERSION]
# BUILD_DIR holds bin/brambledock.exe and bin/WebView2Loader.dll (the windows preset's
# build folder). Writes OUTPUT_DIR/BrambleDock-<version>-setup.exe (NSIS, makensis) and
# OUTPUT_DIR/BrambleDock-<version>.msi (Windows Installer, wixl), and prints their paths.
# The version is the one the program's version block carries: the build's, or VERSION for
# a folder without a build in it (the update journey packs its stand-in program that way).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

version=${3:-$(sed -n 's/^BRAMBLEDOCK_VERSION:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null)}
[[ -n $version ]] || { echo "build-installers: no version in $build/CMakeCache.txt" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$build/bin/brambledock.exe" "$build/bin/WebView2Loader.dll" "$stage/"
cp "$root/icons/icon.ico" "$stage/"
cp "$here/installer.wxs" "$stage/"

makensis -V2 -DVERSION="$version" -DSOURCE_DIR="$stage" -DOUTPUT="$out/BrambleDock-$version-setup.exe" \
  "$here/installer.nsi" >&2

# wixl reads the files relative to the source's folder.
(cd "$stage" && wixl -a x64 -D Version="$version" -D SourceDir=. -o "$out/BrambleDock-$version.msi" installer.wxs \
  2> >(grep -v -e '^$' -e 'GLib-GObject-WARNING' >&2))
# wixl writes every custom action as a deferred one, which may not run after the
# installation has finished; the program's start is an immediate one (type 210: a program
# installed by the package, started without waiting for it).
msiinfo export "$out/BrambleDock-$version.msi" CustomAction >"$stage/CustomAction.idt"
sed -i 's/^LaunchApplication\t[0-9]*\t/LaunchApplication\t210\t/' "$stage/CustomAction.idt"
msibuild "$out/BrambleDock-$version.msi" -i "$stage/CustomAction.idt"

echo "$out/BrambleDock-$version-setup.exe"
echo "$out/BrambleDock-$version.msi"
