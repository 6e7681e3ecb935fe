#!/usr/bin/env bash
# TransOrvidaAldrena.exe under Wine and Xvfb, end to end: by hand and inside the Win32 host
# window (ventana_anfitriona.exe), driven by keys only (xdotool), as the timetabling program
# and its user would. Each scenario works on a copy of the program's folder (where Velmora.ini
# goes) and a fresh C:\KTEMP: the build's Wine prefix's C:\KTEMP is a link into the temporary
# folder for the length of the test.
#
#   win32_window_test.sh WINE_RUN TRANSORVIDA_ALDRENA_EXE VENTANA_ANFITRIONA_EXE TRANSORVIDA_EXE \
#                        VELMORA_SIMULADOR_EXE SOURCE_DIR
#
# Pixels are checked on the window started by hand only: under Wine 8 a child window whose parent
# belongs to another process gets no X drawable for its painting (its device context is bound to
# drawable 0), so nothing the embedded window draws reaches the screen, whatever either side does.
#
# Exits 77 (skipped) when Xvfb or xdotool is missing; every wait is bounded.
set -uo pipefail

wine_run=$1
program_built=$2
host_built=$3
transorvida_built=$4
simulador_built=$5
source_dir=$6

readonly kSkip=77
readonly kFormTitle='Exportar e importar datos entre Velmora y Aldrena'
readonly kDialogTitle='Archivo XML'
readonly kBoxTitle='TransOrvidaAldrena'
readonly kWait=30  # seconds any one window or process may take
. "$source_dir/tests/support/x_session.sh"

for tool in Xvfb xdotool xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: falta $tool (scripts/install-windows-deps lo instala)"
    exit $kSkip
  fi
done

prefix=$(sed -n "s/^WINEPREFIX='\(.*\)'$/\1/p" "$wine_run")
[ -n "$prefix" ] || { echo "no se encuentra el prefijo de Wine en $wine_run" >&2; exit 1; }
ktemp_link="$prefix/drive_c/KTEMP"
help_link="$prefix/drive_c/VLMRM8"

