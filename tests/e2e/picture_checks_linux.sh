#!/usr/bin/env bash
# The frame tool's picture checks on places where faults were seen: the fall view of seed 11,
# where one terrain fragment was not a number and the composite showed a black block in a ring of
# bloom, has no value that is not finite or negative in any pass; the river at the speckle view
# keeps still from frame to frame (no dark dashes jumping over bright water near the banks); and
# its waves still show up close.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tool="$(dirname "$LINUX_BIN")/tools/mirewing-frame"
[ -x "$tool" ] || fail "missing $tool (cmake --build --preset linux)"
export MESA_GL_VERSION_OVERRIDE=4.6 XDG_CACHE_HOME="$E2E_WORK/cache" XDG_CONFIG_HOME="$E2E_WORK/config"
mkdir -p "$E2E_WORK"

rc=0
run_limited 300 "$tool" --seed 11 --hour 12 --fly 200 --view fall --quality 2 --size 960x540 --finite \
    --out "$E2E_WORK/fall.ppm" >"$E2E_WORK/fall.txt" 2>&1 || rc=$?
grep -Eq '^  terrain +768x432 +1 +331776 ' "$E2E_WORK/fall.txt" || fail "no terrain line in the table: $(cat "$E2E_WORK/fall.txt")"
grep -q '^  bloom up ' "$E2E_WORK/fall.txt" || fail "no bloom line in the table: $(cat "$E2E_WORK/fall.txt")"
[ "$rc" = 0 ] && grep -q 'bad pixels summed over the passes: 0$' "$E2E_WORK/fall.txt" \
    || fail "bad values in the fall view of seed 11 (exit $rc): $(cat "$E2E_WORK/fall.txt")"
pass "fall view of seed 11: no value that is not finite or negative in any pass"

# share (in per cent) of the water pixel changes that jump, and the wave detail, of a run
steadiness() { sed -n 's/.* \([0-9.]*\) % of their frame-to-frame changes.*wave detail \([0-9.]*\)$/\1 \2/p'; }

river=(--seed 5 --hour 12 --river 600 --yaw 20 --quality 2 --size 640x360)
run_limited 300 "$tool" "${river[@]}" --alt 10 --pitch -6 --stability 6 >"$E2E_WORK/speckle.txt" 2>&1 \
    || fail "speckle view: exit $?: $(cat "$E2E_WORK/speckle.txt")"
read -r share detail < <(steadiness <"$E2E_WORK/speckle.txt")
[ -n "$share" ] || fail "no steadiness line: $(cat "$E2E_WORK/speckle.txt")"
# Before the mend 0.035 % of the changes (20 pixels a frame) jumped by more than 24 of 255.
(( $(echo "$share <= 0.015" | bc) )) || fail "speckle view: $share % of the water's changes jump (at most 0.015 %)"
pass "speckle view: $share % of the water's frame-to-frame changes jump"

run_limited 300 "$tool" "${river[@]}" --alt 4 --pitch -25 --stability 2 >"$E2E_WORK/close.txt" 2>&1 \
    || fail "close view: exit $?: $(cat "$E2E_WORK/close.txt")"
read -r share detail < <(steadiness <"$E2E_WORK/close.txt")
# Without waves this view has a detail of 1.8, with them 3.25 before the mend.
(( $(echo "$detail >= 2.6" | bc) )) || fail "close view: wave detail $detail (flat water is 1.8)"
pass "close view: the waves show (wave detail $detail)"
