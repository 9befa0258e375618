#!/usr/bin/env bash
# Fetches the third-party sources of the Windows build from Debian's
# archive, pinned by version and SHA-256, into a folder of the build tree
# (never into the repository):
#   - Dear ImGui (core, Win32 and Direct3D 11 back ends) and libzip, with
#     `apt-get source` through a private deb-src list and private apt state,
#     so the machine's own apt configuration is neither read nor changed;
#   - SQLite's amalgamation (sqlite3.c, FTS5 included), generated with
#     Debian's tcl from Debian's sqlite3 source package;
#   - Argon2's reference implementation, the upstream tarball of Debian's
#     argon2 source package (version 0~20190702+dfsg, as trixie and sid
#     carry it: the archive no longer serves bookworm's 0~20171227 tarball,
#     and the two releases compute the same Argon2 1.3), fetched by name
#     from the archive's pool with apt's own downloader and checked
#     against its pin.
# zlib comes from libz-mingw-w64-dev and GoogleTest from /usr/src/googletest
# (Debian's googletest), both installed packages; they are only checked here.
#
# Usage: tools/windows/fetch.sh [folder]   (default: build/win-fetch)
# A second run with the same pins does nothing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${1:-$root/build/win-fetch}
# Absolute: apt takes relative Dir:: paths as relative to /etc/apt.
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Source packages, as apt-get source takes them.
packages=(imgui=1.86+ds-1 libzip=1.7.3-1 sqlite3=3.40.1-2+deb12u2)
# Every file of those source packages, with its SHA-256.
pins='a8023a69501688316566ecd615fe98ecc53b11d305205a6636593f7066bdb7c3  imgui_1.86+ds-1.dsc
0dace0e8e57d298eb6e93af12dc19420cb96330832f6495c733b90aeeef11f64  imgui_1.86+ds.orig.tar.xz
dbf447bb7ab177eda7f1ea70f6f4b85c1e4f9447d473e55e804e4e052ce21d15  imgui_1.86+ds-1.debian.tar.xz
2b905c3e6277bb4ae62c4464c5c7bbbd6661715d5b3c0f94523c34df6d1f4d1e  libzip_1.7.3-1.dsc
a60473ffdb7b4260c08bfa19c2ccea0438edac11193c3afbbb1f17fbcf6c6132  libzip_1.7.3.orig.tar.xz
40e53fe29b6572f6a7e68d274e759487a72d44a8cb46bf4483f990b9b5683cae  libzip_1.7.3-1.debian.tar.xz
ee3459ae9d00939741c7708fc1b8ce1bde12d8c3fb1dfa005bbbc8651d884e23  sqlite3_3.40.1-2+deb12u2.dsc
aaa776260ab4dc976db34aa7891819484c8676b5b2783123ebc6301e2ca5d655  sqlite3_3.40.1.orig.tar.xz
a5e95a18d1b59729278860559ded78751b9163ffb5bb906c5cd24c015f71d5fd  sqlite3_3.40.1.orig-www.tar.xz
0843bc12e4364076477935ce313a6d0796fd899a989ff18ebb6545540e10e4ca  sqlite3_3.40.1-2+deb12u2.debian.tar.xz'
# Where the unpacked sources land (the build reads these names).
declare -A unpacked=([imgui]=imgui [libzip]=libzip [sqlite3]=sqlite3)
# Argon2: the upstream tarball of Debian's source package, by its pool path.
argon2_orig=argon2_0~20190702+dfsg.orig.tar.xz
argon2_pool=pool/main/a/argon2
argon2_pin='815f1017b5b0033204778c2e32443257274bc5d9dd16d355c4f7db8189e23dcc'
mirror=http://deb.debian.org/debian
suite=bookworm
googletest_version=1.12.1

fail() {
  echo "fetch.sh: $*" >&2
  exit 1
}

for tool in apt-get dpkg-source tclsh sha256sum make cc tar /usr/lib/apt/apt-helper; do
  command -v "$tool" >/dev/null || fail "$tool is missing (packages: apt, dpkg-dev, tcl, coreutils, make, gcc)"
done
[[ -f /usr/x86_64-w64-mingw32/include/zlib.h && -f /usr/x86_64-w64-mingw32/lib/libz.a ]] ||
  fail "zlib for mingw-w64 is missing (package libz-mingw-w64-dev)"
