# Sourced by the benchmarks: the programs of the build folder $1, which must be built.
# Sets transorvida and simulador to their absolute paths.
bench_programs() {
  transorvida=$(cd "$1" && pwd)/cli/transorvida
  simulador=$(cd "$1" && pwd)/tools/velmora_simulador
  for program in "$transorvida" "$simulador"; do
    [ -x "$program" ] || { echo "no está $program: compile antes (make build)" >&2; exit 1; }
  done
}
