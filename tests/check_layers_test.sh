#!/usr/bin/env bash
# scripts/check-layers against small trees of its own: a clean one passes,
# and an include from system/ into app/ or ui/ fails it.
set -euo pipefail
verificar="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
arvore() { # $1: folder; a tree whose includes all go downward
  mkdir -p "$1"/{app,system,ui,watch,provider,store}
  echo '#include "system/token_store.h"' >"$1/app/a.cpp"
  echo '#include "store/log.h"' >"$1/system/token_store.h"
  echo '#include "watch/alert_queue.h"' >"$1/ui/u.cpp"
  echo '#include "provider/p.h"' >"$1/watch/w.cpp"
  echo '#include "store/s.h"' >"$1/provider/p.h"
  echo '' >"$1/store/log.h"
}
arvore "$tmp/limpa"
ORVEK_RAIZ="$tmp/limpa" "$verificar" >/dev/null || { echo "a clean tree failed"; exit 1; }
for alvo in app/application.h ui/widgets.h; do
  arvore "$tmp/errada"
  echo "#include \"$alvo\"" >"$tmp/errada/system/ruim.cpp"
  if saida=$(ORVEK_RAIZ="$tmp/errada" "$verificar" 2>&1); then
    echo "an include of $alvo from system/ passed"
    exit 1
  fi
  grep -q "system/ruim.cpp includes ${alvo%%/*}/, which system/ may not use" <<<"$saida" || { echo "$saida"; exit 1; }
  rm -rf "$tmp/errada"
done
echo "check-layers: a clean tree passes; system/ -> app/ and system/ -> ui/ fail"
