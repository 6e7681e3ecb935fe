# Sourced by the benchmarks: the programs of the build folder $1, which must be built.
# Sets transorvida and simulador to their absolute paths.
bench_programs() {
  transorvida=$(cd "$1" && pwd)/cli/transorvida
  simulador=$(cd "$1" && pwd)/tools/velmora_simulador
  for program in "$transorvida" "$simulador"; do
    [ -x "$program" ] || { echo "no está $program: compile antes (make build)" >&2; exit 1; }
  done
}

# The district document grown F times in the sections whose tables grow linearly (staff ×F,
# one PROFT row each; subject records ×F/4, never fewer than the district's, ASIGT rows),
# generated once into the build folder $1 (bench-data/, never committed). Prints its path.
# Staff stop at 60,000: past about 80,000 of the generator's names the five-character short
# codes of their initials run out and exportar refuses the document, so the staff left out are
# made up in subject records of the same bytes (a staff record is about 4/3 of one).
bench_document() {
  local data f doc staff subjects
  data=$(cd "$1" && pwd)/bench-data
  f=$2
  doc="$data/distrito-x$f.xml"
  mkdir -p "$data"
  if [ ! -s "$doc" ]; then
    staff=$((2000 * f))
    subjects=$((5000 * f / 4))
    [ "$subjects" -lt 5000 ] && subjects=5000
    if [ "$staff" -gt 60000 ]; then
      subjects=$((subjects + (staff - 60000) * 4 / 3))
      staff=60000
    fi
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/generate_exchange.py" --preset district \
      --seed 7 --staff "$staff" --subjects "$subjects" -o "$doc.part"
    mv "$doc.part" "$doc"
  fi
  echo "$doc"
}
