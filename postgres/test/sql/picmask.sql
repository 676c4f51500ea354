-- The picmask functions in a real server; pg_regress has loaded the extension.

-- A column guarded by a picture: good rows go in, a bad row is refused with
-- the constraint's name, and picmask_check_detail says where and why.
CREATE TABLE contacts (
    name text PRIMARY KEY,
    phone text CONSTRAINT phone_form CHECK (picmask_check(phone, '(###) ###-####'))
);
INSERT INTO contacts VALUES ('Ann', '(555) 123-4567'), ('Bea', '(555) 765-4321');
INSERT INTO contacts VALUES ('Cal', '555-1234');
INSERT INTO contacts VALUES ('Cid', '(555) 123-45');
INSERT INTO contacts VALUES ('Dan', NULL);  -- a NULL passes a CHECK, as always
UPDATE contacts SET phone = '(555) 765-432' WHERE name = 'Bea';
SELECT * FROM contacts ORDER BY name;
SELECT * FROM picmask_check_detail('555-1234', '(###) ###-####');

-- Answers over a table of values and pictures: columns are 1-based bytes,
-- a complete value has no reason.
SELECT v AS value, p AS picture, d.*
  FROM (VALUES ('(555) 123-4567', '(###) ###-####'),
               ('(555) 123-45', '(###) ###-####'),
               ('(555) 123-45678', '(###) ###-####'),
               ('', '(###) ###-####'),
               ('123-4567', '[(###)]###-####'),
               ('Thu', '{Mon,Tue,Wed}'),
               ('thu', '{Mon,T{ue,hu},Wed,Fri,S{at,un}}'),
               ('12345-', '#####[-####]'),
               ('Jun 7, 2024', '{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec} #[#];, ####'),
               ('é1', '@@#'),
               ('é', '#'),
               (E'12\r', '###'),
               ('ab''c', '??-?')) AS c(v, p),
       picmask_check_detail(v, p) AS d;
SELECT picmask_check('abc', '???'), picmask_check('ab', '???'), picmask_check('ab1', '???');

-- A domain.
CREATE DOMAIN us_phone AS text CHECK (picmask_check(VALUE, '[(###)]###-####'));
SELECT '(555)123-4567'::us_phone, '123-4567'::us_phone;
SELECT '5551234567'::us_phone;
CREATE TABLE calls (caller us_phone);
INSERT INTO calls VALUES ('123-4567');
INSERT INTO calls VALUES ('(555)123-45');
SELECT * FROM calls;

-- COPY of a file with good rows and a bad one: the whole COPY is refused,
-- and the message names the constraint and the line. The server reads the
-- files: test/run.sh copies them where it can (PICMASK_DATA_DIR).
\getenv data_dir PICMASK_DATA_DIR
\if :{?data_dir}
\else
\getenv data_dir PG_ABS_SRCDIR
\set data_dir :data_dir '/data'
\endif
\set phones :data_dir '/phones.txt'
\set good_phones :data_dir '/good-phones.txt'
COPY contacts FROM :'phones';
COPY contacts FROM :'good_phones';
SELECT * FROM contacts ORDER BY name;

-- A CHECK that says why: picmask_assert raises check_violation with the
-- column and the reason, in a table's constraint, a domain and a trigger; a
-- COPY names the line of the first row that does not fit.
-- (Compared with the value, so that NULL passes, as it passes any CHECK.)
CREATE TABLE people (phone text CHECK (picmask_assert(phone, '(###) ###-####') = phone));
INSERT INTO people VALUES ('(555) 123-4567'), (NULL);
INSERT INTO people VALUES ('555-1234');
\echo :LAST_ERROR_SQLSTATE
-- Stored data wants the canonical check: 'mon' is a complete weekday as
-- typed, but it is not what typing it stores.
CREATE DOMAIN weekday AS text CHECK (picmask_assert(VALUE, '{Mon,Tue,Wed}', canonical => true) = VALUE);
SELECT picmask_check('mon', '{Mon,Tue,Wed}') AS typed, picmask_check('mon', '{Mon,Tue,Wed}', canonical => true) AS stored;
SELECT 'Mon'::weekday;
SELECT 'mon'::weekday;
SELECT * FROM picmask_check_detail('abc', '&&&', canonical => true);
CREATE DOMAIN zip_code AS text CHECK (picmask_assert(VALUE, '#####[-####]') = VALUE);
SELECT '12345-6789'::zip_code;
SELECT '1234'::zip_code;
CREATE FUNCTION people_phone_checked() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.phone := picmask_assert(NEW.phone, '(###) ###-####');
    RETURN NEW;