[[ -f /usr/src/googletest/googletest/src/gtest-all.cc ]] || fail "GoogleTest sources are missing (package googletest)"
have_gtest=$(dpkg-query -W -f '${Version}' googletest 2>/dev/null || true)
[[ $have_gtest == "$googletest_version"* ]] || fail "googletest $googletest_version expected, found '${have_gtest:-none}'"

stamp_text="$(printf '%s\n' "${packages[@]}")
$pins
$argon2_pin  $argon2_orig
amalgamation: --enable-fts5"
if [[ -f $out/stamp ]] && [[ $(cat "$out/stamp") == "$stamp_text" ]] && [[ -f $out/sqlite/sqlite3.c ]] &&
  [[ -f $out/src/imgui/imgui.cpp ]] && [[ -f $out/src/libzip/CMakeLists.txt ]] &&
  [[ -f $out/src/argon2/src/argon2.c ]]; then
  exit 0
fi

mkdir -p "$out"
rm -f "$out/stamp"

# --- Private apt: its own source list, lists and cache under $out/apt ---
apt_dir=$out/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" >"$apt_dir/sources.list"
apt_private=(apt-get -q
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=$(id -un)")

# --- Download (only what is not already there and verified) ---
dl=$out/dl
mkdir -p "$dl"
if ! (cd "$dl" && sha256sum --quiet -c - <<<"$pins" >/dev/null 2>&1); then
  echo "fetch.sh: downloading ${packages[*]} from $mirror $suite (deb-src)"
  "${apt_private[@]}" -qq update >/dev/null
  (cd "$dl" && "${apt_private[@]}" source --download-only "${packages[@]}" >/dev/null) ||
    fail "apt-get source failed: are the pinned versions still in $suite? (update the pins in $0)"
  (cd "$dl" && sha256sum --quiet -c - <<<"$pins") || fail "checksum mismatch in $dl"
fi

if ! (cd "$dl" && sha256sum --quiet -c - <<<"$argon2_pin  $argon2_orig" >/dev/null 2>&1); then
  echo "fetch.sh: downloading $argon2_orig from $mirror"
  rm -f "$dl/$argon2_orig"
  /usr/lib/apt/apt-helper -o "APT::Sandbox::User=$(id -un)" download-file "$mirror/$argon2_pool/$argon2_orig" \
    "$dl/$argon2_orig" "SHA256:$argon2_pin" >/dev/null || fail "downloading $argon2_orig failed"
  (cd "$dl" && sha256sum --quiet -c - <<<"$argon2_pin  $argon2_orig") || fail "checksum mismatch of $argon2_orig"
fi

# --- Unpack (Debian's patches applied) ---
mkdir -p "$out/src"
for spec in "${packages[@]}"; do
  name=${spec%%=*}
  version=${spec#*=}
  dsc=$(ls "$dl/${name}_${version#*:}.dsc")
  rm -rf "${out:?}/src/${unpacked[$name]}"
  dpkg-source --no-copy -x "$dsc" "$out/src/${unpacked[$name]}" >/dev/null 2>"$out/src/$name.log" ||
    fail "dpkg-source failed for $dsc (see $out/src/$name.log)"
done

rm -rf "$out/src/argon2"
mkdir -p "$out/src/argon2"
tar -xJf "$dl/$argon2_orig" -C "$out/src/argon2" --strip-components=1 ||
  fail "unpacking $argon2_orig failed"

# --- SQLite amalgamation, generated by SQLite's own build (tclsh) ---
build=$out/sqlite-build
rm -rf "$build" "$out/sqlite"
mkdir -p "$build" "$out/sqlite"
(
  cd "$build"
  "$out/src/sqlite3/configure" --disable-tcl --enable-fts5 >configure.log 2>&1
  make -j2 sqlite3.c >make.log 2>&1
) || fail "generating sqlite3.c failed (see $build/*.log)"
cp "$build/sqlite3.c" "$build/sqlite3.h" "$build/sqlite3ext.h" "$out/sqlite/"
# The generated files are all the build needs; the source tree is large.
rm -rf "$build" "$out/src/sqlite3"

echo "$stamp_text" >"$out/stamp"
echo "fetch.sh: sources ready in $out"
