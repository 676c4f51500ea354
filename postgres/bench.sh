#!/usr/bin/env bash
# The extension against PostgreSQL's own regular expressions, in one run of
# a private server (cluster.sh): count(*) over ROWS rows (default 1 000 000,
# about half of them valid phone numbers) with picmask_check, with the
# equivalent '~' expression, and with no condition at all (the scan alone).
# Each query runs ROUNDS times (default 5), in turn, and the best time
# counts. Both conditions must give the same verdict on every row, or the
# run stops. One backend, no parallel workers, no JIT.
#   postgres/bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=$(mkdir -p "${1:-$top/build-postgres}" && cd "${1:-$top/build-postgres}" && pwd)
rows=${ROWS:-1000000}
rounds=${ROUNDS:-5}

if ! "$top/setup.sh" postgres; then
    echo "postgres/bench.sh: PostgreSQL 15 cannot be had: the PostgreSQL comparison is skipped"
    exit 0
fi
. "$here/cluster.sh"
cluster_start "$build"
psql -X -q -v ON_ERROR_STOP=1 -v rows="$rows" -v rounds="$rounds" -f "$here/bench.sql"
