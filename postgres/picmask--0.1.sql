-- picmask: text values checked, formatted and explained against pictures, and pictures linted.
\echo Use "CREATE EXTENSION picmask" to load this file. \quit

CREATE FUNCTION picmask_check(value text, picture text, canonical boolean DEFAULT false) RETURNS boolean
    AS 'MODULE_PATHNAME', 'picmask_check'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION picmask_check(text, text, boolean) IS
    'true when the value is complete for the picture (canonical: and exactly what typing it stores, as stored data should be)';

CREATE FUNCTION picmask_check_detail(value text, picture text, canonical boolean DEFAULT false,
                                  OUT status text, OUT "column" integer, OUT reason text)
    AS 'MODULE_PATHNAME', 'picmask_check_detail'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION picmask_check_detail(text, text, boolean) IS
    'complete, incomplete or refused; the 1-based byte column where the value stops; the reason';

CREATE FUNCTION picmask_assert(value text, picture text, canonical boolean DEFAULT false) RETURNS text
    AS 'MODULE_PATHNAME', 'picmask_assert'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION picmask_assert(text, text, boolean) IS
    'the value when it is complete for the picture, else a check_violation (23514) whose detail gives the column and the reason';

CREATE FUNCTION picmask_format(value text, picture text, strict boolean DEFAULT false) RETURNS text
    AS 'MODULE_PATHNAME', 'picmask_format'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION picmask_format(text, text, boolean) IS
    'the value typed into the picture (separators it has no place for left out, unless strict); an error when it does not come out complete';

CREATE FUNCTION picmask_format_detail(value text, picture text, strict boolean DEFAULT false,
                                   OUT status text, OUT formatted text,
                                   OUT "column" integer, OUT reason text)
    AS 'MODULE_PATHNAME', 'picmask_format_detail'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION picmask_format_detail(text, text, boolean) IS
    'formatting without an error: the status, the text (null when refused), the 1-based byte column and the reason';

CREATE FUNCTION picmask_explain(picture text) RETURNS text
    AS 'MODULE_PATHNAME', 'picmask_explain'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION picmask_explain(text) IS
    'the compiled picture as a tree, one element a line';

CREATE FUNCTION picmask_lint(picture text)
    RETURNS TABLE ("column" integer, message text, fix text)
    AS 'MODULE_PATHNAME', 'picmask_lint'
    LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 1;
COMMENT ON FUNCTION picmask_lint(text) IS
    'a row for each part of the picture that cannot do what it seems to: the 1-based column, why, and the fix (null when there is none)';
