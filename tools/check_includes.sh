#!/usr/bin/env bash
# Checks that every include in a source tree points the way the layers do:
#   - each folder of src/ includes only the folders below it (the table);
#   - the programs' entry files (a main.cpp of app/ or of its per-OS
#     folders, and the start-up sequence they share) alone include the
#     window layer from app/;
#   - only src/platform/ and the per-OS folders of the vault and the
#     desktop program include operating-system headers.
# Prints each include that points the wrong way and exits 1 when there is
# one, 0 when there is none, 2 when the tree cannot be read.
#
# Usage: check_includes.sh [SRC_FOLDER]   (default: the project's src/)
set -euo pipefail

src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}
if [[ ! -d $src ]]; then
  echo "check_includes: no folder $src" >&2
  exit 2
fi

# Folder -> the folders of src/ its files may include.
declare -A allowed=(
  [common]="common"
  [platform]="platform common"
  [index]="index platform common"
  [extract]="extract platform common"
  [vault]="vault platform common"
  [scan]="scan index extract platform common"
  [cli]="cli scan index extract vault platform common"
  [app]="app scan index extract vault platform common"
  [ui]="ui app scan index extract vault platform common"
)
# Files that start a program sit above the window layer.
entry_files_re='^app/(([a-z0-9]+/)?main|startup)\.cpp$'

# Headers of the operating systems (not the C or C++ libraries').
os_headers='windows\.h|win[a-z0-9]*\.h|shlobj\.h|shellapi\.h|shobjidl\.h|shlwapi\.h|objbase\.h|knownfolders\.h|bcrypt\.h|ntstatus\.h|aclapi\.h|sddl\.h|psapi\.h|tlhelp32\.h|io\.h|direct\.h|process\.h|unistd\.h|fcntl\.h|dirent\.h|pthread\.h|dlfcn\.h|signal\.h|csignal|poll\.h|spawn\.h|termios\.h|pwd\.h|sys/[a-z_]+\.h|linux/[a-z_]+\.h|fontconfig/[a-z]+\.h|X11/[A-Za-z]+\.h'
os_folders_re='^(platform/|vault/(posix|win32)/|app/win32/)'

bad=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  top=${rel%%/*}
  [[ -n ${allowed[$top]:-} ]] || continue
  line_no=0
  while IFS= read -r line; do
    line_no=$((line_no + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
    kind=${BASH_REMATCH[1]}
    target=${BASH_REMATCH[2]}
    if [[ $kind == '"' && $target == */* ]]; then
      folder=${target%%/*}
      [[ -n ${allowed[$folder]:-} ]] || continue  # not one of ours
      if [[ " ${allowed[$top]} " != *" $folder "* ]] &&
        ! [[ $folder == ui && $rel =~ $entry_files_re ]]; then
        echo "$rel:$line_no: $top/ includes $target (above it)"
        bad=1
      fi
    elif [[ $kind == '<' && $target =~ ^($os_headers)$ ]] && ! [[ $rel =~ $os_folders_re ]]; then
      echo "$rel:$line_no: OS header <$target> outside the platform layer"
      bad=1
    fi
  done <"$file"
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
exit "$bad"
