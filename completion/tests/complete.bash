# Runs bash's completion of picmask on command lines read from standard input,
# one a line, and prints the candidates of each on one line, between tabs.
#   bash -i complete.bash [COMPLETION-FILE]
# Without a file, picmask's completion is loaded the way bash-completion loads
# it on first use, from the completions directories it searches.
source /usr/share/bash-completion/bash_completion || exit 3
if [[ -n ${1-} ]]; then
    source "$1" || exit 3
else
    __load_completion picmask || { echo "bash-completion found no completion for picmask" >&2; exit 3; }
fi
registered=$(complete -p picmask) || exit 3
[[ $registered =~ -F\ ([^ ]+) ]] || { echo "not a completion function: $registered" >&2; exit 3; }
function=${BASH_REMATCH[1]}
while IFS= read -r COMP_LINE; do
    COMP_POINT=${#COMP_LINE}
    # Words as bash splits them, '=' apart, and an empty word after a space.
    COMP_WORDS=()
    rest=$COMP_LINE
    while [[ $rest =~ ^[[:space:]]*([^[:space:]=]+|=) ]]; do
        COMP_WORDS+=("${BASH_REMATCH[1]}")
        rest=${rest:${#BASH_REMATCH[0]}}
    done
    [[ $COMP_LINE == *[[:space:]] ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function" picmask "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s' "$COMP_LINE"
    ((${#COMPREPLY[@]})) && printf '\t%s' "${COMPREPLY[@]}"
    printf '\n'
done
