# Sourced by the Windows test scripts: Wine, its private prefix in the build
# folder, and the translation of Unix paths to Wine's drive Z:.

# Debian's wine64 package puts the loader outside PATH.
if command -v wine64 >/dev/null; then
  WINE=$(command -v wine64)
elif [[ -x /usr/lib/wine/wine64 ]]; then
  WINE=/usr/lib/wine/wine64
else
  echo "wine64 is missing (package wine64)" >&2
  exit 1
fi
if command -v wineserver64 >/dev/null; then
  WINESERVER=$(command -v wineserver64)
elif [[ -x /usr/lib/wine/wineserver64 ]]; then
  WINESERVER=/usr/lib/wine/wineserver64
else
  WINESERVER=$(command -v wineserver || true)
fi

export WINEPREFIX=${WINEPREFIX:-$root/build/win/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No desktop integration, no Mono or Gecko prompts.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml=;winemenubuilder.exe="}

# The Windows form of a Unix path: drive Z: is the Unix root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Creates the prefix once (about 15 s); later runs reuse it.
ensure_wine_prefix() {
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot --init >/dev/null 2>&1
    "$WINESERVER" -w
  fi
}
