#!/usr/bin/env bash
# scripts/windows against toolchain folders of its own: one whose VERSIONS
# lacks the font engine patch, and one with no VERSIONS at all, are refused
# with the message that says what to do, before anything is built.
set -euo pipefail
windows="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
falso() { # $1: folder; a toolchain as far as the check can tell, without Qt's patch
  mkdir -p "$1/qt6/lib/cmake/Qt6"
  : >"$1/qt6/lib/cmake/Qt6/qt.toolchain.cmake"
}
esperado="windows: this toolchain's Qt lacks the font engine patch (qwindowsfontengine-outline-metrics); build one with scripts/windows-toolchain DIR or use the tarball in ../shared/windows"
falso "$tmp/sem-patch"
printf '%s\n' "qt6-base 6.4.2+dfsg-10 (Debian source): Core Gui Widgets Network" \
  "qt6-base patch: qwindowsintegration-directwrite3-needs-direct2d (the DirectWrite font database only with direct2d)" \
  >"$tmp/sem-patch/VERSIONS"
falso "$tmp/sem-versions"
for pasta in sem-patch sem-versions; do
  if saida=$(ORVEK_WIN64_TOOLCHAIN="$tmp/$pasta" "$windows" 2>&1); then
    echo "a toolchain ($pasta) without the font engine patch was accepted"
    exit 1
  fi
  grep -qxF "$esperado" <<<"$saida" || { echo "$pasta: $saida"; exit 1; }
  grep -q 'install-deps\|cmake' <<<"$saida" && { echo "$pasta: work began before the refusal: $saida"; exit 1; }
done
echo "windows: a toolchain without the font engine patch is refused"
