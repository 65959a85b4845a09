#!/usr/bin/env bash
# Installation and packaging check, meant for a fresh Debian machine (the
# Debian package steps need root, or sudo):
#   1. configures and builds fftmul as the README's "Using the library" says
#      (no tests, so neither GoogleTest nor GMP, and the default install
#      prefix) and installs it into a temporary prefix; checks the installed
#      files, the program, that the man page agrees with --help, and the names
#      that the libraries export;
#   2. builds consumers against that prefix: the example through the CMake
#      package, once with the shared and once with the static library, and
#      through pkg-config; a C program through pkg-config (shared) and through
#      the static archive; runs them and checks their output and what they
#      link;
#   3. builds the Debian packages with `cpack -G DEB` in that build directory,
#      as the README says; checks their fields and contents and runs lintian
#      on them (no errors allowed); installs them, builds and runs the same
#      consumers against the system's copy, and removes the packages one by
#      one with dpkg -r, checking after each that every directory of /usr that
#      was there before still is.
# The build directory is build/package unless FFTMUL_PACKAGE_BUILD_DIR says
# otherwise; everything else lives in a temporary directory.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

packages=(cmake ninja-build make g++ pkg-config dpkg-dev file lintian binutils)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "the Debian package steps need root or sudo" >&2; exit 1; }
  as_root=(sudo)
fi

# The packages, in an order in which each can be removed: the development
# files depend on the shared library.
deb_packages=(libfftengine-dev libfftengine0 fftmul)

build=${FFTMUL_PACKAGE_BUILD_DIR:-$repo/build/package}
work=$(mktemp -d)
packages_installed=0
cleanup() {
  if [ "$packages_installed" -eq 1 ]; then
    "${as_root[@]}" dpkg --purge "${deb_packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "ci_package: $*" >&2
  exit 1
}

# expect_output WHAT EXPECTED COMMAND...: the command's standard output must be
# EXPECTED exactly.
expect_output() {
  local what=$1 expected=$2
  shift 2
  local got
  got=$("$@") || fail "$what: exit status $?"
  [ "$got" = "$expected" ] || fail "$what: expected '$expected', got '$got'"
}

# links_engine_shared WHAT PROGRAM yes|no: whether the program loads
# libfftengine.so.MAJOR at run time.
links_engine_shared() {
  local what=$1 program=$2 want=$3 got=no
  if readelf -d "$program" | grep -q -F "Shared library: [libfftengine.so.$major]"; then
    got=yes
  fi
  [ "$got" = "$want" ] || fail "$what: links libfftengine.so.$major: $got, expected $want"
}

# The example's output, compared with the expected text in the repository.
check_example() {
  local what=$1 program=$2 shared=$3
  "$program" >"$work/example.out" || fail "$what: exit status $?"
  diff -u "$repo/examples/frequencies.expected" "$work/example.out" || fail "$what: wrong output"
  links_engine_shared "$what" "$program" "$shared"
  echo "ok: $what"
}

# The example through the CMake package found under PREFIX_PATH (empty: the
# system's), with the shared or the static library. C++17 is asked for on the
# command line: the target must raise it to the C++20 that fft.hpp needs.
build_with_cmake() {
  local what=$1 dir=$2 prefix_path=$3 static=$4
  cmake -S "$repo/examples" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_STANDARD=17 \
    ${prefix_path:+-DCMAKE_PREFIX_PATH="$prefix_path"} -DFFTMUL_EXAMPLE_STATIC="$static" >/dev/null
  local found
  found=$(sed -n 's/^fftmul_DIR:PATH=//p' "$dir/CMakeCache.txt")
  [ "$found" = "${prefix_path:-/usr}/$libdir/cmake/fftmul" ] || fail "$what: find_package found '$found'"
  cmake --build "$dir" >/dev/null
  check_example "$what" "$dir/frequencies" "$([ "$static" = ON ] && echo no || echo yes)"
}

# The example through pkg-config, as a user would build it: its Makefile and
# source in a directory of their own.
build_with_pkg_config() {
  local what=$1 dir=$2
  mkdir -p "$dir"
  cp "$repo/examples/frequencies.cpp" "$repo/examples/Makefile" "$dir/"
  make -s -C "$dir"
  check_example "$what" "$dir/frequencies" yes
}

