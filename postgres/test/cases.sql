-- The shared table of cases, answered by the SQL functions: every answer
-- must be the picmask command's, as written in the table. Rows come on psql's
-- standard input from test/cases.py. Run in a SQL_ASCII database, so that
-- a value may hold any byte but NUL.
\set ON_ERROR_STOP on
CREATE EXTENSION picmask;
CREATE TABLE cases (line integer, picture text, value text,
                    check_status text, check_column integer, check_reason text,
                    format_status text, format_text text, format_column integer, format_reason text,
                    strict_status text, strict_text text, strict_column integer, strict_reason text,
                    canonical_status text, canonical_column integer, canonical_reason text);
\copy cases FROM pstdin
CREATE TABLE wrong (line integer, function text, answer text);

INSERT INTO wrong
SELECT line, 'picmask_check_detail', format('%s %s %s', d.status, d.column, d.reason)
  FROM cases, picmask_check_detail(value, picture) AS d
 WHERE (d.status, d.column, d.reason) IS DISTINCT FROM (check_status, check_column, check_reason);

INSERT INTO wrong
SELECT line, 'picmask_check', picmask_check(value, picture)::text
  FROM cases
 WHERE picmask_check(value, picture) <> (check_status = 'complete');

INSERT INTO wrong
SELECT line, 'picmask_check_detail canonical', format('%s %s %s', d.status, d.column, d.reason)
  FROM cases, picmask_check_detail(value, picture, canonical => true) AS d
 WHERE (d.status, d.column, d.reason) IS DISTINCT FROM (canonical_status, canonical_column, canonical_reason);

INSERT INTO wrong
SELECT line, 'picmask_check canonical', picmask_check(value, picture, canonical => true)::text
  FROM cases
 WHERE picmask_check(value, picture, canonical => true) <> (canonical_status = 'complete');

INSERT INTO wrong
SELECT line, 'picmask_format_detail', format('%s %s %s %s', f.status, f.formatted, f.column, f.reason)
  FROM cases, picmask_format_detail(value, picture) AS f
 WHERE (f.status, f.formatted, f.column, f.reason)
       IS DISTINCT FROM (format_status, format_text, format_column, format_reason);

INSERT INTO wrong
SELECT line, 'picmask_format_detail strict', format('%s %s %s %s', f.status, f.formatted, f.column, f.reason)
  FROM cases, picmask_format_detail(value, picture, strict => true) AS f
 WHERE (f.status, f.formatted, f.column, f.reason)
       IS DISTINCT FROM (strict_status, strict_text, strict_column, strict_reason);

-- picmask_format gives the text of a complete value and raises the error for any other.
DO $$
DECLARE
    c cases;
    got text;
BEGIN
    FOR c IN SELECT * FROM cases LOOP
        BEGIN
            got := picmask_format(c.value, c.picture);
            IF c.format_status <> 'complete' OR got IS DISTINCT FROM c.format_text THEN
                INSERT INTO wrong VALUES (c.line, 'picmask_format', got);
            END IF;
        EXCEPTION WHEN invalid_text_representation THEN
            IF c.format_status = 'complete' OR SQLERRM <> format('value does not fit the picture at column %s: %s',
                                                                 c.format_column, c.format_reason) THEN
                INSERT INTO wrong VALUES (c.line, 'picmask_format', SQLERRM);
            END IF;
        END;
    END LOOP;
END $$;

SELECT w.line, w.function, c.picture, c.value, w.answer FROM wrong w JOIN cases c USING (line) ORDER BY 1, 2;
DO $$
DECLARE
    total bigint := (SELECT count(*) FROM cases);
    differ bigint := (SELECT count(*) FROM wrong);
BEGIN
    IF differ > 0 THEN
        RAISE EXCEPTION '% answers to % cases differ from the table', differ, total;
    END IF;
    RAISE NOTICE 'all % cases answered as the table says', total;
END $$;
