-- The expressions of 'picmask regex --flavor posix' run by PostgreSQL's own ~,
-- in a UTF8 database: each must say of every value what picmask_check says.
-- Rows come on psql's standard input from test/regex_cases.py.
\set ON_ERROR_STOP on
CREATE EXTENSION IF NOT EXISTS picmask;
CREATE TABLE regex_cases (picture text, expression text, value text);
\copy regex_cases FROM pstdin
DO $$
DECLARE
    wrong record;
    total bigint;
BEGIN
    SELECT count(*) INTO total FROM regex_cases;
    FOR wrong IN
        SELECT picture, expression, value, value ~ expression AS matches, picmask_check(value, picture) AS complete
          FROM regex_cases
         WHERE (value ~ expression) IS DISTINCT FROM picmask_check(value, picture)
         LIMIT 5
    LOOP
        RAISE WARNING 'picture %, expression %, value %: ~ says %, picmask_check %',
            wrong.picture, wrong.expression, wrong.value, wrong.matches, wrong.complete;
    END LOOP;
    IF FOUND THEN
        RAISE EXCEPTION 'the exported expressions disagree with picmask_check';
    END IF;
    RAISE NOTICE 'regex: % values, ~ agrees with picmask_check on every one', total;
END
$$;
