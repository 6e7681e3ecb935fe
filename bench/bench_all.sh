#!/usr/bin/env bash
# Times `transorvida exportar` (as a user runs it, backup included) next to `xmllint --noout`
# on the same document, and `transorvida importar` next to `xmllint` parsing and serialising
# the timetable document importar writes, alternating the two programs run by run, and prints
# one table with the medians, their ratio and each process's peak memory (its maximum resident
# set, from wait4).
#
#   bench/bench_all.sh [--build DIR] [--runs N] [--sin-100]
#
# Sizes: the district preset of generate_exchange.py, and that district grown ten and a hundred
# times in the sections whose tables grow linearly (staff, one PROFT row each, and subject
# records, ASIGNOMT and ASIGT rows; both grown documents alike, see bench_document in
# programs.sh): about 13 MB and 130 MB. importar reads a SOLUC of
# 60,000 rows at the district size and ten times as many at ×10; at ×100 (six million rows, a
# timetable document of several GB) xmllint's own tree would not fit the machine, so it is left
# out. The district size is timed N times (21 by default, so that the median holds on a shared
# machine), ×10 five times and ×100 three times; --sin-100 skips the largest document.
# DIR is the build folder holding cli/transorvida and tools/velmora_simulador (default: build);
# the documents are generated in DIR/bench-data (kept between runs, never committed) and the
# working folders live in a temporary folder removed at the end.
set -euo pipefail

build=build
runs=21
largest=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sin-100) largest=0; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "opción desconocida: $1" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")" && pwd)
. "$here/programs.sh"
bench_programs "$build"
command -v xmllint >/dev/null || { echo "falta xmllint (libxml2-utils)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-todo.XXXXXX")
trap 'rm -rf "$work"' EXIT

factors=(1 10)
if [ "$largest" = 1 ]; then factors+=(100); fi
documents=()
for f in "${factors[@]}"; do documents+=("$f=$(bench_document "$build" "$f")"); done

/usr/bin/python3 - "$transorvida" "$simulador" "$work" "$runs" "${documents[@]}" <<'PY'
import os, statistics, subprocess, sys, time

transorvida, simulador, work = sys.argv[1:4]
runs = int(sys.argv[4])
documents = {int(f): path for f, path in (arg.split("=", 1) for arg in sys.argv[5:])}
factors = sorted(documents)
rows_out = []

def run(cmd):
    """Elapsed seconds, processor seconds (user + system), peak resident set in bytes and exit
    code of one process."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(cmd, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    return (elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024,
            os.waitstatus_to_exitcode(status))

def side_by_side(what, size, ours, theirs, theirs_name, n):
    # One untimed run of each warms the page cache and checks that both succeed.
    for cmd in (theirs, ours):
        _, _, _, code = run(cmd)
        if code != 0:
            rows_out.append((what, size, n, None, None, None, None, theirs_name, None, None,
                             "falló %s (salida %d)" % (os.path.basename(cmd[0]), code)))
            return
    t_ours, t_theirs, c_ours, c_theirs, m_ours, m_theirs = [], [], [], [], [], []
    for _ in range(n):
        t, c, m, _ = run(theirs); t_theirs.append(t); c_theirs.append(c); m_theirs.append(m)
        t, c, m, _ = run(ours); t_ours.append(t); c_ours.append(c); m_ours.append(m)
    median = statistics.median
    rows_out.append((what, size, n, median(t_ours), median(t_theirs), median(c_ours),
                     median(c_theirs), theirs_name, max(m_ours), max(m_theirs), ""))

def runs_for(f):
    return runs if f == 1 else (5 if f == 10 else 3)

for f in factors:
    doc = documents[f]
    folder = os.path.join(work, "ktemp-x%d" % f)
    os.makedirs(folder)
    huge = ["--huge"] if os.path.getsize(doc) > 100e6 else []
    side_by_side("exportar ×%d" % f, os.path.getsize(doc),
                 [transorvida, "exportar", "--carpeta", folder, doc],
                 ["xmllint", "--noout"] + huge + [doc], "xmllint --noout" + " --huge" * bool(huge),
                 runs_for(f))

# importar reads the district's tables and a SOLUC of 60,000 rows per factor.
folder = os.path.join(work, "ktemp-x1")
doc = documents[1]
# importar writes its document beside the exchange document.
out = os.path.join(os.path.dirname(doc), "ResultadoOrvida" + os.path.basename(doc))
if os.path.exists(os.path.join(folder, "ASIGT.DBF")):
    for f in [f for f in factors if f <= 10]:
        subprocess.run([simulador, "--carpeta", folder, "--semilla", "1", "--filas",
                        str(60000 * f)], check=True, stdout=subprocess.DEVNULL)
        ours = [transorvida, "importar", "--carpeta", folder, doc]
        _, _, _, code = run(ours)
        size = os.path.getsize(out) if code == 0 else 0
        side_by_side("importar ×%d (%d filas)" % (f, 60000 * f), size, ours, ["xmllint", out],
                     "xmllint SALIDA", runs_for(f))
    if os.path.exists(out):
        os.remove(out)

print()
print("| prueba | documento | pasadas | nuestro | comparado con | suyo | cociente"
      " | CPU nuestra | CPU suya | cociente CPU | pico nuestro | pico suyo |")
print("|---|---|---|---|---|---|---|---|---|---|---|---|")
for what, size, n, ours, theirs, c_ours, c_theirs, name, m_ours, m_theirs, note in rows_out:
    if note:
        print("| %s | %.1f MB | %d | %s | %s | | | | | | | |" % (what, size / 1e6, n, note, name))
        continue
    print("| %s | %.1f MB | %d | %.3f s | %s | %.3f s | %.2f× | %.3f s | %.3f s | %.2f× | %.0f MB"
          " | %.0f MB |"
          % (what, size / 1e6, n, ours, name, theirs, ours / theirs, c_ours, c_theirs,
             c_ours / c_theirs, m_ours / 1e6, m_theirs / 1e6))
def flush_latency(folder, n=21):
    """Median seconds the disk of `folder` takes to make a small new file durable, as each copy
    of the backup and each new table is made: write, fsync, then fsync the folder."""
    times = []
    for i in range(n):
        path = os.path.join(folder, "prueba-%d.tmp" % i)
        start = time.perf_counter()
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(fd, b"x" * 4096)
        os.fsync(fd)
        os.close(fd)
        dfd = os.open(folder, os.O_RDONLY)
        os.fsync(dfd)
        os.close(dfd)
        times.append(time.perf_counter() - start)
        os.remove(path)
    return statistics.median(times)

print()
# exportar makes about twenty files durable one after another (the backup's copies, then each
# new table's structure): at the district size that waiting can outweigh the processor time.
print("Disco de la carpeta de trabajo: %.2f ms por archivo nuevo hecho duradero (mediana)."
      % (flush_latency(work) * 1000))
print("Máquina: %s, %d núcleos; medianas de pasadas alternas (tiempo transcurrido y CPU,"
      " usuario + sistema); pico: el mayor de las pasadas."
      % (next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo")
               if l.startswith("model name")), "?"), os.cpu_count()))
PY
