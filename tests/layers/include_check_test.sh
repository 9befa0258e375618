#!/usr/bin/env bash
# The include check against small trees: each case writes one file into an
# otherwise empty tree and says whether the check must pass (0) or name the
# file (1).
#
# Usage: include_check_test.sh <check_includes.sh>
set -euo pipefail

check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | its include line | expected exit status
cases=(
  'index/a.cpp|#include "platform/fs.h"|0'
  'index/a.cpp|#include "app/app_state.h"|1'
  'scan/a.cpp|#include "ui/window.h"|1'
  'vault/a.cpp|#include "scan/indexer.h"|1'
  'platform/a.h|#include "index/database.h"|1'
  'cli/a.cpp|#include "app/app_state.h"|1'
  'app/a.cpp|#include "ui/window.h"|1'
  'app/main.cpp|#include "ui/window.h"|0'
  'app/posix/main.cpp|#include "ui/window.h"|0'
  'app/startup.cpp|#include "ui/window.h"|0'
  'app/posix/launcher.cpp|#include "ui/window.h"|1'
  'ui/a.cpp|#include "app/app_state.h"|0'
  'scan/a.cpp|#include <unistd.h>|1'
  'index/a.cpp|  #  include <sys/stat.h>|1'
  'app/a.cpp|#include <windows.h>|1'
  'platform/posix/a.cpp|#include <unistd.h>|0'
  'vault/win32/a.cpp|#include <bcrypt.h>|0'
  'index/a.cpp|#include <vector>|0'
  'index/a.cpp|#include <sqlite3.h>|0'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  tree=$work/src
  rm -rf "$tree"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$line" >"$tree/$file"
  status=0
  output=$(bash "$check" "$tree") || status=$?
  if [[ $status != "$expected" ]]; then
    echo "FAIL: $file with '$line': exit $status, expected $expected" >&2
    failures=$((failures + 1))
  elif [[ $expected == 1 && $output != "$file:1:"* ]]; then
    echo "FAIL: $file with '$line': the report does not name the file: $output" >&2
    failures=$((failures + 1))
  fi
done
if ((failures > 0)); then
  echo "$failures of ${#cases[@]} cases failed" >&2
  exit 1
fi
echo "PASS: ${#cases[@]} cases"
