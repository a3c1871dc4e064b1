#!/usr/bin/env bash
# Builds the command-line front end for 64-bit Windows on Debian 12 (as root):
# installs mingw-w64, Wine and NSIS, builds a static libcurl (Schannel, HTTP and
# HTTPS only), expat and GoogleTest from Debian's source packages into a cache
# that later runs reuse, then the program and its Windows tests, and packs a
# zip and a per-user installer. See docs/windows.md.
#
#   build-windows.sh              everything
#   build-windows.sh --no-package the program and its tests only
#
# Output: build/windows (the build), build/windows/dist (the zip, the installer).
# SITE_ASSESSMENT_WINDOWS_CACHE moves the dependency cache
# (default: ~/.cache/site-assessment-windows).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

package=1
case "${1:-}" in
  "") ;;
  --no-package) package=0 ;;
  *) echo "usage: $0 [--no-package]" >&2; exit 2 ;;
esac

step() { printf '\n==== %s\n' "$*"; }

cache=${SITE_ASSESSMENT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/site-assessment-windows}
build=$repo/build/windows
toolchain=$repo/cmake/mingw-w64.cmake
jobs=$(nproc)

install_tools() {
  step "cross tools"
  local packages=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 nsis zip
                  dpkg-dev cmake ninja-build googletest nlohmann-json3-dev)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # apt-get source needs the archive's source index.
  local sources=/etc/apt/sources.list.d/site-assessment-debian-src.sources
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    cat >"$sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    missing+=(dpkg-dev)  # forces the index update below
  fi
  if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${packages[@]}"
  fi
}

# Unpacks the newest source of package that the archive serves into the
# current directory and prints its folder. The security archive's index has at
# times named a version whose files were gone, so older ones are tried too.
fetch_source() {
  local package=$1 version
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    if apt-get source -q "$package=$version" >&2; then
      find . -maxdepth 1 -type d -name "$package-*" -print -quit
      return 0
    fi
  done
  echo "no source of $package could be fetched" >&2
  return 1
}

# Raise when the way the dependencies are built below changes.
dependency_recipe=1

# The dependencies' versions and the compiler name the cache entry, so a
# new version of any of them builds afresh.
dependency_key() {
  {
    x86_64-w64-mingw32-g++-posix --version | head -1
    apt-cache showsrc curl expat | sed -n 's/^Version: //p' | sort -V
    dpkg-query -W -f='${Version}\n' googletest nlohmann-json3-dev
    echo "$dependency_recipe"
    cat "$toolchain"
  } | sha256sum | cut -c1-16
}

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSITE_ASSESSMENT_WINDOWS_PREFIX="$prefix" "$@"
}

build_expat() {
  local source
  source=$(fetch_source expat)
  # A security patch in Debian's series tests "#if XML_DTD == 1", which the
  # CMake template's bare "#cmakedefine XML_DTD" leaves undefined.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$source/expat/expat_config.h.cmake"
  cross_cmake -S "$source/expat" -B expat-build -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_BUILD_PKGCONFIG=OFF
  cmake --build expat-build -j "$jobs" --target install
  install -D -m 644 "$source/COPYING" "$prefix/licenses/expat.txt"
}

build_curl() {
  local source
  source=$(fetch_source curl)
  # HTTP and HTTPS through Windows' own TLS (Schannel); nothing else.
  cross_cmake -S "$source" -B curl-build -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON \
    -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_THREADED_RESOLVER=ON
  cmake --build curl-build -j "$jobs" --target install
  install -D -m 644 "$source/COPYING" "$prefix/licenses/curl.txt"
}

build_googletest() {
  cross_cmake -S /usr/src/googletest -B googletest-build -DBUILD_GMOCK=OFF
  cmake --build googletest-build -j "$jobs" --target install
}

# Header-only; Debian's CMake files find the headers relative to themselves,
# so a copy in the prefix keeps the host's /usr/include out of the build.
copy_nlohmann_json() {
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

build_dependencies() {
  prefix=$cache/$(dependency_key)
  if [ -f "$prefix/.complete" ]; then
    step "dependencies: reusing $prefix"
    return
  fi
  step "dependencies: building into $prefix"
  rm -rf "$prefix" "$prefix.work"
  mkdir -p "$prefix.work"
  (
    cd "$prefix.work"
    build_expat
    build_googletest
    copy_nlohmann_json
    build_curl
  )
  rm -rf "$prefix.work"
  touch "$prefix/.complete"
}

build_program() {
  step "the program and its Windows tests"
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DSITE_ASSESSMENT_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DSITE_ASSESSMENT_BUILD_GUI=OFF -DSITE_ASSESSMENT_BUILD_BENCH=OFF -DSITE_ASSESSMENT_WERROR=ON
  cmake --build "$build" -j "$jobs"
  x86_64-w64-mingw32-strip -o "$build/dist-staging.exe" "$build/site_assessment_cli/site-assessment-cli.exe"
}

pack() {
  step "zip and installer"
  local version staging dist=$build/dist
  version=$(sed -n 's/^project(site_assessment VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
  staging=$build/package/site-assessment-$version
  rm -rf "$build/package" "$dist"
  mkdir -p "$staging/licenses" "$dist"
  cp "$build/dist-staging.exe" "$staging/site-assessment-cli.exe"
  cp "$repo/README.md" "$staging/README.md"
  cp "$repo/docs/windows.md" "$staging/windows.md"
  cp "$prefix"/licenses/*.txt "$staging/licenses/"
  # The exe carries mingw-w64's runtime (its thread library among it).
  cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$staging/licenses/mingw-w64.txt"
  (cd "$build/package" && zip -q -r -X "$dist/site-assessment-$version-windows-x64.zip" "site-assessment-$version")
  makensis -V2 -DVERSION="$version" -DSTAGING="$staging" \
    -DOUTFILE="$dist/site-assessment-$version-windows-x64-setup.exe" \
    "$repo/packaging/windows/installer.nsi"
  ls -l "$dist"
}

install_tools
build_dependencies
build_program
if [ "$package" = 1 ]; then
  pack
fi
