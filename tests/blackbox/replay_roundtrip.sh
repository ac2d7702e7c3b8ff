#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Games recorded by qbreplay with generated presses replay exactly: for each
# seed the recording run and the replay of its log print the same score and
# frame count and write identical per-frame checksum files; the score is the
# log's own score line (seed 121's arrows go on scoring after game over:
# final= says more) and the hall's verification accepts the log; the same for a
# stretch of a game played by the pilot; the replay runner leaves nothing
# behind in the folder it runs from.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"
cd "$WORK" || fail "no scratch folder"
for seed in 1 7 121 2024 4000000000; do
    rec=$("$QB" --record "$seed" --checksums "rec$seed.txt" "game$seed.log" 2>/dev/null) ||
        fail "recording seed $seed failed"
    rep=$("$QB" --checksums "rep$seed.txt" "game$seed.log" 2>/dev/null) ||
        fail "replaying seed $seed failed"
    [ "${rec#recorded }" = "${rep#replayed }" ] || fail "seed $seed: '$rec' then '$rep'"
    [ -s "rec$seed.txt" ] || fail "seed $seed: empty checksum file"
    first=$(cmp "rec$seed.txt" "rep$seed.txt" 2>&1) || fail "seed $seed desyncs: $first"
    logged=$(sed -n 's/^score: *\(-\{0,1\}[0-9]*\)$/\1/p' "game$seed.log")
    case "$rep" in "replayed score=$logged "*) ;; *) fail "seed $seed: the log says $logged: $rep" ;; esac
    verdict=$("$QB" --verify "game$seed.log" 2>/dev/null) || fail "seed $seed rejected: $verdict"
    case "$verdict" in "verified score=$logged "*) ;; *) fail "seed $seed: $verdict" ;; esac
done
late=$("$QB" game121.log 2>/dev/null)
case "$late" in "replayed score=300 "*" final=400") ;; *) fail "seed 121: $late" ;; esac
# A recording cut short by --frames replays the same frames.
"$QB" --record 5 --frames 300 --checksums cut_rec.txt cut.log >/dev/null 2>&1 || fail "short recording"
"$QB" --frames 300 --checksums cut_rep.txt cut.log >/dev/null 2>&1 || fail "short replay"
[ "$(wc -l <cut_rec.txt)" -eq 300 ] || fail "the short recording has $(wc -l <cut_rec.txt) frames"
cmp -s cut_rec.txt cut_rep.txt || fail "the short recording desyncs"
# The pilot's game is an ordinary recording too, and it survives its first
# 5000 frames (random presses rarely get past 3000).
rec=$("$QB" --record 3 --pilot --frames 5000 --checksums pilot_rec.txt pilot.log 2>/dev/null) ||
    fail "pilot recording failed"
case "$rec" in *"frames=5000 "*) ;; *) fail "the pilot's game: $rec" ;; esac
rep=$("$QB" --frames 5000 --checksums pilot_rep.txt pilot.log 2>/dev/null) || fail "pilot replay failed"
[ "${rec#recorded }" = "${rep#replayed }" ] || fail "pilot: '$rec' then '$rep'"
cmp -s pilot_rec.txt pilot_rep.txt || fail "the pilot's game desyncs"
left=$(ls | grep -v -e '^game' -e '^rec' -e '^rep' -e '^cut' -e '^pilot')
[ -z "$left" ] || fail "qbreplay left files behind: $left"
echo "PASS"
