#!/usr/bin/env bash
# The command line's options are listed in the code (system/request.cpp,
# and "--help", which app/main.cpp answers itself), and told in the usage
# line, the "--help" text, the README's table and the manual page: every
# option the code takes is in each of them, and none of them names another.
set -euo pipefail
raiz="$1"
codigo=$(sed -n 's/^ *{Pedido::[A-Za-z]*, "\([a-z=-]*\)"},$/\1/p' "$raiz/system/request.cpp" | grep -v '^abrir$' | sort)
[[ $(wc -l <<<"$codigo") -ge 8 ]] || { echo "could not read the options from system/request.cpp"; exit 1; }
codigo=$(printf '%s\nhelp\n' "$codigo" | sort)
# A "=sim" / "=nao" pair is written as one line in the documents.
expandir() { sed -E 's#^(.*)=sim\|nao$#\1=sim\n\1=nao#' | sort -u; }
readme=$(grep -oE '^\| `orvek --[a-z-]+(=[a-z]+)?`( / `=[a-z]+`)?' "$raiz/README.md" |
  sed -E 's#^\| `orvek --([a-z=-]+)`( / `=([a-z]+)`)?#\1 \3#' |
  awk '{ if ($2 != "") { split($1, a, "="); print $1; print a[1] "=" $2 } else print $1 }' |
  grep -vE '^conferir-pix=[0-9]' | sort -u)
manual=$(grep -oE '^\.BI? \\-\\-[a-z\\-]+(=[a-z]+)?' "$raiz/packaging/debian/orvek.1" | sed -E 's#^\.BI? ##; s#\\-#-#g; s#^--##' | sort -u)
manual=$(printf '%s\n%s\n' "$manual" "$(grep -oE '\\fB\\-\\-[a-z\\-]+=[a-z]+' "$raiz/packaging/debian/orvek.1" | sed -E 's#\\fB##; s#\\-#-#g; s#^--##')" | sort -u)
uso=$(grep -o '(use --[^)]*)' "$raiz/app/main.cpp" | sed 's/ ou /,/' | tr ',' '\n' | sed -E 's#^ *\(use ##; s#^ *ou ##; s#^ *##; s#\)$##; s#^--##; s#\[=[A-Z_-]+\]##; s# \[--pdf=ARQUIVO\]##' | expandir)
ajuda=$(sed -n 's/^ *"  --\([a-z=|-]*\)\(\[=[A-Z_-]*\]\)\{0,1\} .*/\1/p' "$raiz/system/request.cpp" | expandir)
falha=0
for fonte in readme manual uso ajuda; do
  lista=${!fonte}
  if ! diff <(echo "$codigo") <(echo "$lista") >/dev/null; then
    echo "the options in $fonte differ from the code's:"
    diff <(echo "$codigo") <(echo "$lista") || true
    falha=1
  fi
done
((falha == 0)) && echo "options: the usage line, the --help text, the README and the manual page list the code's $(wc -l <<<"$codigo") options"
exit $falha
