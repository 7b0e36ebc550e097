#!/usr/bin/env bash
# Makes one Debian package from a configured and built tree:
#   packaging/build-deb.sh brambledock|brambledock-store BUILD_DIR OUT_DIR
# The files are what `cmake --install` puts under the package's component, stripped;
# Depends comes from the libraries the executable links (dpkg-shlibdeps). Prints the
# path of the package it made.
set -euo pipefail

package=${1:?package name}
build=$(realpath "${2:?build directory}")
out=$(mkdir -p "${3:?output directory}" && realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=/dev/null
. "$build/packaging/package.env"

case $package in
  brambledock)
    component=app executable=usr/bin/brambledock section=net
    summary="desktop client for the BrambleDock game store"
    extra_fields="Recommends: pkexec"
    ;;
  brambledock-store)
    component=store executable=usr/bin/brambledock-store section=web
    summary="reference store server for the BrambleDock desktop client"
    extra_fields=""
    ;;
  *) echo "build-deb: unknown package $package" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
umask 022
DESTDIR=$root cmake --install "$build" --component "$component" --prefix /usr --strip >/dev/null

# Manual pages are kept compressed.
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} + 2>/dev/null || true

doc=$root/usr/share/doc/$package
install -d "$doc" "$root/DEBIAN"
install -m 644 "$here/copyright" "$doc/copyright"
# The changelog names this release; its date is SOURCE_DATE_EPOCH's when set, for
# reproducible packages.
date=$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}")
printf '%s (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$package" "$version" "$version" "$maintainer" "$date" | gzip -9n >"$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"

# dpkg-shlibdeps reads a source package's control file; a minimal one will do.
mkdir -p "$work/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O -e"$root/$executable" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "build-deb: dpkg-shlibdeps found no libraries for $executable" >&2; exit 1; }
# The program loads libarchive at its first ZIP extraction rather than linking it, so
# dpkg-shlibdeps cannot see it; its TLS comes from glib-networking, a GIO module.
[[ $package == brambledock ]] && depends+=", libarchive13, glib-networking"
if [[ $package == brambledock-store ]]; then
  echo /etc/default/brambledock-store >"$root/DEBIAN/conffiles"
  chmod 644 "$root/DEBIAN/conffiles"
fi

arch=$(dpkg --print-architecture)
installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
{
  echo "Package: $package"
  echo "Version: $version"
  echo "Architecture: $arch"
  echo "Maintainer: $maintainer"
  echo "Installed-Size: $installed_size"
  echo "Depends: $depends"
  [[ -z $extra_fields ]] || echo "$extra_fields"
  echo "Section: $section"
  echo "Priority: optional"
  echo "Homepage: $homepage"
  echo "Description: $summary"
  sed 's/^/ /; s/^ $/ ./' "$here/$package.description"
} >"$root/DEBIAN/control"
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$out/${package}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
