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
#   3. checks that packaging refuses to start without file or dpkg-shlibdeps
#      (hidden in a private mount namespace), both at configure time with
#      FFTMUL_PACKAGE and in cpack itself, naming what is missing;
#   4. builds the Debian packages with `cpack -G DEB` in that build directory,
#      as the README says; checks their fields and contents and runs lintian
#      on them (no errors allowed); installs them, builds and runs the same
#      consumers against the system's copy, and removes the packages one by
#      one with dpkg -r, checking after each that every directory of /usr that
#      was there before still is.
# The build directory is build/package unless FFTMUL_PACKAGE_BUILD_DIR says
# otherwise; everything else lives in a temporary directory.
set -euo pipefail
# usage (for --help: the comment above) and die MESSAGE.
source "$(dirname "$0")/script_usage.sh"
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[ "$#" -eq 0 ] || die "takes no arguments"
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

# The library's one name, and the packages, in an order in which each can be
# removed: the development files depend on the shared library.
name=fftmul-fft
deb_packages=("lib$name-dev" "lib${name}0" fftmul)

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
# lib$name.so.MAJOR at run time.
links_engine_shared() {
  local what=$1 program=$2 want=$3 got=no
  if readelf -d "$program" | grep -q -F "Shared library: [lib$name.so.$major]"; then
    got=yes
  fi
  [ "$got" = "$want" ] || fail "$what: links lib$name.so.$major: $got, expected $want"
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
  found=$(sed -n "s/^${name}_DIR:PATH=//p" "$dir/CMakeCache.txt")
  [ "$found" = "${prefix_path:-/usr}/$libdir/cmake/$name" ] || fail "$what: find_package found '$found'"
  cmake --build "$dir" >/dev/null
  check_example "$what" "$dir/frequencies" "$([ "$static" = ON ] && echo no || echo yes)"
}

# The example through the names of 0.2, kept for a release: find_package(fftmul)
# and its targets fftmul::fft and fftmul::fft_static.
build_with_old_cmake_names() {
  local what=$1 dir=$2 prefix_path=$3
  mkdir -p "$dir/src"
  cp "$repo/examples/frequencies.cpp" "$dir/src/"
  cat >"$dir/src/CMakeLists.txt" <<'END_OF_LISTS'
cmake_minimum_required(VERSION 3.16)
project(old_names LANGUAGES CXX)
find_package(fftmul 0.2 REQUIRED)
add_executable(frequencies frequencies.cpp)
target_link_libraries(frequencies PRIVATE fftmul::fft)
add_executable(frequencies-static frequencies.cpp)
target_link_libraries(frequencies-static PRIVATE fftmul::fft_static)
END_OF_LISTS
  cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    ${prefix_path:+-DCMAKE_PREFIX_PATH="$prefix_path"} >/dev/null 2>"$dir/configure.log" ||
    { cat "$dir/configure.log"; fail "$what: configure"; }
  tr -s ' \n' ' ' <"$dir/configure.log" | grep -q -F 'find_package(fftmul) is now find_package(fftmul-fft)' ||
    { cat "$dir/configure.log"; fail "$what: no deprecation notice for the old names"; }
  cmake --build "$dir/build" >/dev/null
  check_example "$what, shared" "$dir/build/frequencies" yes
  check_example "$what, static" "$dir/build/frequencies-static" no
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
    "$dir/impulse.c" "$(pkg-config --variable=libdir fftmul-fft)/lib$name.a" \
    $(pkg-config --static --libs-only-l fftmul-fft | sed "s/-l$name//")
  expect_output "$what, static" "$expected" "$dir/impulse-static"
  links_engine_shared "$what, static" "$dir/impulse-static" no
  # -lfftengine, the link name of 0.2, links the same library.
  # shellcheck disable=SC2046
  cc -std=c99 $(pkg-config --cflags fftmul-fft) -o "$dir/impulse-old-name" "$dir/impulse.c" \
    -L"$(pkg-config --variable=libdir fftmul-fft)" -lfftengine
  expect_output "$what, -lfftengine" "$expected" "$dir/impulse-old-name"
  links_engine_shared "$what, -lfftengine" "$dir/impulse-old-name" yes
  echo "ok: $what (shared, static and -lfftengine)"
}

