#!/usr/bin/env bash
# scripts/check-docs against small trees of its own: a sound one passes; a
# missing picture, a missing page, a picture nothing makes and other first
# commands fail it.
set -euo pipefail
# Its trees name a web address: run where nothing could be sent, a
# loopback-only network namespace, wherever one can be made.
if [[ -z "${ORVEK_SEM_REDE:-}" ]] && unshare -n true 2>/dev/null; then
  ORVEK_SEM_REDE=1 exec unshare -n "$0" "$@"
fi
verificar="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
arvore() { # $1: folder; a tree whose links all resolve
  mkdir -p "$1"/{docs,scripts,.ci}
  printf '# X\n![a](docs/a.png)\nSee [the guide](docs/guia.md#testes), `[not](a link)` and [web](https://example.com).\n```sh\nscripts/demo    # one\nscripts/test    # two\n```\n' >"$1/README.md"
  printf '[back](../README.md)\n' >"$1/docs/guia.md"
  : >"$1/docs/a.png"
  printf 'exec scripts/test\n' >"$1/.ci/run"
  printf 'scripts/check-demo\n' >"$1/scripts/test"
  printf 'scripts/demo --headless\n' >"$1/scripts/check-demo"
  printf 'declare -A origem=(\n  [a.png]=build/demo/a.png\n)\n' >"$1/scripts/screenshots"
}
falha() { # $1: what was broken; $2: the message expected
  if saida=$(ORVEK_RAIZ="$tmp/t" "$verificar" 2>&1); then
    echo "$1 passed"
    exit 1
  fi
  grep -qF "$2" <<<"$saida" || { echo "$saida"; exit 1; }
  rm -rf "$tmp/t"
}
arvore "$tmp/t"
ORVEK_RAIZ="$tmp/t" "$verificar" >/dev/null || { echo "a sound tree failed"; exit 1; }
rm -rf "$tmp/t"

arvore "$tmp/t"
rm "$tmp/t/docs/a.png"
falha "a missing picture" "README.md links to docs/a.png, which does not exist"
arvore "$tmp/t"
printf '[x](nada.md)\n' >>"$tmp/t/docs/guia.md"
falha "a missing page in docs/" "docs/guia.md links to nada.md, which does not exist"
arvore "$tmp/t"
: >"$tmp/t/docs/b.png"
printf '![b](b.png)\n' >>"$tmp/t/docs/guia.md"
falha "a picture nothing makes" "docs/guia.md shows b.png, which scripts/screenshots does not make"
arvore "$tmp/t"
sed -i 's|^scripts/test |scripts/build |' "$tmp/t/README.md"
falha "other first commands" "the README's first commands are not scripts/demo and scripts/test"
echo "check-docs: a sound tree passes; a missing or unmade picture, a missing page, other commands fail"
