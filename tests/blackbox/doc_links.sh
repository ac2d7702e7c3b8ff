#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every relative link in README.md and docs/*.md names a file or folder of
# this repository: inline links and pictures `[text](target)` and reference
# definitions `[name]: target`. The part after `#` is dropped (an anchor is
# not a file); web and mail addresses and links within the same page are not
# followed. Fenced code blocks and code spans are skipped, since their
# brackets are no links. A target must stay inside the repository.
#
#   bash tests/blackbox/doc_links.sh [ignored...]     # ctest passes the game and build folders
#   DOC_FILES="a.md b.md" bash tests/blackbox/doc_links.sh   # other documents, paths from the root
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root" || exit 1
read -r -a docs <<<"${DOC_FILES:-README.md $(echo docs/*.md)}"

# One target per line, "LINE<TAB>TARGET", for each link of one markdown file.
links_of() {
    awk '
        /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
        fenced { next }
        {
            line = $0
            gsub(/`[^`]*`/, "", line)
            if (match(line, /^ *\[[^]]+\]:[ \t]+[^ \t]+/)) {
                target = line
                sub(/^ *\[[^]]+\]:[ \t]+/, "", target)
                sub(/[ \t].*/, "", target)
                print NR "\t" target
                next
            }
            while (match(line, /\]\([^)]*\)/)) {
                target = substr(line, RSTART + 2, RLENGTH - 3)
                line = substr(line, RSTART + RLENGTH)
                sub(/^[ \t]*</, "", target)
                sub(/[ \t].*/, "", target)
                sub(/>$/, "", target)
                print NR "\t" target
            }
        }' "$1"
}

broken=0
checked=0
for doc in "${docs[@]}"; do
    [ -f "$doc" ] || { echo "FAIL: no document $doc"; exit 1; }
    dir="$(dirname "$doc")"
    while IFS=$'\t' read -r line target; do
        case "$target" in
        http://* | https://* | mailto:* | '#'* | '') continue ;;
        esac
        path="${target%%#*}"
        path="${path%%\?*}"
        checked=$((checked + 1))
        resolved="$(realpath -m "$dir/$path")"
        case "$resolved/" in
        "$root"/*) ;;
        *)
            echo "FAIL: $doc:$line: $target leaves the repository"
            broken=$((broken + 1))
            continue
            ;;
        esac
        if [ ! -e "$resolved" ]; then
            echo "FAIL: $doc:$line: $target names no file"
            broken=$((broken + 1))
        fi
    done < <(links_of "$doc")
done
[ "$broken" -eq 0 ] || exit 1
[ "$checked" -gt 0 ] || { echo "FAIL: no relative link found in ${docs[*]}"; exit 1; }
echo "ok ($checked relative links in ${#docs[@]} documents)"
