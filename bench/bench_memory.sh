#!/usr/bin/env bash
# Measures the peak memory (the kernel's maximum resident set) of `transorvida` on large
# documents and fails when it is out of bounds:
#   - a 200 MB document, refused by exportar and by importar for its size: the refusal must not
#     read it, so the peak stays under 10 times its size (in practice a few MB);
#   - a district's document of about 35 MB, below the limit, converted by exportar: its tree
#     takes about seven times its size and the run's tables and notices about two more, so the
#     peak stays under 12 times its size (reading the whole file first, and keeping every blank
#     between elements, took nearly fifteen).
#
#   bench/bench_memory.sh [--build DIR]
#
# DIR is the build folder holding cli/transorvida and tools/velmora_simulador (default: build),
# which writes the SOLUC importar reads before the document; a sanitizer build's own
# memory would swamp the measurement. The documents and working folders live in a temporary
# folder removed at the end (about 240 MB while it runs).
set -euo pipefail

build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "opción desconocida: $1" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")" && pwd)
. "$here/programs.sh"
bench_programs "$build"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-memoria.XXXXXX")
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/generate_exchange.py" --preset district --scale 14 --units 1000 \
  --seed 7 -o "$work/distrito.xml"

/usr/bin/python3 - "$transorvida" "$simulador" "$work" "$here/../samples/instituto_ejemplo.xml" \
  <<'PY'
import os, subprocess, sys

transorvida, simulador, work, sample = sys.argv[1:]
failed = []

def peak(args, expected_exit):
    """Runs transorvida with `args`; returns its stderr and its peak resident set in bytes."""
    err_path = os.path.join(work, "err")
    with open(err_path, "wb") as err, open(os.devnull, "wb") as null:
        child = subprocess.Popen([transorvida] + args, stdout=null, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    text = open(err_path, encoding="utf-8", errors="replace").read()
    if code != expected_exit:
        failed.append("%s: salida %d, se esperaba %d: %s" % (args[0], code, expected_exit, text))
    return text, usage.ru_maxrss * 1024

def check(what, used, size, bound):
    ratio = used / size
    print("%s: documento de %d MB, pico de %.1f MB, %.2f veces su tamaño (límite: %g)"
          % (what, size / 1e6, used / 1e6, ratio, bound))
    if ratio >= bound:
        failed.append("%s: %.2f veces su tamaño" % (what, ratio))

# Last term's working folder: the sample school's tables and a solved timetable.
working = os.path.join(work, "trabajo")
os.makedirs(working)
subprocess.run([transorvida, "exportar", "--sin-copia", "--carpeta", working, sample],
               check=True, stdout=subprocess.DEVNULL)
subprocess.run([simulador, "--carpeta", working], check=True, stdout=subprocess.DEVNULL)

# 200 MB: a whole district many times over, written as it goes.
huge = os.path.join(work, "doscientos.xml")
with open(huge, "w", encoding="utf-8") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<SERVICIO><BLOQUE_DATOS>\n'
              '<grupo_datos seq="EMPLEADOS">\n')
    size, i = 0, 0
    while size < 200e6:
        record = ('  <grupo_datos>\n    <dato nombre_dato="X_EMPLEADO">%d</dato>\n'
                  '    <dato nombre_dato="F_TOMAPOS">01/09/2024</dato>\n'
                  '    <dato nombre_dato="X_PUESTO">59</dato>\n'
                  '    <dato nombre_dato="NOMBRE">Apellido%d</dato>\n'
                  '    <dato nombre_dato="APELLIDO2">Segundo</dato>\n'
                  '    <dato nombre_dato="NOMBRE">Nombre</dato>\n  </grupo_datos>\n' % (i, i))
        out.write(record)
        size += len(record)
        i += 1
    out.write("</grupo_datos>\n</BLOQUE_DATOS></SERVICIO>\n")
huge_size = os.path.getsize(huge)
for action in ("exportar", "importar"):
    err, used = peak([action, "--carpeta", working, huge], 1)
    if "no se leen documentos de intercambio de más de 100 MB" not in err:
        failed.append("%s no rechazó el documento de 200 MB: %s" % (action, err))
    check("%s rechaza" % action, used, huge_size, 10)
os.remove(huge)

district = os.path.join(work, "distrito.xml")
_, used = peak(["exportar", "--carpeta", working, district], 0)
check("exportar convierte", used, os.path.getsize(district), 12)

for failure in failed:
    print("FALLO: " + failure, file=sys.stderr)
sys.exit(1 if failed else 0)
PY
