#!/usr/bin/env bash
# Makes tests/vault/data/windows_vault.bin: a vault file written by the
# Windows build (CNG, Argon2 built from Debian's sources) under Wine, which
# the Linux tests (tests/vault/vault_interop_test.cpp) must unlock. Its
# index holds a file whose name has the word "windowsmade", under the
# password "windows vault password 2" (tests/windows/vault_test.cpp, the
# test that writes it). Run it again only when the vault format or the
# index schema changes.
#
# Usage: tools/windows/make_windows_vault.sh   (builds the Windows tests first)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/windows/wine_env.sh"
bash "$root/tools/windows/build.sh" >/dev/null
ensure_wine_prefix

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TARNWICK_INTEROP_OUT=$(winpath "$work") \
  "$WINE" "$root/build/win/tarnwick_windows_tests.exe" --gtest_filter='WindowsVault.WritesAVaultForTheLinuxBuild' \
  --gtest_brief=1 >/dev/null 2>&1
[[ $(head -c 4 "$work/windows_vault.bin") == TWV2 ]] || { echo "the Windows tests wrote no vault" >&2; exit 1; }

mkdir -p "$root/tests/vault/data"
cp "$work/windows_vault.bin" "$root/tests/vault/data/windows_vault.bin"
echo "wrote tests/vault/data/windows_vault.bin"
