# Sourced by the tools/build-<library>.sh scripts: the steps every one of them
# takes before building its library for i686 mingw into build/deps.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$here/build/deps"

# rv_dep_installed NAME LIB HEADER: true (and says so) when a mingw build of
# the library is installed on the machine.
rv_dep_installed() {
  if [ -f "/usr/i686-w64-mingw32/lib/$2" ] && [ -f "/usr/i686-w64-mingw32/include/$3" ]; then
    echo "build-$1: using the installed mingw ${2%.a}"
    return 0
  fi
  return 1
}

# rv_dep_source PACKAGE: fetches Debian's source package into build/deps/src
# (once) and prints its folder.
rv_dep_source() {
  mkdir -p "$deps/src"
  if ! ls -d "$deps/src/$1"-*/ >/dev/null 2>&1; then
    (cd "$deps/src" && apt-get source -q "$1" >&2) || return 1
  fi
  ls -d "$deps/src/$1"-*/ | head -n 1
}