# A C program, linked by the C compiler with the shared library through
# pkg-config and with the static archive: the library needs nothing from the
# C++ run time, and the static one only libm besides. It prints the exact
# 4-point transform, the sum of 32 exact ones from a unit impulse, the real
# spectrum of 1 2 3 4 and back, the status of a refused length, and the
# version.
check_c_program() {
  local what=$1 dir=$2
  mkdir -p "$dir"
  cat >"$dir/impulse.c" <<'EOF'
#include <stdio.h>
#include <string.h>

#include <fftmul/fft.h>

int main(void) {
  double a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double b[64] = {1};
  double x[4] = {1, 2, 3, 4};
  double spectrum[6];
  double back[4];
  double twelve[12] = {0};
  double sum = 0;
  int i;
  fft_complex(8, 1, a);
  for (i = 0; i < 8; ++i) {
    printf("%g ", a[i]);
  }
  fft_complex(64, -1, b);
  for (i = 0; i < 64; i += 2) {
    sum += (b[i] == 1 && b[i + 1] == 0);
  }
  printf("%g |", sum);
  if (fft_real_forward(4, x, spectrum) != 0 || fft_real_backward(4, spectrum, back) != 0) {
    return 1;
  }
  for (i = 0; i < 6; ++i) {
    printf(" %g", spectrum[i]);
  }
  printf(" |");
  for (i = 0; i < 4; ++i) {
    printf(" %g", back[i]);
  }
  printf(" | %d %s\n", fft_complex_checked(12, 1, twelve),
         strcmp(fft_version(), FFT_VERSION_STRING) == 0 ? fft_version() : "mismatch");
  return 0;
}
EOF
  local expected="16 20 0 -8 -4 -4 -8 0 32 | 10 0 -2 -2 -2 0 | 4 8 12 16 | -1 $version"
  # shellcheck disable=SC2046 # pkg-config's output is a list of flags
  cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags fftmul-fft) -o "$dir/impulse" \
    "$dir/impulse.c" $(pkg-config --libs fftmul-fft)
  expect_output "$what, shared" "$expected" "$dir/impulse"
  links_engine_shared "$what, shared" "$dir/impulse" yes
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags fftmul-fft) -o "$dir/impulse-static" \
    "$dir/impulse.c" "$(pkg-config --variable=libdir fftmul-fft)/libfftengine.a" \
    $(pkg-config --static --libs-only-l fftmul-fft | sed 's/-lfftengine//')
  expect_output "$what, static" "$expected" "$dir/impulse-static"
  links_engine_shared "$what, static" "$dir/impulse-static" no
  echo "ok: $what (shared and static)"
}

# All the consumers against the installation under PREFIX (/usr: the
# packages).
check_consumers() {
  local where=$1 prefix=$2 dir=$3
  local prefix_path=$prefix
  [ "$prefix" = /usr ] && prefix_path=
  build_with_cmake "example through find_package(fftmul), shared, $where" "$dir/cmake-shared" \
    "$prefix_path" OFF
  build_with_cmake "example through find_package(fftmul), static, $where" "$dir/cmake-static" \
    "$prefix_path" ON
  # Programs built against a private prefix find its shared library through
  # LD_LIBRARY_PATH (those built with CMake have it in their run path too);
  # the packaged one is on the system's search path.
  if [ -n "$prefix_path" ]; then
    export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" LD_LIBRARY_PATH="$prefix/$libdir"
  fi
  expect_output "pkg-config prefix, $where" "$prefix" pkg-config --variable=prefix fftmul-fft
  expect_output "pkg-config version, $where" "$version" pkg-config --modversion fftmul-fft
  build_with_pkg_config "example through pkg-config fftmul-fft, $where" "$dir/pc"
  check_c_program "C program through pkg-config, $where" "$dir/c"
  unset PKG_CONFIG_PATH LD_LIBRARY_PATH
}

echo "== configure and build as the README says (no tests, default prefix)"
cmake -S "$repo" -B "$build" >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
major=${version%%.*}
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
[ -n "$version" ] && [ -n "$libdir" ] || fail "no version or libdir in $build/CMakeCache.txt"
grep -q '^FFTMUL_BUILD_TESTS:BOOL=OFF' "$build/CMakeCache.txt" || fail "tests are on by default"
# The engine's results are defined by the order of its operations: the build
# that gets installed must compile it without contraction and without fast-math.
engine_commands=$(grep -F '"command"' "$build/compile_commands.json" | grep -F '/fft/' || true)
[ -n "$engine_commands" ] || fail "no engine sources in compile_commands.json"
if grep -v -F -- '-ffp-contract=off' <<<"$engine_commands" | grep -q .; then
  fail "an engine source is compiled without -ffp-contract=off"
fi
if grep -q -E -- '-ffast-math|-Ofast' <<<"$engine_commands"; then
  fail "an engine source is compiled with fast-math"
