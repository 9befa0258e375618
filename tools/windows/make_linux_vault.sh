#!/usr/bin/env bash
# Makes tests/windows/data/linux_vault.bin: a vault file written by the
# Linux build (OpenSSL, Debian's libargon2), which the Windows tests (CNG,
# Argon2 built from Debian's sources) must unlock. Its index holds the file
# "linux-made heliotrope.txt" with the word "marigold", under the password
# "linux vault password 1" (tests/windows/vault_test.cpp). Run it again only
# when the vault format or the index schema changes. (linux_vault_twv1.bin
# beside it is the same index in the first format, made by the first
# version of this script: it stays as it is.)
#
# Usage: tools/windows/make_linux_vault.sh PATH-TO-LINUX-tarnwick-cli
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cli=${1:?usage: $0 PATH-TO-LINUX-tarnwick-cli}
password="linux vault password 1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree" "$work/data"
echo "the marigold season" >"$work/tree/linux-made heliotrope.txt"
echo "another file" >"$work/tree/other.md"

export XDG_DATA_HOME=$work/data
"$cli" scan "$work/tree" >/dev/null 2>&1
printf '%s\n%s\n' "$password" "$password" | "$cli" vault setup >/dev/null 2>&1
printf '%s\n' "$password" | "$cli" vault lock >/dev/null 2>&1
[[ $("$cli" vault status) == locked ]]

mkdir -p "$root/tests/windows/data"
cp "$work/data/Tarnwick/vault.bin" "$root/tests/windows/data/linux_vault.bin"
echo "wrote tests/windows/data/linux_vault.bin"
