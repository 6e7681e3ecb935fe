#!/usr/bin/env bash
# Measures the peak memory (the kernel's maximum resident set) of `transorvida` on large
# documents and fails when it is out of bounds:
#   - the district grown a hundred times (about 130 MB, bench_document in programs.sh),
#     converted by exportar: its peak stays under half of what `xmllint --noout --huge` takes to
#     parse the same document, measured in the same run;
#   - a district's document of about 35 MB, converted by exportar: its peak stays under 12 times
#     its size.
#
#   bench/bench_memory.sh [--build DIR]
#
# DIR is the build folder holding cli/transorvida and tools/velmora_simulador (default: build),
# which writes the SOLUC importar reads before the document; a sanitizer build's own
# memory would swamp the measurement. The 130 MB document is generated once into
# DIR/bench-data; the others and the working folders live in a temporary folder removed at the
# end.
set -euo pipefail

build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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

large=$(bench_document "$build" 100)

/usr/bin/python3 - "$transorvida" "$simulador" "$work" "$here/../samples/instituto_ejemplo.xml" \
  "$large" <<'PY'
import os, subprocess, sys

transorvida, simulador, work, sample, large = sys.argv[1:]
failed = []

def peak(args, expected_exit, program=transorvida):
    """Runs `program` with `args`; returns its stderr and its peak resident set in bytes."""
    err_path = os.path.join(work, "err")
    with open(err_path, "wb") as err, open(os.devnull, "wb") as null:
        child = subprocess.Popen([program] + args, stdout=null, stderr=err)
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

# About 130 MB: the conversion's peak next to the parse alone by libxml2's own tool.
_, reference = peak(["--noout", "--huge", large], 0, "xmllint")
_, used = peak(["exportar", "--carpeta", working, large], 0)
bound = reference / 2
print("exportar convierte: documento de %d MB, pico de %.1f MB; xmllint --noout --huge: %.1f MB "
      "(límite: la mitad, %.1f MB)" % (os.path.getsize(large) / 1e6, used / 1e6,
                                        reference / 1e6, bound / 1e6))
if used >= bound:
    failed.append("exportar del documento de %d MB: pico de %.1f MB, más de la mitad del de xmllint"
                  % (os.path.getsize(large) / 1e6, used / 1e6))

district = os.path.join(work, "distrito.xml")
_, used = peak(["exportar", "--carpeta", working, district], 0)
check("exportar convierte", used, os.path.getsize(district), 12)

for failure in failed:
    print("FALLO: " + failure, file=sys.stderr)
sys.exit(1 if failed else 0)
PY
