#!/usr/bin/env bash
# The database tests run their PostgreSQL rows only when the test script started a cluster
# (TINTORA_TEST_PG). Without one this check says so loudly: ctest lists it as not run, and
# under CI it fails.
if [ -n "${TINTORA_TEST_PG:-}" ]; then
    echo "PostgreSQL rows run: TINTORA_TEST_PG is set"
    exit 0
fi
cat <<'TEXT'
************************************************************************
* NO POSTGRESQL: TINTORA_TEST_PG is not set, so every database test    *
* ran its SQLite rows only. Run the tests through scripts/test.sh or   *
* scripts/with-postgres.sh to cover PostgreSQL.                        *
************************************************************************
TEXT
case "${CI:-}" in
"" | false | 0) exit 77 ;;
*) exit 1 ;;
esac
