-- Run by bench.sh with the variables rows and rounds.
CREATE EXTENSION picmask;
SET max_parallel_workers_per_gather = 0;
SET jit = off;
SET picmask.rounds = :rounds;
SET picmask.rows = :rows;

-- Phone numbers, about half of them complete for '(###) ###-####'; the
-- others are digits only, short by one digit, or have other separators.
CREATE TABLE t AS
SELECT CASE i % 8
         WHEN 0 THEN lpad((i::bigint * 7919 % 10000000000)::text, 10, '0')
         WHEN 1 THEN format('(%s) %s-%s', 100 + i % 900, 100 + i * 7 % 900, 1000 + i % 9000)
         WHEN 2 THEN format('%s-%s-%s', 100 + i % 900, 100 + i * 7 % 900, 1000 + i % 9000)
         WHEN 3 THEN format('(%s) %s-%s', 100 + i % 900, 100 + i * 7 % 900, 1000 + i % 9000)
         WHEN 4 THEN format('(%s) %s-%s', 100 + i % 900, 100 + i * 7 % 900, 100 + i % 900)
         WHEN 5 THEN format('(%s) %s-%s', 100 + i % 900, 100 + i * 7 % 900, 1000 + i % 9000)
         WHEN 6 THEN format('(%s)%s-%s', 100 + i % 900, 100 + i * 7 % 900, 1000 + i % 9000)
         ELSE format('(%s) %s-%s', 100 + i % 900, 100 + i * 7 % 900, 1000 + i % 9000)
       END AS phone
  FROM generate_series(1, :rows) AS i;
VACUUM ANALYZE t;
-- Read every page once, so that every round finds them in shared buffers.
SELECT count(*) FROM t \gset

DO $$
DECLARE
    differ bigint;
BEGIN
    SELECT count(*) INTO differ FROM t
     WHERE picmask_check(phone, '(###) ###-####') <> (phone ~ '^\(\d{3}\) \d{3}-\d{4}$');
    IF differ > 0 THEN
        RAISE EXCEPTION 'picmask_check and the regular expression differ on % rows', differ;
    END IF;
END $$;

CREATE TEMP TABLE queries (name text, sql text, position integer);
INSERT INTO queries VALUES
    ('picmask_check(phone, ''(###) ###-####'')',
     'SELECT count(*) FROM t WHERE picmask_check(phone, ''(###) ###-####'')', 1),
    ('phone ~ ''^\(\d{3}\) \d{3}-\d{4}$''',
     'SELECT count(*) FROM t WHERE phone ~ ''^\(\d{3}\) \d{3}-\d{4}$''', 2),
    ('no condition (the scan alone)', 'SELECT count(*) FROM t', 3);
CREATE TEMP TABLE timings (name text, ms double precision, matched bigint);

DO $$
DECLARE
    q queries;
    started timestamptz;
    matched bigint;
BEGIN
    FOR round IN 1 .. current_setting('picmask.rounds')::integer LOOP
        FOR q IN SELECT * FROM queries ORDER BY position LOOP
            started := clock_timestamp();
            EXECUTE q.sql INTO matched;
            INSERT INTO timings VALUES (q.name, 1000 * extract(epoch FROM clock_timestamp() - started), matched);
        END LOOP;
    END LOOP;
END $$;

-- Best of the rounds; the scan alone is taken off to give each condition's own cost.
\pset tuples_only on
\pset format unaligned
WITH best AS (
    SELECT name, min(ms) AS ms, min(matched) AS matched, max(matched) AS matched_too
      FROM timings GROUP BY name
), scan AS (
    SELECT ms FROM best WHERE name LIKE 'no condition%'
), picmask AS (
    SELECT best.ms - scan.ms AS own FROM best, scan WHERE name LIKE 'picmask_check%'
)
SELECT line FROM (
    SELECT 0 AS position, format('PostgreSQL %s, %s rows, best of %s rounds, one backend:',
                                 current_setting('server_version'), current_setting('picmask.rows'),
                                 current_setting('picmask.rounds')) AS line
    UNION ALL SELECT 1, ''
    UNION ALL SELECT 2, '| query condition | rows counted | best ms | ns per row | ns per row beyond the scan | beyond the scan, over picmask_check''s |'
    UNION ALL SELECT 3, '|---|---|---|---|---|---|'
    UNION ALL
    SELECT q.position + 3,
           format('| `%s` | %s | %s | %s | %s | %s |', q.name, b.matched, round(b.ms::numeric, 1),
                  round((b.ms * 1e6 / current_setting('picmask.rows')::bigint)::numeric, 1),
                  round(((b.ms - scan.ms) * 1e6 / current_setting('picmask.rows')::bigint)::numeric, 1),
                  CASE WHEN q.position = 3 THEN '' ELSE round(((b.ms - scan.ms) / picmask.own)::numeric, 2) || 'x' END)
      FROM queries q JOIN best b USING (name), scan, picmask
) AS lines ORDER BY position;
