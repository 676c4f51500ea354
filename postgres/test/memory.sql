-- A backend's memory stays flat: the same query over 200 000 rows and then
-- over 2 000 000 rows, every function on distinct values, with more
-- pictures than the cache keeps (fails when the backend grew by 16 MB or
-- more); then large pictures, of which the cache keeps only 1 MiB of text
-- (fails when it grew by 16 MB or more).
\set ON_ERROR_STOP on
CREATE EXTENSION IF NOT EXISTS picmask;
SET max_parallel_workers_per_gather = 0;
-- The JIT's libraries, loaded once for the costlier query, are not ours to count.
SET jit = off;
-- The backend's own memory: what it allocated, not the files and shared memory it maps.
CREATE FUNCTION pg_temp.rss_kb() RETURNS bigint LANGUAGE sql AS $$
    SELECT substring(pg_read_file('/proc/' || pg_backend_pid() || '/status') FROM 'RssAnon:\s+(\d+)')::bigint
$$;
PREPARE sweep(integer) AS
SELECT count(*) FILTER (WHERE picmask_check(formatted, '(###) ###-####')) AS checked,
       count(*) FILTER (WHERE (picmask_check_detail(digits, '(###) ###-####')).status = 'refused') AS refused,
       count((picmask_format_detail(digits || 'x', '(###) ###-####')).reason) AS reasons,
       count(*) FILTER (WHERE picmask_check(digits, '*' || (i % 40 + 1) || '#')) AS ten_digits,
       sum(length(picmask_explain('{x,' || i % 100 || '}'))) FILTER (WHERE i % 20 = 0) AS explained,
       sum((SELECT count(*) FROM picmask_lint('{x' || i % 100 || ',x}'))) FILTER (WHERE i % 20 = 0) AS linted
  FROM (SELECT i, lpad(i::text, 10, '5') AS digits, picmask_format(lpad(i::text, 10, '5'), '(###) ###-####') AS formatted
          FROM generate_series(1, $1) AS i) AS s;
EXECUTE sweep(200000);
CREATE TEMP TABLE marks AS SELECT 'warm'::text AS mark, pg_temp.rss_kb() AS kb;
EXECUTE sweep(2000000);
INSERT INTO marks SELECT 'rows', pg_temp.rss_kb();
-- Sixteen pictures of a megabyte: the cache keeps 1 MiB of picture text,
-- so only the last one stays (without the budget all sixteen would, 2 MB each).
SELECT count(*) FILTER (WHERE picmask_check('1', repeat('#', 1000000 + i))) AS complete
  FROM generate_series(1, 16) AS i;
INSERT INTO marks SELECT 'pictures', pg_temp.rss_kb();
DO $$
DECLARE
    warm bigint := (SELECT kb FROM marks WHERE mark = 'warm');
    after_rows bigint := (SELECT kb FROM marks WHERE mark = 'rows');
    after_pictures bigint := (SELECT kb FROM marks WHERE mark = 'pictures');
BEGIN
    RAISE NOTICE 'backend memory: % kB after 200 000 rows, % kB after 2 000 000 more, % kB after 16 large pictures',
                 warm, after_rows, after_pictures;
    IF after_rows - warm >= 16384 THEN
        RAISE EXCEPTION 'the backend grew by % kB over the rows', after_rows - warm;
    END IF;
    IF after_pictures - after_rows >= 16384 THEN
        RAISE EXCEPTION 'the backend grew by % kB over the large pictures', after_pictures - after_rows;
    END IF;
END $$;
