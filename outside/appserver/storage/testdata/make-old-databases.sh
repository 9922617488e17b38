#!/usr/bin/env bash
# Makes the upgrade tests' databases: for each earlier schema version, the
# code of the last commit that wrote that version creates a new database
# (schema, look-up catalogue, demo data with its stored documents) on SQLite
# and on PostgreSQL, and the two are dumped as SQL text beside this script:
#   schema-vN.sqlite.sql   loaded by SQLite as it stands
#   schema-vN.pg.sql       loaded into an empty PostgreSQL schema
# Run it from the repository with KW_PG_DSN naming a PostgreSQL server
# (scripts/pg-test-server.sh start). It builds each old version in a
# throw-away worktree; nothing outside testdata/ changes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(git -C "$here" rev-parse --show-toplevel)"
: "${KW_PG_DSN:?KW_PG_DSN must name a PostgreSQL server}"

# version  commit that last wrote it
versions=(
  "1 a3be4ac^"
  "2 8977e5f^"
  "3 f604369^"
)

work="$(mktemp -d)"
trap 'for d in "$work"/v*; do git -C "$repo" worktree remove --force "$d" 2>/dev/null || true; done; rm -rf "$work"' EXIT

cat > "$work/make_old_database.cpp" <<'CPP'
#include "outside/appserver/storage/Database.h"
#include <iostream>
int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    appserver::DemoOptions options;
    options.PasswordIterations = 1000;
    try {
        if (std::string(argv[1]) == "sqlite")
            appserver::OpenOrCreate(argv[2], options);
        else
            appserver::OpenOrCreatePostgres(argv[2], options);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
CPP

for entry in "${versions[@]}"; do
  read -r version commit <<<"$entry"
  tree="$work/v$version"
  git -C "$repo" worktree add --detach "$tree" "$commit" >/dev/null
  cp "$work/make_old_database.cpp" "$tree/outside/appserver/storage/"
  cat >> "$tree/outside/appserver/storage/CMakeLists.txt" <<'CMAKE'
add_executable(make_old_database make_old_database.cpp)
target_link_libraries(make_old_database PRIVATE kw_appserver_storage)
CMAKE
  cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  nice cmake --build "$tree/build" -j6 --target make_old_database >/dev/null
  tool="$tree/build/outside/appserver/storage/make_old_database"

  rm -f "$work/v$version.db"
  "$tool" sqlite "$work/v$version.db"
  sqlite3 "$work/v$version.db" .dump > "$here/schema-v$version.sqlite.sql"

  schema="kw_old_v$version"
  psql "$KW_PG_DSN" -q -c "DROP SCHEMA IF EXISTS $schema CASCADE; CREATE SCHEMA $schema"
  "$tool" postgresql "$KW_PG_DSN options=-csearch_path=$schema"
  # Names without their schema, and no session settings: the test loads the
  # dump into a schema of its own.
  pg_dump "$KW_PG_DSN" -n "$schema" --inserts --no-owner --no-privileges --no-comments \
    | grep -v -E '^(SET |SELECT pg_catalog\.set_config|CREATE SCHEMA|--|\\)' \
    | sed -e "s/\b$schema\.//g" | cat -s > "$here/schema-v$version.pg.sql"
  psql "$KW_PG_DSN" -q -c "DROP SCHEMA $schema CASCADE"
  echo "schema version $version from $(git -C "$repo" rev-parse --short "$commit")"
done
