#!/usr/bin/env bash
# Keeps the Windows build's third-party libraries (build/windows-deps/prefix, from
# scripts/windows-deps.sh) in a cache outside the clone, so that a fresh clone on a machine
# that has built them once copies them instead of building them from source again (about a
# quarter of an hour of processor time). A machine without the cache builds them as before.
#   scripts/windows-deps-cache.sh restore   before scripts/windows-deps.sh
#   scripts/windows-deps-cache.sh save      after it
# The key is everything the libraries are made from: that script (its pins and build
# options), the toolchain file and the cross compiler's packages. Paths written into the
# prefix (pkg-config and libtool files) are rewritten to the clone's own prefix on restore.
# The cache is $BRAMBLEDOCK_CACHE_DIR, by default ~/.cache/brambledock; remove it to rebuild.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix="$root/build/windows-deps/prefix"
cache=${BRAMBLEDOCK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/brambledock}/windows-deps

key=$({
  cat "$root/scripts/windows-deps.sh" "$root/cmake/toolchains/mingw-w64-x86_64.cmake"
  dpkg-query -W g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev 2>/dev/null || true
} | sha256sum | cut -c1-16)
entry="$cache/$key"

# The prefix is complete once every pin has its stamp; windows-deps.sh writes the last one.
complete() {
  local pins
  pins=$(grep -c '^  "[a-z0-9-]* [^"]*"$' "$root/scripts/windows-deps.sh")
  (($(find "$1" -maxdepth 1 -name '.built-*' 2>/dev/null | wc -l) == pins))
}

case ${1:-} in
  restore)
    complete "$prefix" && exit 0
    [[ -f $entry/prefix-path ]] && complete "$entry/prefix" || exit 0
    echo "windows-deps-cache: the libraries from $entry"
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    # A cache that cannot be read is only a slower build.
    cp -a "$entry/prefix" "$prefix" || { echo "windows-deps-cache: cannot copy it, building instead" >&2; rm -rf "$prefix"; exit 0; }
    old=$(cat "$entry/prefix-path")
    if [[ $old != "$prefix" ]]; then
      grep -rlIF -- "$old" "$prefix" | while read -r file; do
        sed -i "s|$old|$prefix|g" "$file"
      done
    fi
    ;;
  save)
    complete "$prefix" || { echo "windows-deps-cache: $prefix is not complete, not saved" >&2; exit 1; }
    [[ -f $entry/prefix-path ]] && exit 0
    # A cache that cannot be written only makes the next fresh clone slower.
    { mkdir -p "$cache" && work=$(mktemp -d "$cache/.new-XXXXXX"); } ||
      { echo "windows-deps-cache: cannot write $cache, not saved" >&2; exit 0; }
    trap 'rm -rf "$work"' EXIT
    { cp -a "$prefix" "$work/prefix" && echo "$prefix" >"$work/prefix-path"; } ||
      { echo "windows-deps-cache: cannot write $cache, not saved" >&2; exit 0; }
    # Another clone may have saved the same entry meanwhile: the first one stays.
    mv -T "$work" "$entry" 2>/dev/null || true
    echo "windows-deps-cache: saved in $entry"
    ;;
  *)
    echo "usage: windows-deps-cache.sh restore|save" >&2
    exit 2
    ;;
esac
