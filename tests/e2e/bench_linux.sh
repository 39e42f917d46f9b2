# The benchmark of the Linux program without a display: one frame gives one time for mean, p95
# and max and no GPU measurement; a longer run with the demo's random viewer prints all twelve
# kinds of lines, manual flight and the GPU sections included.
source "$(dirname "$0")/common.sh"
[ -x "$LINUX_BIN" ] || fail "no Linux build at $LINUX_BIN"

export XDG_CONFIG_HOME="$E2E_WORK/config" XDG_CACHE_HOME="$E2E_WORK/cache" HOME="$E2E_WORK/home"
export MESA_GL_VERSION_OVERRIDE=4.6
unset DISPLAY
rm -rf "$XDG_CONFIG_HOME" "$HOME"
mkdir -p "$HOME"

bench() {  # bench OUTPUT ARGS...
    local file=$1 rc=0
    shift
    run_limited 900 "$LINUX_BIN" "$@" >"$file" 2>"$file.err" || rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc for $*: $(cat "$file" "$file.err")"
}

bench "$E2E_WORK/one.txt" --bench 1 --res 320x180 --quality 0 --seed 7
grep -q '^GPU -1.00 ms/Bild, Stufe am Ende: Minimal, Geländestücke bis [0-9]*$' "$E2E_WORK/one.txt" || fail "GPU line: $(cat "$E2E_WORK/one.txt")"
line=$(grep '^Bench 320x180, 1 Bilder: Mittel ' "$E2E_WORK/one.txt") || fail "no Bench line: $(cat "$E2E_WORK/one.txt")"
[[ "$line" =~ Mittel\ ([0-9.]+)\ ms\ \(([0-9]+)\ fps\),\ p95\ ([0-9.]+)\ ms,\ max\ ([0-9.]+)\ ms$ ]] || fail "Bench line: $line"
[ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[3]}" ] && [ "${BASH_REMATCH[3]}" = "${BASH_REMATCH[4]}" ] || fail "mean, p95 and max differ: $line"
[ "$(wc -l <"$E2E_WORK/one.txt")" = 10 ] || fail "a one-frame report has 10 lines: $(cat "$E2E_WORK/one.txt")"
pass "--bench 1: GPU -1.00 ms/Bild, mean = p95 = max"

# 12 s of flight with the random viewer, who takes the controls after 8 s: manual flight and
# hand-backs appear, and by then the GPU has measured its sections.
bench "$E2E_WORK/long.txt" --bench 720 --res 64x36 --quality 0 --seed 7 --mousefuzz
report="$E2E_WORK/long.txt"
expected=(
    '^Knappster Abstand zum Gelände: [0-9.]+ m, größte senkrechte Beschleunigung: [0-9.]+ m/s², Ursprung verschoben: [0-9]+x$'
    '^Querlage: Rollrate im Mittel [0-9.]+ °/s, Kurvenwechsel [0-9.]+ je Minute, Kurven über 60°: [0-9.]+ je Minute$'
    '^Schlucht: unten [0-9]+ s, darüber [0-9]+ s$'
    '^Handflug: [0-9]+ s, Übergaben an den Autopiloten: [0-9]+ \(Blickschwenk danach höchstens [0-9]+ °/s\), selbst hochgezogen: [0-9]+x, knappster Abstand über den Kronen: [0-9.]+ m$'
    '^Strecke: Fluss [0-9]+ s, Waldweg [0-9]+ s, Abkürzung [0-9]+ s, querfeldein [0-9]+ s, Seitental [0-9]+ s, Bergflug [0-9]+ s$'
    '^Ausflüge: Seitental [0-9]+, Ruine [0-9]+, Bergflug [0-9]+ \(davon übers Tal [0-9]+, über einen Bergsee [0-9]+\), Hangflug [0-9]+$'
    '^Nah im Bild: Wasserfall [0-9.]+ % \(am Talschluss [0-9.]+ %\), Ruine [0-9.]+ % der Zeit$'
    '^Vögel im Bild: [0-9]+ % der Zeit, im Mittel [0-9.]+$'
    '^Höhe: tief [0-9]+ s, mittel [0-9]+ s, hoch [0-9]+ s$'
    '^GPU [0-9]+\.[0-9]{2} ms/Bild, Stufe am Ende: Minimal, Geländestücke bis [0-9]+$'
    '^GPU je Abschnitt \(ms\):( [A-Za-z+ ]+=[0-9]+\.[0-9]{2}){9}$'
    '^Bench 64x36, 720 Bilder: Mittel [0-9.]+ ms \([0-9]+ fps\), p95 [0-9.]+ ms, max [0-9.]+ ms$'
)
[ "$(wc -l <"$report")" = 12 ] || fail "the report has $(wc -l <"$report") lines: $(cat "$report")"
for i in "${!expected[@]}"; do
    sed -n "$((i + 1))p" "$report" | grep -Eq "${expected[$i]}" || fail "line $((i + 1)): $(sed -n "$((i + 1))p" "$report")"
done
pass "--bench 720 --mousefuzz: all twelve kinds of lines in order"