# All the consumers against the installation under PREFIX (/usr: the
# packages).
check_consumers() {
  local where=$1 prefix=$2 dir=$3
  local prefix_path=$prefix
  [ "$prefix" = /usr ] && prefix_path=
  build_with_cmake "example through find_package($name), shared, $where" "$dir/cmake-shared" \
    "$prefix_path" OFF
  build_with_cmake "example through find_package($name), static, $where" "$dir/cmake-static" \
    "$prefix_path" ON
  build_with_old_cmake_names "example through find_package(fftmul), $where" "$dir/cmake-old" \
    "$prefix_path"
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
$libdir/cmake/$name/${name}Config.cmake
$libdir/cmake/$name/${name}ConfigVersion.cmake
$libdir/cmake/$name/${name}Targets-release.cmake
$libdir/cmake/$name/${name}Targets.cmake
$libdir/lib$name.a
$libdir/lib$name.so
$libdir/lib$name.so.$major
$libdir/lib$name.so.$version
$libdir/libfftengine.a
$libdir/libfftengine.so
$libdir/libfftengine.so.$major
$libdir/pkgconfig/fftmul-fft.pc
share/doc/fftmul/LICENSE
share/man/man1/fftmul.1.gz"
installed_files=$(cd "$prefix" && find . ! -type d -printf '%P\n' | LC_ALL=C sort)
if [ "$installed_files" != "$(LC_ALL=C sort <<<"$expected_files")" ]; then
  diff -u <(LC_ALL=C sort <<<"$expected_files") <(echo "$installed_files") || true
  fail "the installed files are not the expected ones"
fi
expect_output "SONAME" "lib$name.so.$major" \
  sh -c "readelf -d '$prefix/$libdir/lib$name.so.$version' | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p'"
# The public names are those that fft.h declares with FFT_API.
public_names=$(grep -oE '^FFT_API [^(]*\(' fft/fft.h | sed -E 's/.*[ *]([a-z_0-9]+)\($/\1/' | LC_ALL=C sort | xargs)
expect_output "exported names of the shared library" "$public_names" \
  sh -c "nm -D --defined-only '$prefix/$libdir/lib$name.so.$version' | awk '\$2 == \"T\" {print \$3}' | LC_ALL=C sort | xargs"
# The names of 0.2 lead to the same files.
for old in "libfftengine.so.$major:lib$name.so.$version" "libfftengine.so:lib$name.so.$version" \
  "libfftengine.a:lib$name.a"; do
  expect_output "${old%%:*} leads to ${old#*:}" "$prefix/$libdir/${old#*:}" \
    readlink -f "$prefix/$libdir/${old%%:*}"
done
expect_output "installed fftmul 300 7" 2100 "$prefix/bin/fftmul" 300 7
"$prefix/bin/fftmul" --version | head -n 1 | grep -q -F "fftmul $version" || fail "--version lacks $version"
echo "ok: installed files, SONAME, exported names, fftmul 300 7, --version"

echo "== the man page against --help"
man_page=$work/fftmul.1
gzip -dc "$prefix/share/man/man1/fftmul.1.gz" >"$man_page"
help=$("$prefix/bin/fftmul" --help)
grep -q -E "^\.TH FFTMUL 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"fftmul ${version//./\\.}\"" "$man_page" ||
  fail "man page: no date or no version $version on its .TH line"
! grep -q '@[A-Z_]*@' "$man_page" || fail "man page: a placeholder is left: $(grep '@[A-Z_]*@' "$man_page")"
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

echo "== packaging refuses to start without file or dpkg-shlibdeps"
# hidden_run PROGRAM COMMAND...: runs the command where PROGRAM cannot be run
# (in a private mount namespace, /dev/null over it); its output goes to
# $work/hidden.log.
hidden_run() {
  local program
  program=$(command -v "$1")
  shift
  "${as_root[@]}" unshare -m sh -c 'mount --bind /dev/null "$1" && shift && exec "$@"' sh \
    "$program" "$@" >"$work/hidden.log" 2>&1
}
if "${as_root[@]}" unshare -m true 2>/dev/null; then
  for missing in file:file dpkg-shlibdeps:dpkg-dev; do
    program=${missing%%:*} package=${missing#*:}
    rm -f "$build"/*.deb
    ! hidden_run "$program" cmake -S "$repo" -B "$build" -DFFTMUL_PACKAGE=ON ||
      fail "configure with FFTMUL_PACKAGE and without $program succeeded"
    tr -s ' \n' ' ' <"$work/hidden.log" |
      grep -q -F "needs $program, not found on this machine: apt-get install $package." ||
      { cat "$work/hidden.log"; fail "configure without $program: no message naming it"; }
    cmake -S "$repo" -B "$build" -DFFTMUL_PACKAGE=OFF >/dev/null
    ! hidden_run "$program" sh -c "cd '$build' && cpack -G DEB" || fail "cpack -G DEB without $program succeeded"
    tr -s ' \n' ' ' <"$work/hidden.log" | grep -q -F "cpack -G DEB needs $program" ||
      { cat "$work/hidden.log"; fail "cpack -G DEB without $program: no message naming it"; }
    ! ls "$build"/*.deb >/dev/null 2>&1 || fail "cpack -G DEB without $program made packages"
    echo "ok: without $program, configure with FFTMUL_PACKAGE and cpack -G DEB stop and name it"
  done
else
  echo "skipped: no private mount namespace here (unshare -m) to hide file and dpkg-shlibdeps in"
fi

echo "== Debian packages (cpack -G DEB in the build directory, configured with FFTMUL_PACKAGE)"
cmake -S "$repo" -B "$build" -DFFTMUL_PACKAGE=ON >/dev/null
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
# The program links the C++ run time in (driver/CMakeLists.txt): it needs
# the C library alone.
depends fftmul libc6
depends "lib${name}0" libc6
depends "lib$name-dev" "lib${name}0"
dpkg-deb -f "${deb[lib$name-dev]}" Depends | grep -q -F "lib${name}0 (= $deb_version)" ||
  fail "lib$name-dev does not depend on lib${name}0 (= $deb_version)"
# The packages stand in for those of 0.2's names.
expect_output "lib${name}0 provides" "libfftengine0 (= $deb_version)" dpkg-deb -f "${deb[lib${name}0]}" Provides
expect_output "lib$name-dev provides" "libfftengine-dev (= $deb_version)" \
  dpkg-deb -f "${deb[lib$name-dev]}" Provides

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
package_files "lib${name}0" "./usr/$libdir/lib$name.so.$major
./usr/$libdir/lib$name.so.$version
./usr/$libdir/libfftengine.so.$major
$(docs "lib${name}0")"
package_files "lib$name-dev" "./usr/include/fftmul/fft.h
./usr/include/fftmul/fft.hpp
./usr/$libdir/cmake/fftmul/fftmulConfig.cmake
./usr/$libdir/cmake/fftmul/fftmulConfigVersion.cmake
./usr/$libdir/cmake/$name/${name}Config.cmake
./usr/$libdir/cmake/$name/${name}ConfigVersion.cmake
./usr/$libdir/cmake/$name/${name}Targets-release.cmake
./usr/$libdir/cmake/$name/${name}Targets.cmake
./usr/$libdir/lib$name.a
./usr/$libdir/lib$name.so
./usr/$libdir/libfftengine.a
./usr/$libdir/libfftengine.so
./usr/$libdir/pkgconfig/fftmul-fft.pc
$(docs "lib$name-dev")"
# The library in the multiarch directory, as Debian's own are.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ "$libdir" = "lib/$multiarch" ] || fail "the packages' library directory is $libdir, not lib/$multiarch"
pc_prefix=$(dpkg-deb --fsys-tarfile "${deb[lib$name-dev]}" |
  tar -xO "./usr/$libdir/pkgconfig/fftmul-fft.pc" | sed -n 's/^prefix=//p')
[ "$pc_prefix" = /usr ] || fail "the package's pkg-config file has prefix '$pc_prefix'"
dpkg-deb --fsys-tarfile "${deb[lib${name}0]}" | tar -xO "./usr/share/doc/lib${name}0/copyright" |
  grep -q -x 'License: BSD-3-Clause' || fail "lib${name}0: the copyright file names no licence"
# The changelog has an entry for every version, the newest first.
changelog_versions=$(dpkg-deb --fsys-tarfile "${deb[fftmul]}" |
  tar -xO ./usr/share/doc/fftmul/changelog.Debian.gz | gzip -dc | sed -n 's/^fftmul (\([^)]*\)).*/\1/p' | xargs)
[[ $changelog_versions == "$deb_version "* ]] ||
  fail "the changelog's newest entry is not $deb_version: $changelog_versions"
[[ $changelog_versions == *" 0.1.0-1" ]] || fail "the changelog does not go back to 0.1.0-1: $changelog_versions"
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
[ ! -e /usr/bin/fftmul ] && [ ! -e /usr/include/fftmul ] && [ ! -e "/usr/$libdir/lib$name.so.$major" ] ||
  fail "the packages left files behind"
echo "ok: packages removed"
