#!/usr/bin/env bash
# Builds the window and the command line for 64-bit Windows on Debian 12 (as
# root): installs mingw-w64, Wine and NSIS, builds a static libcurl (Schannel,
# HTTP and HTTPS only), expat, GoogleTest and Qt from Debian's source packages
# into a cache that later runs reuse, then the programs and their Windows
# tests, and packs a zip and a per-user installer. See docs/windows.md.
#
#   build-windows.sh              everything
#   build-windows.sh --no-package the programs and their tests only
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
# The machine may be shared: at most eight jobs.
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi

install_tools() {
  step "cross tools"
  # wine32 runs the installer, which Debian's NSIS makes 32-bit; tesseract and
  # xdotool read and click the window under Wine as a person would, with
  # DejaVu Sans standing in for Segoe UI.
  local packages=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 wine32:i386
                  nsis zip dpkg-dev cmake ninja-build googletest nlohmann-json3-dev
                  qt6-base-dev qt6-base-dev-tools xvfb imagemagick tesseract-ocr tesseract-ocr-eng
                  xdotool fonts-dejavu-core)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    missing+=(wine32:i386)  # forces the index update below
  fi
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

# Qt for Windows: a static Qt from Debian's qt6-base source, built with Debian's
# host Qt for its tools (moc, rcc, uic), as Debian's own cross builds do. One
# option per line with the reason; the key below follows them.
qt_options=(
  -DBUILD_SHARED_LIBS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  # Debian's repack drops wintab.h, and mingw-w64 has none.
  -DFEATURE_tabletevent=OFF
  # The window paints with GDI through the windows platform; no Direct2D one.
  -DFEATURE_direct2d=OFF
  # Without Direct2D, 6.4.2 fails to link QWindowsDirectWriteFontDatabase;
  # the GDI font database serves the window.
  -DFEATURE_directwrite3=OFF
  # FEATURE_opengl=OFF alone leaves both QT_OPENGL_DYNAMIC and QT_NO_OPENGL
  # defined; the window paints with the raster engine.
  -DINPUT_opengl=no
  # Debian's cross patch turns it on when cross-compiling; nothing deploys here.
  -DFEATURE_androiddeployqt=OFF
  # Modules the window does not use. The PDF comes from QPdfWriter, in Gui.
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
  # The window's tests are Qt tests, run under Wine.
  -DFEATURE_testlib=ON
  # Qt's own copies, built in: the exe carries no DLL but Windows' own.
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_zlib=OFF
  # The window shows PNG images only; Windows has no ICU for Qt to use.
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_icu=OFF
)

# Raise when the way Qt is built below changes (beyond its options).
qt_recipe=1

qt_key() {
  {
    x86_64-w64-mingw32-g++-posix --version | head -1
    apt-cache showsrc qt6-base | sed -n 's/^Version: //p' | sort -V
    dpkg-query -W -f='${Version}\n' qt6-base-dev-tools
    printf '%s\n' "${qt_options[@]}"
    echo "$qt_recipe"
    cat "$toolchain"
  } | sha256sum | cut -c1-16
}

build_qt() {
  qt_prefix=$cache/qt6-$(qt_key)
  if [ -f "$qt_prefix/.complete" ]; then
    step "Qt: reusing $qt_prefix"
    return
  fi
  step "Qt: building into $qt_prefix"
  rm -rf "$qt_prefix" "$qt_prefix.work"
  mkdir -p "$qt_prefix.work"
  (
    cd "$qt_prefix.work"
    local source
    source=$(fetch_source qt6-base)
    cmake -G Ninja -S "$source" -B qt-build -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$qt_prefix" "${qt_options[@]}"
    cmake --build qt-build -j "$jobs"
    cmake --install qt-build
    install -D -m 644 "$source/LICENSES/LGPL-3.0-only.txt" "$qt_prefix/licenses/qt.txt"
  )
  rm -rf "$qt_prefix.work"
  touch "$qt_prefix/.complete"
}

build_program() {
  step "the window, the command line and their Windows tests"
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DSITE_ASSESSMENT_WINDOWS_PREFIX="$prefix;$qt_prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DSITE_ASSESSMENT_BUILD_GUI=ON -DSITE_ASSESSMENT_BUILD_BENCH=OFF -DSITE_ASSESSMENT_WERROR=ON
  cmake --build "$build" -j "$jobs"
}

pack() {
  step "zip and installer"
  local version staging dist=$build/dist window=$build/site_assessment_qt
  version=$(sed -n 's/^project(site_assessment VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
  staging=$build/package/site-assessment-$version
  rm -rf "$build/package" "$dist"
  mkdir -p "$staging/licenses" "$dist"
  x86_64-w64-mingw32-strip -o "$staging/site-assessment.exe" "$window/site-assessment.exe"
  x86_64-w64-mingw32-strip -o "$staging/site-assessment-cli.exe" \
    "$build/site_assessment_cli/site-assessment-cli.exe"
  # The window finds its images and its help page beside its exe.
  cp "$window"/*.png "$window/reading-results.md" "$staging/"
  cp "$repo/README.md" "$staging/README.md"
  cp "$repo/docs/windows.md" "$staging/windows.md"
  cp "$prefix"/licenses/*.txt "$qt_prefix"/licenses/*.txt "$staging/licenses/"
  # The exes carry mingw-w64's runtime (its thread library among it).
  cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$staging/licenses/mingw-w64.txt"
  (cd "$build/package" && zip -q -r -X "$dist/site-assessment-$version-windows-x64.zip" "site-assessment-$version")
  makensis -V2 -DVERSION="$version" -DSTAGING="$staging" \
    -DOUTFILE="$dist/site-assessment-$version-windows-x64-setup.exe" \
    "$repo/packaging/windows/installer.nsi"
  ls -l "$staging"/*.exe "$dist"
}

install_tools
build_dependencies
build_qt
build_program
if [ "$package" = 1 ]; then
  pack
fi