work=$(mktemp -d "${TMPDIR:-/tmp}/win32-window.XXXXXX")
started=()
cleanup() {
  for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null; done
  [ -L "$ktemp_link" ] && rm -f "$ktemp_link"
  [ -L "$help_link" ] && rm -f "$help_link"
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

for link in "$ktemp_link" "$help_link"; do
  if [ -e "$link" ] && [ ! -L "$link" ]; then
    echo "$link existe y no es un enlace de esta prueba: no se toca" >&2
    exit 1
  fi
done
[ -d "$prefix/drive_c" ] || "$wine_run" wineboot -i >/dev/null 2>&1

if ! start_xvfb "$work"; then
  echo "SKIP: Xvfb no arrancó"
  exit $kSkip
fi

# The program's folder, as installed beside the host: Velmora.ini is written there.
folder="$work/programa"
mkdir -p "$folder"
cp "$program_built" "$folder/TransOrvidaAldrena.exe"
cp "$host_built" "$folder/ventana_anfitriona.exe"
program_win=$(WINEDEBUG=-all "$wine_run" winepath -w "$folder/TransOrvidaAldrena.exe" 2>/dev/null | tr -d '\r')
ini="$folder/Velmora.ini"
xdotool mousemove 1020 765

scenario=""
fail() {
  echo "FALLO ($scenario): $*" >&2
  for log in "$work"/*.log "$work"/*.out; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -20 "$log" >&2; }
  done
  exit 1
}
begin() {
  scenario=$1
  echo "== $scenario"
  rm -f "$ini" "$work"/*.log "$work"/*.out "$work/ayuda.txt"
}

# A fresh C:\KTEMP holding sauce\ with a copy of the sample school.
new_ktemp() {
  local ktemp="$work/$1"
  mkdir -p "$ktemp/sauce"
  cp "$source_dir/samples/instituto_ejemplo.xml" "$ktemp/sauce/"
  rm -f "$ktemp_link"
  ln -s "$ktemp" "$ktemp_link"
  echo "$ktemp"
}

# Starts the host window; its standard input is the fifo host_orders (written through fd 8).
# Sets host_pid and host_id.
start_host() {
  rm -f "$work/host_orders"
  mkfifo "$work/host_orders"
  "$wine_run" "$folder/ventana_anfitriona.exe" "$@" <"$work/host_orders" >"$work/host.out" \
    2>"$work/host.log" &
  host_pid=$!
  started+=("$host_pid")
  exec 8>"$work/host_orders"
  for _ in $(seq $((kWait * 10))); do
    host_id=$(head -1 "$work/host.out" | tr -d '\r')
    [ -n "$host_id" ] && return 0
    sleep 0.1
  done
  fail "la ventana anfitriona no escribió su identificador"
}
order() { echo "$1" >&8; }
end_host() {
  exec 8>&-
  wait_ended "$host_pid" "la ventana anfitriona"
}

start_program() {
  "$wine_run" "$folder/TransOrvidaAldrena.exe" "$@" >"$work/programa.log" 2>&1 &
  app_pid=$!
  started+=("$app_pid")
}







# The texts of the box titled TransOrvidaAldrena, as the host program reads them: the message
# and its button must be in them.
expect_box() {
  find_window "$kBoxTitle"
  local texts=""
  for _ in $(seq $((kWait * 10))); do
    order "textos $kBoxTitle"
    sleep 0.2
    texts=$(grep '^textos: ' "$work/host.out" | tail -1 | tr -d '\r')
    case "$texts" in *"$1"*) break ;; esac
  done
  case "$texts" in
    *"$1"*Aceptar* | *Aceptar*"$1"*) ;;
    *) fail "la caja dice \"$texts\"; se esperaba \"$1\" con el botón Aceptar" ;;
  esac
}
expect_host_read() {
  grep -q "^Transformado=$1"$'\r'"\?$" "$work/host.out" ||
    fail "la anfitriona leyó: $(tail -1 "$work/host.out")"
}

# The host's report of its child: "hija <ventana> <x>,<y> <w>x<h> estilo=<hex> proceso=lanzado".
expect_child() {
  for _ in $(seq $((kWait * 10))); do
    grep -q "^hija [0-9A-F]* $1 estilo=[0-9A-F]* proceso=lanzado" "$work/host.out" && {
      local style
      style=$(grep "^hija [0-9A-F]* $1 " "$work/host.out" | tail -1 | sed 's/.*estilo=\([0-9A-F]*\).*/\1/')
      # WS_CHILD, and neither WS_POPUP, WS_CAPTION nor WS_BORDER.
      (((0x$style & 0x40000000) != 0 && (0x$style & 0x80C00000) == 0)) ||
        fail "el estilo de la hija es $style"
      return 0
    }
    sleep 0.1
  done
  fail "la anfitriona no tiene la ventana como hija en $1: $(grep '^hija' "$work/host.out")"
}

