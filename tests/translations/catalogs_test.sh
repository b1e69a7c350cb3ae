#!/usr/bin/env bash
# Every language's catalog against the texts of the sources as they are now: po/LINGUAS lists
# exactly the catalogs of po/, each is well formed (msgfmt --check: header, plural forms, the
# same printf conversions as the English), carries its language and plural forms in its header,
# has every text of a fresh template translated and none fuzzy (msgfmt --statistics), and keeps
# one access key wherever the English text has one.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
po_dir=$source_dir/po
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}

listed=$(grep -v '^#' "$po_dir/LINGUAS" | sort)
present=$(cd "$po_dir" && ls -- *.po | sed 's/\.po$//' | sort)
[ "$listed" = "$present" ] || fail "po/LINGUAS ($listed) does not list the catalogs of po/ ($present)"

"$po_dir/make-pot" "$scratch/fresh.pot"
for language in $listed; do
    catalog=$po_dir/$language.po
    msgcat --no-wrap --output-file="$scratch/unwrapped.po" "$catalog"
    grep -q "^\"Language: $language\\\\n\"$" "$scratch/unwrapped.po" ||
        fail "$language: no Language: $language"
    grep -q '^"Plural-Forms: nplurals=[0-9]; plural=.*;\\n"$' "$scratch/unwrapped.po" ||
        fail "$language: no Plural-Forms"
    msgfmt --check --output-file=/dev/null "$catalog" 2>"$scratch/check" ||
        fail "$language: not well formed: $(cat "$scratch/check")"
    msgmerge --quiet --no-fuzzy-matching --output-file="$scratch/$language.po" "$catalog" \
        "$scratch/fresh.pot"
    statistics=$(msgfmt --statistics --output-file=/dev/null "$scratch/$language.po" 2>&1)
    [[ $statistics =~ ^[0-9]+\ translated\ messages\.$ ]] ||
        fail "$language: $statistics (against the texts of the sources)"
    # The marks of access keys: "&" before a letter, "&&" being a plain "&".
    msgcat --no-wrap --output-file=- "$scratch/$language.po" | awk -v language="$language" '
        function keys(text) { gsub(/&&/, "", text); return gsub(/&/, "", text) }
        function text(line) { sub(/^[^"]*"/, "", line); sub(/"$/, "", line); return line }
        /^msgid / { english = text($0); next }
        /^msgstr/ && english != "" && keys(english) > 0 && keys(text($0)) != 1 {
            printf "%s: \"%s\" has %d access keys, not one\n", language, english, keys(text($0))
        }' >"$scratch/keys"
    [ ! -s "$scratch/keys" ] || fail "$(cat "$scratch/keys")"
done
[ "$failures" = 0 ] || exit 1
echo "$(wc -w <<<"$listed") passed, 0 failed"