fi

echo "== install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
expected_files="bin/fftmul
include/fftmul/fft.h
include/fftmul/fft.hpp
$libdir/cmake/fftmul/fftmulConfig.cmake
$libdir/cmake/fftmul/fftmulConfigVersion.cmake
$libdir/cmake/fftmul/fftmulTargets-release.cmake
$libdir/cmake/fftmul/fftmulTargets.cmake
$libdir/libfftengine.a
$libdir/libfftengine.so
$libdir/libfftengine.so.$major
$libdir/libfftengine.so.$version
$libdir/pkgconfig/fftmul-fft.pc
share/doc/fftmul/LICENSE
share/man/man1/fftmul.1.gz"
installed_files=$(cd "$prefix" && find . ! -type d -printf '%P\n' | LC_ALL=C sort)
if [ "$installed_files" != "$(LC_ALL=C sort <<<"$expected_files")" ]; then
  diff -u <(LC_ALL=C sort <<<"$expected_files") <(echo "$installed_files") || true
  fail "the installed files are not the expected ones"
fi
expect_output "SONAME" "libfftengine.so.$major" \
  sh -c "readelf -d '$prefix/$libdir/libfftengine.so.$version' | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p'"
expect_output "exported names of the shared library" \
  "fft_complex fft_complex_checked fft_real_backward fft_real_forward fft_version" \
  sh -c "nm -D --defined-only '$prefix/$libdir/libfftengine.so.$version' | awk '\$2 == \"T\" {print \$3}' | sort | xargs"
expect_output "installed fftmul 300 7" 2100 "$prefix/bin/fftmul" 300 7
"$prefix/bin/fftmul" --version | head -n 1 | grep -q -F "fftmul $version" || fail "--version lacks $version"
echo "ok: installed files, SONAME, exported names, fftmul 300 7, --version"

echo "== the man page against --help"
man_page=$work/fftmul.1
gzip -dc "$prefix/share/man/man1/fftmul.1.gz" >"$man_page"
help=$("$prefix/bin/fftmul" --help)
grep -q -F ".TH FFTMUL 1 \"\" \"fftmul $version\"" "$man_page" || fail "man page: no version $version"
grep -q -F 'BSD-3-Clause' "$man_page" || fail "man page does not name the licence"
for option in -h --help --version --; do
  grep -q -E -- "^ +(-h, )?$option(,| |$)" <<<"$help" || fail "--help does not list $option"
  grep -q -F -- "${option//-/\\-}" "$man_page" || fail "man page does not describe $option"
done
for figure in $(grep -o -E '[0-9]{4,}' <<<"$help"); do
  grep -q -F "$figure" "$man_page" || fail "man page lacks the figure $figure from --help"
done
if command -v groff >/dev/null; then
  groff -man -ww -z "$man_page" 2>"$work/groff.log"
  [ ! -s "$work/groff.log" ] || { cat "$work/groff.log"; fail "groff warns about the man page"; }
fi
echo "ok: man page"

echo "== consumers against the temporary prefix"
check_consumers "temporary prefix" "$prefix" "$work/consumers-prefix"

echo "== Debian packages (cpack -G DEB in the build directory)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
declare -A deb
for p in "${deb_packages[@]}"; do
  files=("$build/${p}_${version}-"*.deb)
  [ "${#files[@]}" -eq 1 ] && [ -f "${files[0]}" ] || fail "cpack made no single package $p"
  deb[$p]=${files[0]}
  expect_output "$p: package name" "$p" dpkg-deb -f "${deb[$p]}" Package
  [ -n "$(dpkg-deb -f "${deb[$p]}" Maintainer)" ] || fail "$p: no Maintainer"
  [ -n "$(dpkg-deb -f "${deb[$p]}" Description)" ] || fail "$p: no Description"
done
deb_version=$(dpkg-deb -f "${deb[fftmul]}" Version)
[[ $deb_version == "$version"-* ]] || fail "package version $deb_version is not $version-REVISION"
echo "built: $(cd "$build" && ls ./*.deb | xargs -n1 basename | xargs)"

# depends PACKAGE DEP...: each DEP is among the package's dependencies.
depends() {
  local p=$1 depends_field
  shift
  depends_field=$(dpkg-deb -f "${deb[$p]}" Depends)
  for dep in "$@"; do
    tr ',|' '\n' <<<"$depends_field" | awk '{print $1}' | grep -q -x -F "$dep" ||
      fail "$p: Depends lacks $dep: $depends_field"
  done
}
depends fftmul libc6 libstdc++6
depends libfftengine0 libc6
depends libfftengine-dev libfftengine0
dpkg-deb -f "${deb[libfftengine-dev]}" Depends | grep -q -F "libfftengine0 (= $deb_version)" ||
  fail "libfftengine-dev does not depend on libfftengine0 (= $deb_version)"

