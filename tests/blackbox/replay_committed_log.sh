#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A committed recorded game replays to the committed score and per-frame
# checksums in whatever build runs it: an uninitialised or undefined read, or
# a change of the game's logic, shows as the first differing frame. After a
# deliberate change of the game's rules, regenerate both files with
#   qbreplay --record 42 --checksums seed42.checksums seed42.log
# Damaged logs are refused with status 1 and the loader's result named;
# --verify accepts the game and rejects it cut off by --frames.
source "$(dirname "$0")/lib/qbreplay_env.sh" "$2"

out=$("$QB" --checksums "$WORK/got.txt" "$DATA/seed42.log" 2>/dev/null) || fail "the replay failed"
want=$(sed -n 's/^score: *\(-\{0,1\}[0-9]*\)$/\1/p' "$DATA/seed42.log")
case "$out" in "replayed score=$want frames=$(wc -l <"$DATA/seed42.checksums") max_tasks=51 final=$want") ;;
*) fail "got '$out', the log says score $want" ;; esac
diff=$(diff "$DATA/seed42.checksums" "$WORK/got.txt" | head -3)
[ -z "$diff" ] || fail "the replay departs from the expected checksums: $diff"

verdict=$("$QB" --verify "$DATA/seed42.log" 2>/dev/null) || fail "--verify rejected it: $verdict"
[ "$verdict" = "verified score=$want frames=2434 log_score=$want" ] || fail "--verify: $verdict"
verdict=$("$QB" --verify --frames 2000 "$DATA/seed42.log" 2>/dev/null) && fail "--verify --frames 2000 accepted it"
case "$verdict" in "rejected "*"frames=2000 "*"(the game did not end within 2,000 frames)") ;;
*) fail "--verify --frames 2000: $verdict" ;; esac

# Memory lines: the first frame of play, every N frames, and the last.
frames=$("$QB" --memory 1000 "$DATA/seed42.log" 2>/dev/null | sed -n 's/^memory frame=\([0-9]*\) tasks=[0-9]* rss_kib=[1-9][0-9]* cpu_s=[0-9.]*$/\1/p' | tr '\n' ' ')
[ "$frames" = "1 1000 2000 2434 " ] || fail "memory lines at frames: $frames"

# The same game twice in one process tree gives the same file.
"$QB" --checksums "$WORK/again.txt" "$DATA/seed42.log" >/dev/null 2>&1 || fail "second replay"
cmp -s "$WORK/got.txt" "$WORK/again.txt" || fail "two replays differ"

# climb.log holds the jump button in turns for 40 rises: the player climbs
# past the top of the position range, with enemies and their bullets around
# it, and the game goes on (a sanitizer build stops at any overflow).
climbed=$("$QB" "$DATA/climb.log" 2>/dev/null) || fail "the climbing game did not replay"
case "$climbed" in "replayed score="*) ;; *) fail "the climbing game: $climbed" ;; esac

# Refusals: missing, wrong version, events running out, bad options.
head -c 70 "$DATA/seed42.log" >"$WORK/cut.log"
sed 's/60513/60512/g' "$DATA/seed42.log" >"$WORK/old.log"
printf '' >"$WORK/empty.log"
check_refused() {
    local expect="$1"
    shift
    local err status
    err=$("$QB" "$@" 2>&1 >/dev/null)
    status=$?
    [ "$status" -eq 1 ] || fail "status $status for $*"
    echo "$err" | grep -q -- "$expect" || fail "no '$expect' in: $err"
}
check_refused "no such log file" "$WORK/missing.log"
check_refused "loader returned -2" "$WORK/cut.log"
check_refused "loader returned -3" "$WORK/old.log"
check_refused "loader returned -3" "$WORK/empty.log"
check_refused "no such log file" "$WORK"
check_refused "--frames needs" --frames 0 "$DATA/seed42.log"
check_refused "unknown option" --fast "$DATA/seed42.log"
check_refused "--pilot plays a recording" --pilot "$DATA/seed42.log"
check_refused "--memory needs" --memory x "$DATA/seed42.log"
check_refused "no log named"
# --help: the usage on standard output and status 0; a wrong option gives
# the usage on standard error only.
help=$("$QB" --help 2>"$WORK/help.err") || fail "--help: status $?"
case "$help" in "usage: qbreplay "*"--verify"*) ;; *) fail "--help printed: $help" ;; esac
[ ! -s "$WORK/help.err" ] || fail "--help wrote to standard error: $(cat "$WORK/help.err")"
wrong=$("$QB" --fast "$DATA/seed42.log" 2>"$WORK/wrong.err")
[ $? -eq 1 ] && [ -z "$wrong" ] && grep -q "^usage: qbreplay" "$WORK/wrong.err" ||
    fail "a wrong option: '$wrong', then: $(cat "$WORK/wrong.err")"
echo "PASS"