END $$;
CREATE TRIGGER people_checked BEFORE INSERT ON people FOR EACH ROW EXECUTE FUNCTION people_phone_checked();
INSERT INTO people VALUES ('(813) 448-4801');
INSERT INTO people VALUES ('(813) 448-48O1');
SELECT phone FROM people ORDER BY phone;
DROP TRIGGER people_checked ON people;
COPY people FROM STDIN;
(212) 555-0199
(555) 12-34
\.
SELECT count(*) FROM people;

-- An index on an expression, which needs an immutable function.
CREATE INDEX contacts_complete ON contacts ((picmask_check(phone, '(###) ###-####')));
SET enable_seqscan = off;
EXPLAIN (COSTS OFF) SELECT name FROM contacts WHERE picmask_check(phone, '(###) ###-####');
SELECT name FROM contacts WHERE picmask_check(phone, '(###) ###-####') ORDER BY name;
RESET enable_seqscan;

-- picmask_format normalises imported rows in an UPDATE.
CREATE TABLE imports (id integer PRIMARY KEY, raw text);
INSERT INTO imports VALUES (1, '5551234567'), (2, '555 123 4567'), (3, '(555) 123-4567'), (4, '555)1234567');
UPDATE imports SET raw = picmask_format(raw, '(###) ###-####');
SELECT * FROM imports ORDER BY id;
-- A value that cannot be formatted stops the UPDATE, and no row changes.
INSERT INTO imports VALUES (5, '555-1234'), (6, '55512'), (7, '5551112222');
UPDATE imports SET raw = picmask_format(raw, '(###) ###-####');
\echo :LAST_ERROR_SQLSTATE
SELECT * FROM imports ORDER BY id;
-- picmask_format_detail tells them apart without an error, to format the rest.
SELECT id, raw, f.* FROM imports, picmask_format_detail(raw, '(###) ###-####') AS f ORDER BY id;
UPDATE imports SET raw = (picmask_format_detail(raw, '(###) ###-####')).formatted
 WHERE (picmask_format_detail(raw, '(###) ###-####')).status = 'complete';
SELECT * FROM imports ORDER BY id;
SELECT picmask_format('w', '{Mon,Tue,Wed}'), picmask_format('sat', '{Mon,T{ue,hu},Wed,Fri,S{at,un}}');
-- Separators the picture has no place for are left out; strict => true types
-- as the tester, and stops at them.
SELECT v, picmask_format(v, '(###) ###-####') FROM unnest(ARRAY['813-448-4801', '813.448.4801', '(813)448 4801']) AS v;
SELECT * FROM picmask_format_detail('813-448-4801', '(###) ###-####', strict => true);
SELECT picmask_format('813-448-4801', '(###) ###-####', true);
\echo :LAST_ERROR_SQLSTATE
-- Output six times as long as the value: the result grows until it fits.
SELECT picmask_format(repeat('1', 1000), '*{#-----}') = repeat('1-----', 1000) AS grown,
       (picmask_format_detail(repeat('1', 1000) || 'x', '*{#-----}')).column;
-- Formatting keeps the bytes of one character together, strict too, so a
-- picture that would put a literal between them refuses the character, and
-- nothing is stored that a dump could not load again. Two mask characters
-- for a two-byte character are fine.
SELECT * FROM picmask_format_detail('ü', '!-!');
SELECT picmask_format('ü', '!-!', strict => true);
\echo :LAST_ERROR_SQLSTATE
SELECT * FROM picmask_format_detail('ü', '@-@', strict => true);
CREATE TABLE umlauts (v text CHECK (picmask_check(v, '!-!')));
INSERT INTO umlauts SELECT picmask_format('ü', '!-!', strict => true);
SELECT picmask_format('ü1', '@@-#'), count(*) AS stored FROM umlauts;

-- Pictures that do not compile: SQLSTATE 22023, with the column and the reason.
SELECT picmask_check('Mon', '{Mon,Tue');
\echo :LAST_ERROR_SQLSTATE
SELECT * FROM picmask_check_detail('x', '##[');
\echo :LAST_ERROR_SQLSTATE
SELECT picmask_format('1', '*');
SELECT picmask_format_detail('1', '');
SELECT picmask_explain('{a,}');
SELECT picmask_check('1', E'#\u00e9');
-- A constraint with such a picture is created, and refuses with the error.
CREATE TABLE broken (v text CHECK (picmask_check(v, '{#')));
INSERT INTO broken VALUES ('1');

