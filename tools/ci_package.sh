#!/usr/bin/env bash
# Installation and packaging check, meant for a fresh Debian machine (the
# Debian package steps need root, or sudo):
#   1. configures and builds fftmul in Release and installs it into a
#      temporary prefix; checks the installed files, the program, and that the
#      man page agrees with --help;
#   2. builds examples/frequencies against that prefix through the CMake package
#      (CMAKE_PREFIX_PATH) and through pkg-config (PKG_CONFIG_PATH), and a C
#      program through pkg-config, runs them and checks their output;
#   3. builds the Debian package with CPack, checks its fields and contents,
#      installs it with apt-get, runs fftmul 300 7 and the two example builds
#      against the system's copy, and removes the package again.
# The build directory is build/package unless FFTMUL_PACKAGE_BUILD_DIR says
# otherwise; everything else lives in a temporary directory.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

packages=(cmake ninja-build make g++ pkg-config dpkg-dev file)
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

build=${FFTMUL_PACKAGE_BUILD_DIR:-$repo/build/package}
work=$(mktemp -d)
package_installed=0
cleanup() {
  if [ "$package_installed" -eq 1 ]; then
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq fftmul >/dev/null || true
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

# The example's output, compared with the expected text in the repository.
check_example() {
  local what=$1 program=$2
  "$program" >"$work/example.out" || fail "$what: exit status $?"
  diff -u "$repo/examples/frequencies.expected" "$work/example.out" || fail "$what: wrong output"
  echo "ok: $what"
}

# A C program through pkg-config, linked by the C compiler: the library needs
# nothing from the C++ run time, and its link needs (libm) come with it. The
# 4-point transform is exact; a unit impulse gives exactly 1 at all 32 points.
check_c_program() {
  local what=$1 dir=$2
  mkdir -p "$dir"
  cat >"$dir/impulse.c" <<'EOF'
#include <stdio.h>

#include <fftmul/fft.h>

int main(void) {
  double a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double b[64] = {1};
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
  printf("%g\n", sum);
  return 0;
}
EOF
  # shellcheck disable=SC2046 # pkg-config's output is a list of flags
  cc -std=c99 -Wall -Wextra -Werror $(pkg-config --cflags fftmul-fft) -o "$dir/impulse" \
    "$dir/impulse.c" $(pkg-config --libs fftmul-fft)
  expect_output "$what" "16 20 0 -8 -4 -4 -8 0 32" "$dir/impulse"
  echo "ok: $what"
}

# The example through pkg-config, as a user would build it: its Makefile and
# source in a directory of their own.
build_with_pkg_config() {
  local dir=$1
  mkdir -p "$dir"
  cp "$repo/examples/frequencies.cpp" "$repo/examples/Makefile" "$dir/"
  make -s -C "$dir"
}

echo "== configure and build (Release)"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFFTMUL_WERROR=ON \
  -DFFTMUL_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
[ -n "$version" ] && [ -n "$libdir" ] || fail "no version or libdir in $build/CMakeCache.txt"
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
$libdir/pkgconfig/fftmul-fft.pc
share/man/man1/fftmul.1"
installed_files=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [ "$installed_files" != "$(LC_ALL=C sort <<<"$expected_files")" ]; then
  diff -u <(LC_ALL=C sort <<<"$expected_files") <(echo "$installed_files") || true
  fail "the installed files are not the expected ones"
fi
expect_output "installed fftmul 300 7" 2100 "$prefix/bin/fftmul" 300 7
expect_output "installed fftmul --version" "fftmul $version" "$prefix/bin/fftmul" --version
echo "ok: installed files, fftmul 300 7, --version"

echo "== the man page against --help"
man_page=$prefix/share/man/man1/fftmul.1
help=$("$prefix/bin/fftmul" --help)
grep -q -F ".TH FFTMUL 1 \"\" \"fftmul $version\"" "$man_page" || fail "man page: no version $version"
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

echo "== the example against the temporary prefix"
cmake -S "$repo/examples" -B "$work/example-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
found=$(sed -n 's/^fftmul_DIR:PATH=//p' "$work/example-cmake/CMakeCache.txt")
[ "$found" = "$prefix/$libdir/cmake/fftmul" ] || fail "find_package found '$found'"
cmake --build "$work/example-cmake" >/dev/null
check_example "example through find_package(fftmul)" "$work/example-cmake/frequencies"

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
expect_output "pkg-config prefix" "$prefix" pkg-config --variable=prefix fftmul-fft
expect_output "pkg-config version" "$version" pkg-config --modversion fftmul-fft
build_with_pkg_config "$work/example-pc"
check_example "example through pkg-config fftmul-fft" "$work/example-pc/frequencies"
check_c_program "C program through pkg-config fftmul-fft" "$work/c-pc"
unset PKG_CONFIG_PATH

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
debs=("$work"/deb/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}
echo "built $(basename "$deb")"
expect_output "package name" fftmul dpkg-deb -f "$deb" Package
expect_output "package version" "$version" dpkg-deb -f "$deb" Version
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libstdc++6; do
  tr ',|' '\n' <<<"$depends" | awk '{print $1}' | grep -q -x -F "$dep" ||
    fail "Depends lacks $dep: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
deb_files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
if [ "$deb_files" != "$(LC_ALL=C sort <<<"$expected_files")" ]; then
  diff -u <(LC_ALL=C sort <<<"$expected_files") <(echo "$deb_files") || true
  fail "the package's files are not the expected ones under /usr"
fi
pc_prefix=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/$libdir/pkgconfig/fftmul-fft.pc" |
  sed -n 's/^prefix=//p')
[ "$pc_prefix" = /usr ] || fail "the package's pkg-config file has prefix '$pc_prefix'"
echo "ok: package fields and contents"

if dpkg -s fftmul >/dev/null 2>&1; then
  fail "a package fftmul is installed already; remove it first"
fi
package_installed=1
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
expect_output "fftmul on the PATH" /usr/bin/fftmul command -v fftmul
expect_output "packaged fftmul 300 7" 2100 fftmul 300 7
echo "ok: apt-get install, fftmul 300 7"

cmake -S "$repo/examples" -B "$work/example-system" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
found=$(sed -n 's/^fftmul_DIR:PATH=//p' "$work/example-system/CMakeCache.txt")
[ "$found" = "/usr/$libdir/cmake/fftmul" ] || fail "find_package found '$found'"
cmake --build "$work/example-system" >/dev/null
check_example "example through the packaged CMake files" "$work/example-system/frequencies"
build_with_pkg_config "$work/example-system-pc"
check_example "example through the packaged pkg-config file" "$work/example-system-pc/frequencies"
check_c_program "C program through the packaged pkg-config file" "$work/c-system"

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq fftmul >/dev/null
package_installed=0
! dpkg -s fftmul >/dev/null 2>&1 || fail "fftmul is still installed"
[ ! -e /usr/bin/fftmul ] && [ ! -e /usr/include/fftmul ] || fail "the package left files behind"
echo "ok: package removed"
