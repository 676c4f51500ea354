#!/usr/bin/env bash
# The extension's tests against a real PostgreSQL 15 that this script starts
# and stops itself:
#   1. installs the server packages when missing (setup.sh postgres),
#   2. builds the extension with the project's CMake, the build that is
#      packaged, and starts a private cluster of a private copy of the
#      server that loads it (cluster.sh), with no root,
#   3. runs pg_regress on test/sql,
#   4. answers the shared table of cases (cases/values.tsv) in SQL,
#   5. checks that a backend's memory stays flat over millions of rows.
#   postgres/test/run.sh [BUILD_DIR]    (pg_regress output goes to BUILD_DIR/regress)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
top=$(dirname "$here")
build=$(mkdir -p "${1:-$top/build-postgres}" && cd "${1:-$top/build-postgres}" && pwd)

"$top/setup.sh" postgres

. "$here/cluster.sh"
cluster_start "$build"
echo "run.sh: PostgreSQL 15 running in $CLUSTER_DIR"
psql=(psql -X -q -v ON_ERROR_STOP=1)

# pg_regress, as an installcheck runs it. The COPY test reads its file
# through the server, which runs as another user: the file goes to the
# scratch folder.
install -m 644 "$here"/test/data/* "$CLUSTER_DIR/"
export PICMASK_DATA_DIR=$CLUSTER_DIR
rm -rf "$build/regress"
mkdir -p "$build/regress"
if ! (cd "$here" && "$PG_SYSTEM/lib/pgxs/src/test/regress/pg_regress" --bindir="$PG_SYSTEM/bin" \
        --inputdir=test --load-extension=picmask --outputdir="$build/regress" picmask); then
    cat "$build/regress/regression.diffs" >&2 || true
    exit 1
fi

# The shared table, in a database that takes any byte but NUL.
"${psql[@]}" -c "CREATE DATABASE picmask_cases TEMPLATE template0 ENCODING 'SQL_ASCII' LOCALE 'C'"
python3 "$here/test/cases.py" | "${psql[@]}" -d picmask_cases -f "$here/test/cases.sql"
# There text is bytes, but strict formatting still puts no literal between
# two bytes of one UTF-8 character: it refuses the character instead.
answer=$("${psql[@]}" -d picmask_cases -At -c "SELECT status, \"column\" FROM picmask_format_detail(E'\\xc3\\xbc', '!-!', strict => true)")
if [ "$answer" != 'refused|1' ]; then
    echo "run.sh: in SQL_ASCII, picmask_format_detail gave $answer, not refused|1" >&2
    exit 1
fi

# The expressions picmask regex exports for PostgreSQL, run by its own ~ in a
# UTF8 database (the command comes from the same build).
"${psql[@]}" -c "CREATE DATABASE picmask_regex TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'"
python3 "$here/test/regex_cases.py" "$build/tools/picmask" | "${psql[@]}" -d picmask_regex -f "$here/test/regex.sql"

# Memory: a query over 300 000 rows, then the same over 3 000 000, must
# leave the backend at about the same size.
"${psql[@]}" -f "$here/test/memory.sql"
echo "run.sh: every PostgreSQL test passed"