-- Explain: the compiled tree.
SELECT picmask_explain('(###) ###-####');
SELECT picmask_explain('{Mon,T{ue,hu}}[-*#]');

-- Lint: a row for each warning, in the engine's order, the fix null when
-- there is none; no rows for a clean picture.
SELECT * FROM picmask_lint('{Tue,Thu}');
SELECT * FROM picmask_lint('(###) ###-####');
SELECT * FROM picmask_lint('[#]#');
SELECT * FROM picmask_lint('*@.txt');
SELECT * FROM picmask_lint('{Jan,Jun,Jul} [#]#');
-- A long lint stops when the statement is cancelled or times out.
SET statement_timeout = '200ms';
SELECT count(*) FROM picmask_lint((SELECT '{' || string_agg('x' || i, ',') || '}' FROM generate_series(1, 3000000) i));
RESET statement_timeout;
SELECT count(*) FROM picmask_lint('[#]#');
-- Over a table of pictures, and in the select list.
SELECT p AS picture, l.column, l.fix
  FROM (VALUES ('{Tue,Thu}'), ('#[#]:##'), ('[#]#:##'), ('AB}CD'), ('*0#')) AS c(p)
  LEFT JOIN LATERAL picmask_lint(p) AS l ON true
 ORDER BY p, l.column;
SELECT (picmask_lint('{#,##}')).column;
-- A table of pictures that refuses one with a warning, through a function
-- (a CHECK constraint takes no subquery).
CREATE FUNCTION picture_is_clean(picture text) RETURNS boolean
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
    RETURN NOT EXISTS (SELECT FROM picmask_lint(picture));
CREATE TABLE forms (name text PRIMARY KEY, picture text NOT NULL CHECK (picture_is_clean(picture)));
INSERT INTO forms VALUES ('phone', '(###) ###-####'), ('day', 'T{ue,hu}');
INSERT INTO forms VALUES ('bad day', '{Tue,Thu}');
INSERT INTO forms VALUES ('broken', '{Tue');
SELECT * FROM forms ORDER BY name;
-- A picture that does not compile: the error of the other functions.
SELECT * FROM picmask_lint('{Tue,Thu');
\echo :LAST_ERROR_SQLSTATE

-- NULL in, NULL out.
SELECT picmask_check(NULL, '#') IS NULL, picmask_format('1', NULL) IS NULL, picmask_explain(NULL) IS NULL,
       (picmask_check_detail(NULL, '#')).status IS NULL, NOT EXISTS (SELECT FROM picmask_lint(NULL)) AS no_warnings;

-- More pictures than the cache keeps, over and over: each row gets its own
-- picture's answer (a digit string is complete only for its own count).
SELECT count(*) FILTER (WHERE picmask_check(repeat('7', i % 40 + 1), '*' || (i % 40 + 1) || '#')) AS own,
       count(*) FILTER (WHERE picmask_check(repeat('7', i % 40 + 2), '*' || (i % 40 + 1) || '#')) AS longer
  FROM generate_series(1, 2000) AS i;
-- Pictures larger than the cache's byte budget, in turn.
SELECT picmask_check(repeat('1', 600000), repeat('#', 600000)) AS first,
       picmask_check(repeat('1', 600000), repeat('#', 600001)) AS second,
       picmask_check(repeat('1', 600001), repeat('#', 600001)) AS second_again,
       picmask_check(repeat('1', 600000), repeat('#', 600000)) AS first_again;

-- A parallel scan: the workers load the module and check their share.
CREATE TABLE many AS
SELECT i, CASE WHEN i % 3 = 0 THEN '555-' || i ELSE format('(%s) %s-%s', 100 + i % 900, 100 + i % 800, 1000 + i % 9000) END AS phone
  FROM generate_series(1, 30000) AS i;
ANALYZE many;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 2;
SET parallel_leader_participation = off;
EXPLAIN (COSTS OFF) SELECT count(*) FROM many WHERE picmask_check(phone, '(###) ###-####');
SELECT count(*) FROM many WHERE picmask_check(phone, '(###) ###-####');
SELECT (picmask_check_detail(phone, '(###) ###-####')).reason, count(*) FROM many GROUP BY 1 ORDER BY 1;
-- An error in a worker reaches the client.
SELECT count(*) FROM many WHERE picmask_check(phone, '{(###');
RESET ALL;

-- A long query can be cancelled.
SET statement_timeout = '200ms';
SELECT count(*) FROM many AS a, many AS b WHERE picmask_check(a.phone || b.phone, '*@');
RESET statement_timeout;
SELECT picmask_check('12', '*#');
