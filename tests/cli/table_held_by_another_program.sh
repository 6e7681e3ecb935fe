#!/usr/bin/env bash
# A table held by another Windows program under the same Wine prefix, as the timetabling program
# holds it: retener_tabla opens SOLUC.DBF exclusively, and `transorvida importar` must refuse with
# "La tabla ...\SOLUC.DBF está abierta en otro programa" and leave every file byte for byte as it
# was; once the holder lets go, the same importar works.
#
#   table_held_by_another_program.sh TRANSORVIDA VELMORA_SIMULADOR RETENER_TABLA SOURCE_DIR
set -euo pipefail

transorvida=$1
simulador=$2
retener=$3
source_dir=$4

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tabla-retenida.XXXXXX")
holder_pid=
# A holder still waiting when the script stops early is ended, or the test would never end.
trap '[ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
work="$scratch/escuela"
mkdir -p "$work/KTEMP"
cp "$source_dir/samples/instituto_ejemplo.xml" "$work/instituto_ejemplo.xml"
"$transorvida" exportar --carpeta "$work/KTEMP" "$work/instituto_ejemplo.xml" >/dev/null
"$simulador" --carpeta "$work/KTEMP" --semilla 1 >/dev/null

# Every file below the school's folder with its checksum.
snapshot() { (cd "$work" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
snapshot >"$scratch/antes"

# The holder says "retenida" once it holds, and lets go at the line it is sent.
coproc HOLDER { "$retener" retener "$work/KTEMP/SOLUC.DBF" 2>&1; }
holder_pid=$HOLDER_PID
read -r held <&"${HOLDER[0]}"
held=${held%$'\r'}
if [ "$held" != "retenida" ]; then
  echo "retener_tabla no pudo retener SOLUC.DBF: $held" >&2
  exit 1
fi

# The folder given as a Windows program is given it: Wine's drive Z: is the Unix root.
windows_folder="Z:${work//\//\\}\\KTEMP"
status=0
"$transorvida" importar --carpeta "$windows_folder" "$work/instituto_ejemplo.xml" \
  >"$scratch/salida" 2>"$scratch/errores" || status=$?
echo >&"${HOLDER[1]}"
wait "$holder_pid"
holder_pid=

if [ "$status" -ne 1 ]; then
  echo "importar terminó con $status y no con 1:" >&2
  cat "$scratch/salida" "$scratch/errores" >&2
  exit 1
fi
expected="error: La tabla $windows_folder\\SOLUC.DBF está abierta en otro programa"
if [ "$(tr -d '\r' <"$scratch/errores")" != "$expected" ]; then
  echo "se esperaba: $expected" >&2
  echo "importar no dice que SOLUC.DBF está abierta en otro programa:" >&2
  cat "$scratch/errores" >&2
  exit 1
fi
snapshot >"$scratch/despues"
if ! cmp -s "$scratch/antes" "$scratch/despues"; then
  echo "importar cambió archivos mientras SOLUC.DBF estaba retenida:" >&2
  diff "$scratch/antes" "$scratch/despues" >&2 || true
  exit 1
fi

# Released, the table is ours again.
"$transorvida" importar --carpeta "$work/KTEMP" "$work/instituto_ejemplo.xml" >/dev/null
test -f "$work/ResultadoOrvidainstituto_ejemplo.xml"
echo "SOLUC.DBF retenida por otro programa: importar se negó sin tocar nada, y después funcionó"