# package_files PACKAGE EXPECTED: the package's files (not directories), under
# /usr, are EXPECTED.
package_files() {
  local p=$1 expected=$2 got
  got=$(dpkg-deb --fsys-tarfile "${deb[$p]}" | tar -t | grep -v '/$' | LC_ALL=C sort)
  if [ "$got" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    diff -u <(LC_ALL=C sort <<<"$expected") <(echo "$got") || true
    fail "$p: the package's files are not the expected ones"
  fi
}
docs() {
  printf './usr/share/doc/%s/copyright\n./usr/share/doc/%s/changelog.Debian.gz\n' "$1" "$1"
}
package_files fftmul "./usr/bin/fftmul
./usr/share/man/man1/fftmul.1.gz
$(docs fftmul)"
package_files libfftengine0 "./usr/$libdir/libfftengine.so.$major
./usr/$libdir/libfftengine.so.$version
$(docs libfftengine0)"
package_files libfftengine-dev "./usr/include/fftmul/fft.h
./usr/include/fftmul/fft.hpp
./usr/$libdir/cmake/fftmul/fftmulConfig.cmake
./usr/$libdir/cmake/fftmul/fftmulConfigVersion.cmake
./usr/$libdir/cmake/fftmul/fftmulTargets-release.cmake
./usr/$libdir/cmake/fftmul/fftmulTargets.cmake
./usr/$libdir/libfftengine.a
./usr/$libdir/libfftengine.so
./usr/$libdir/pkgconfig/fftmul-fft.pc
$(docs libfftengine-dev)"
pc_prefix=$(dpkg-deb --fsys-tarfile "${deb[libfftengine-dev]}" |
  tar -xO "./usr/$libdir/pkgconfig/fftmul-fft.pc" | sed -n 's/^prefix=//p')
[ "$pc_prefix" = /usr ] || fail "the package's pkg-config file has prefix '$pc_prefix'"
dpkg-deb --fsys-tarfile "${deb[libfftengine0]}" | tar -xO ./usr/share/doc/libfftengine0/copyright |
  grep -q -x 'License: BSD-3-Clause' || fail "libfftengine0: the copyright file names no licence"
echo "ok: package fields and contents"

echo "== lintian"
lintian_status=0
lintian_out=$(lintian --fail-on error "${deb[@]}" 2>&1) || lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_out" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors (status $lintian_status)"
echo "ok: lintian reports no errors"

# installed PACKAGE: whether dpkg has the package installed (a package removed
# with dpkg -r but not purged is known to dpkg, not installed).
installed() {
  dpkg-query -W -f '${db:Status-Status}' "$1" 2>/dev/null | grep -q -x installed
}
for p in "${deb_packages[@]}"; do
  if installed "$p"; then
    fail "a package $p is installed already; remove it first"
  fi
done
find /usr -xdev -type d | LC_ALL=C sort >"$work/dirs-before"
packages_installed=1
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${deb[@]}" >/dev/null
expect_output "fftmul on the PATH" /usr/bin/fftmul command -v fftmul
expect_output "packaged fftmul 300 7" 2100 fftmul 300 7
echo "ok: apt-get install, fftmul 300 7"

check_consumers "packages" /usr "$work/consumers-system"

# Removing each package leaves every directory that was there before: dpkg
# removes a directory that it finds empty and that no other package lists,
# so a package must not list one that the system has without it.
for p in "${deb_packages[@]}"; do
  "${as_root[@]}" dpkg -r "$p" >/dev/null
  ! installed "$p" || fail "$p is still installed"
  find /usr -xdev -type d | LC_ALL=C sort >"$work/dirs-after"
  vanished=$(LC_ALL=C comm -23 "$work/dirs-before" "$work/dirs-after")
  [ -z "$vanished" ] || fail "dpkg -r $p removed directories of the system: $vanished"
  echo "ok: dpkg -r $p left every directory of the system in place"
done
packages_installed=0
# What dpkg -r keeps of a package (its record, for a later purge) goes too.
"${as_root[@]}" dpkg --purge "${deb_packages[@]}" >/dev/null 2>&1
[ ! -e /usr/bin/fftmul ] && [ ! -e /usr/include/fftmul ] && [ ! -e "/usr/$libdir/libfftengine.so.$major" ] ||
  fail "the packages left files behind"
echo "ok: packages removed"
