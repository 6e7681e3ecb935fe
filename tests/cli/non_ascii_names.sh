#!/usr/bin/env bash
# transorvida started as a user starts it, with a document, a working folder and a user folder
# whose names are not ASCII: the arguments reach the program whole, the tables are written
# where they were asked for, and what it prints to a pipe is UTF-8 with "\n" line ends, the same
# bytes on every system.
#
#   non_ascii_names.sh TRANSORVIDA SOURCE_DIR
set -euo pipefail

transorvida=$1
source_dir=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/nombres.XXXXXX")
trap 'rm -rf "$work"' EXIT
user="$work/Users/José Núñez"
carpeta="$work/Tablas de Peñalara €"
document="$user/Horario 2026 ñ.xml"
mkdir -p "$user" "$carpeta"
cp "$source_dir/samples/instituto_ejemplo.xml" "$document"

"$transorvida" exportar --carpeta "$carpeta" "$document" >"$work/salida" 2>"$work/errores"

fail() {
  echo "FALLO: $1" >&2
  exit 1
}
[ ! -s "$work/errores" ] || fail "errores: $(cat "$work/errores")"
first=$(head -n 1 "$work/salida")
[ "$first" = "Exportando $document a $carpeta" ] || fail "primera línea: $first"
[ "$(tail -n 1 "$work/salida")" = "Proceso finalizado" ] || fail "última línea"
! grep -q $'\r' "$work/salida" || fail "la salida tiene \\r"
for table in ASIGNOMT PROFT AULAT GRUPOST ASIGT DIASHORAST; do
  [ -s "$carpeta/$table.DBF" ] || fail "falta $table.DBF en $carpeta"
done