# The by-hand window's pixels: a screenshot by the host program, sampled in Python.
pixel_check() {
  local form=$1 x y
  x=$(xwininfo -id "$form" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$form" | awk '/Absolute upper-left Y/ {print $NF}')
  order "captura-pantalla $(WINEDEBUG=-all "$wine_run" winepath -w "$work/pantalla.bmp" 2>/dev/null | tr -d '\r')"
  for _ in $(seq $((kWait * 10))); do
    grep -q '^captura' "$work/host.out" && break
    sleep 0.1
  done
  grep -q '^captura hecha' "$work/host.out" || fail "la anfitriona no hizo la captura"
  python3 - "$work/pantalla.bmp" "$x" "$y" <<'PY' || fail "los colores de la ventana no son los esperados"
import struct, sys
data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
row = (width * 3 + 3) & ~3
left, top = int(sys.argv[2]), int(sys.argv[3])
def pixel(x, y):
    o = offset + (height - 1 - (top + y)) * row + (left + x) * 3
    b, g, r = data[o:o + 3]
    return (r, g, b)
def near(got, want, slack=3):
    return all(abs(a - b) <= slack for a, b in zip(got, want))
# (x, y) in the client area, the colour the panel's gradient has there.
samples = [
    ((4, 1), (249, 211, 125), "Draw3D2 arriba"),
    ((4, 84), (255, 255, 255), "Draw3D2 en medio"),
    ((4, 167), (255, 238, 221), "Draw3D2 abajo"),
    ((620, 1), (249, 211, 125), "Draw3D3 arriba"),
    ((620, 167), (255, 238, 221), "Draw3D3 abajo"),
    ((600, 169), (194, 205, 254), "Draw3D1 arriba"),
    ((600, 216), (207, 242, 254), "Draw3D1 en medio"),
    ((600, 264), (204, 216, 230), "Draw3D1 abajo"),
]
bad = [f"{name} en {xy}: {pixel(*xy)} en vez de {want}"
       for xy, want, name in samples if not near(pixel(*xy), want, 6)]
# Label1 in red: some pure red pixels inside its rectangle (8, 72, 165 x 13 on Draw3D1).
red = sum(1 for x in range(8, 173) for y in range(168 + 72, 168 + 85) if pixel(x, y) == (255, 0, 0))
if red < 50:
    bad.append(f"Label1 sin texto rojo ({red} píxeles)")
for line in bad:
    print(line)
sys.exit(1 if bad else 0)
PY
}

# --- By hand: the window on the screen at 632 x 266, its colours; F1 and Button1 reach the help
# seam; an error in an action leaves the window; Alt+S closes it and nothing is written.
begin "a mano: colores, ayuda, error"
ktemp=$(new_ktemp k_mano)
printf 'esto no es XML' >"$ktemp/sauce/roto.xml"
start_host
help_log_win=$(WINEDEBUG=-all "$wine_run" winepath -w "$work/ayuda.txt" 2>/dev/null | tr -d '\r')
TRANSORVIDA_REGISTRO_AYUDA="$help_log_win" start_program
find_window "$kFormTitle"
form=$window
geometry=$(xwininfo -id "$form" | awk '/^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print w "x" h}')
[ "$geometry" = "632x266" ] || fail "el área de cliente mide $geometry"
pixel_check "$form"
focus "$form"
xdotool key F1
xdotool key Tab space  # BClose -> Button1
for _ in $(seq $((kWait * 10))); do
  [ "$(wc -l <"$work/ayuda.txt" 2>/dev/null)" = 2 ] && break
  sleep 0.1
done
printf '15 3 \\VLMRM8\\ALDRENA.chm\n1 0 \\VLMRM8\\ALDRENA.chm\n' | cmp -s - "$work/ayuda.txt" ||
  fail "la ayuda recibió: $(cat "$work/ayuda.txt" 2>/dev/null)"
xdotool key Tab Return  # Button1 -> BExportar
answer_file_dialog 'C:\KTEMP\sauce\roto.xml'
accept_message_box  # the error
find_window "$kFormTitle"
kill -0 "$app_pid" 2>/dev/null || fail "el error cerró la ventana"
focus "$form"
xdotool key alt+s
wait_ended "$app_pid" "TransOrvidaAldrena.exe"
[ ! -e "$ini" ] || fail "a mano se escribió Velmora.ini"
order destruir
end_host

# --- By hand, several actions in a row: exportar, importar on what the timetabling program
# solved meanwhile, exportar again, each ending in "Proceso finalizado" with the window staying;
# the dialog reopens on the last file, which Return accepts. Alt+S closes, nothing is written.
begin "a mano: varias acciones seguidas"
ktemp=$(new_ktemp k_seguidas)
start_host
start_program
find_window "$kFormTitle"
form=$window
focus "$form"
xdotool key Tab Tab Return  # BClose -> Button1 -> BExportar
answer_file_dialog 'C:\KTEMP\sauce\instituto_ejemplo.xml'
expect_box "Proceso finalizado"
accept_message_box
[ -f "$ktemp/ASIGNOMT.DBF" ] || fail "exportar no dejó las tablas"
"$wine_run" "$simulador_built" --carpeta "$ktemp" --semilla 1 >/dev/null 2>&1 ||
  fail "velmora_simulador.exe falló"
focus "$form"
xdotool key Tab Return  # BExportar -> BImportar
find_window "$kDialogTitle"
focus "$window"
xdotool key Return
expect_box "Proceso finalizado"
accept_message_box
[ -f "$ktemp/sauce/ResultadoOrvidainstituto_ejemplo.xml" ] || fail "importar no escribió el documento"
touch "$work/antes_del_segundo"
focus "$form"
xdotool key shift+Tab Return  # BImportar -> BExportar
find_window "$kDialogTitle"
focus "$window"
xdotool key Return
expect_box "Proceso finalizado"
accept_message_box
[ "$ktemp/ASIGNOMT.DBF" -nt "$work/antes_del_segundo" ] || fail "el segundo exportar no rehízo las tablas"
kill -0 "$app_pid" 2>/dev/null || fail "la ventana se cerró tras una acción"
focus "$form"
xdotool key alt+s
wait_ended "$app_pid" "TransOrvidaAldrena.exe"
[ ! -e "$ini" ] || fail "a mano se escribió Velmora.ini"
order destruir
end_host

# --- By hand, with a help file on drive C (tests/data/ayuda, whose topic 3 exists): Button1 and
# F1 open Wine's own HTML Help viewer, not the recording seam. F1 reaches a viewer only with the
# right file and context 3: any other context number is an error box instead.
begin "a mano: el visor de ayuda de Wine"
new_ktemp k_ayuda >/dev/null
mkdir -p "$work/vlmrm8"
cp "$source_dir/tests/data/ayuda/ALDRENA.chm" "$work/vlmrm8/"
rm -f "$help_link"
ln -s "$work/vlmrm8" "$help_link"
# The help file is on the current drive: the program starts on drive C.
(cd "$prefix/drive_c" && exec "$wine_run" "$folder/TransOrvidaAldrena.exe" >"$work/programa.log" 2>&1) &
app_pid=$!
started+=("$app_pid")
find_window "$kFormTitle"
form=$window
for keys in "Tab space" "F1"; do  # BClose -> Button1, the contents; F1, the topic
  focus "$form"
  # shellcheck disable=SC2086
  xdotool key $keys
  find_window "Ayuda de prueba"
  viewer=$window
  focus "$viewer"
  xdotool key alt+F4
  closed=false
  for _ in $(seq $((kWait * 10))); do
    xdotool search --onlyvisible --name '^Ayuda de prueba$' >/dev/null 2>&1 || { closed=true; break; }
    sleep 0.1
  done
  $closed || fail "el visor de ayuda no se cerró con Alt+F4"
done
focus "$form"
xdotool key alt+s
wait_ended "$app_pid" "TransOrvidaAldrena.exe"
rm -f "$help_link"

# --- exportar started by the host: the window inside it, keys only, 1, tables as transorvida's.
begin "exportar lanzado por la anfitriona"
ktemp=$(new_ktemp k_exportar)
start_host --lanzar "$program_win" exportar
expect_child "84,107 632x266"
answer_file_dialog 'C:\KTEMP\sauce\instituto_ejemplo.xml'
expect_box "Proceso finalizado"
accept_message_box
end_host
expect_host_read 1
expect_ini 1
mkdir -p "$work/k_cli"
"$wine_run" "$transorvida_built" exportar --carpeta "$work/k_cli" "$ktemp/sauce/instituto_ejemplo.xml" \
  >/dev/null 2>&1 || fail "transorvida.exe exportar falló"
/usr/bin/python3 - "$ktemp" "$work/k_cli" <<'PY' || fail "las tablas difieren"
import os, sys
from dbfread import DBF
window, batch = sys.argv[1], sys.argv[2]
for name in ["ASIGNOMT", "PROFT", "AULAT", "CURSOST", "GRUPOST", "ASIGT", "DIASHORAST"]:
    path = os.path.join(window, name + ".DBF")
    if not os.path.exists(path):
        sys.exit("falta %s" % path)
    got = [list(r.items()) for r in DBF(path, encoding="cp1252")]
    want = [list(r.items()) for r in DBF(os.path.join(batch, name + ".DBF"), encoding="cp1252")]
    if got != want or not got:
        sys.exit("%s no coincide con la de transorvida exportar" % name)
PY

# --- importar started by the host on tables the timetabling program solved: 1, and the timetable
# document beside the exchange document, matching SOLUC.
begin "importar lanzado por la anfitriona"
ktemp=$(new_ktemp k_importar)
"$wine_run" "$transorvida_built" exportar --carpeta "$ktemp" "$ktemp/sauce/instituto_ejemplo.xml" \
  >/dev/null 2>&1 || fail "transorvida.exe exportar falló"
"$wine_run" "$simulador_built" --carpeta "$ktemp" --semilla 1 >/dev/null 2>&1 ||
  fail "velmora_simulador.exe falló"
start_host --lanzar "$program_win" importar
expect_child "84,107 632x266"
answer_file_dialog 'C:\KTEMP\sauce\instituto_ejemplo.xml'
expect_box "Proceso finalizado"
accept_message_box
end_host
expect_host_read 1
expect_ini 1
result="$ktemp/sauce/ResultadoOrvidainstituto_ejemplo.xml"
[ -f "$result" ] || fail "no se escribió $result"
xmllint --noout "$result" || fail "$result no es XML bien formado"
/usr/bin/python3 "$source_dir/tests/timetable/check_timetable.py" "$ktemp" \
  "$ktemp/sauce/instituto_ejemplo.xml" "$result" >/dev/null || fail "el documento no cuadra con SOLUC"

# --- The host's window resized while the dialog waits: the window stays centred in the new
# client area, or at its edge where the host is smaller; then cancelled, -1.
begin "anfitriona redimensionada"
new_ktemp k_tamano >/dev/null
start_host --lanzar "$program_win" exportar
expect_child "84,107 632x266"
find_window "$kDialogTitle"
order "tamano 1000x600"
expect_child "184,167 632x266"
order "tamano 500x300"
expect_child "0,17 632x266"
cancel_file_dialog
accept_message_box
end_host
expect_host_read -1

# --- The dialog cancelled: "No existe archivo", -1.
begin "importar lanzado, diálogo cancelado"
new_ktemp k_cancelado >/dev/null
start_host --lanzar "$program_win" IMPORTAR
expect_child "84,107 632x266"
cancel_file_dialog
expect_box "No existe archivo"
accept_message_box
end_host
expect_host_read -1
expect_ini -1

# --- The host's window destroyed while the dialog waits: the program ends and leaves 0.
begin "anfitriona destruida con el diálogo abierto"
new_ktemp k_destruida >/dev/null
start_host --lanzar "$program_win" exportar
expect_child "84,107 632x266"
find_window "$kDialogTitle"
order destruir
end_host
expect_host_read 0
expect_ini 0

# --- A handle that names no window: the ordinary dialog, embedded mode still on (-1 written).
begin "identificador sin ventana"
new_ktemp k_sin_ventana >/dev/null
start_program exportar 1FFFFFF0
cancel_file_dialog
accept_message_box
wait_ended "$app_pid" "TransOrvidaAldrena.exe"
expect_ini -1

echo "todas las pruebas de la ventana de Windows pasaron"
