// The picmask extension's SQL functions. Each takes its arguments as bytes with
// their length, finds the compiled picture in the backend's cache and asks
// the engine (through bridge.h), so that every answer is the picmask command's.
//
// The server's errors unwind by longjmp, which skips C++ destructors: no
// frame here holds an object that has one, and errors are raised only
// between the engine's calls, never from inside one. Results go to palloc'd
// memory in the calling context, which the executor frees row by row.
#include "bridge.h"

#include <cstring>

extern "C" {
#include "postgres.h"

#include "access/htup_details.h"
#include "fmgr.h"
#include "funcapi.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "utils/builtins.h"

PG_MODULE_MAGIC;
}

namespace {

struct Bytes {
    const char* DataP;
    std::size_t Length;
};

Bytes ArgumentBytes(FunctionCallInfo fcinfo, int Index) {
    text* ArgumentP = PG_GETARG_TEXT_PP(Index);
    return {VARDATA_ANY(ArgumentP), VARSIZE_ANY_EXHDR(ArgumentP)};
}

// Bytes escaped for a message, the first Limit of them.
char* Shown(Bytes Text, std::size_t Limit) {
    char* OutP = static_cast<char*>(palloc(4 * Limit + 4));
    picmask_pg::ShowBytes(Text.DataP, Text.Length, Limit, OutP);
    return OutP;
}

// The compiled picture of an argument; raises the error when there is none.
picmask_pg::Picture& PictureArgument(FunctionCallInfo fcinfo, int Index) {
    const Bytes Text = ArgumentBytes(fcinfo, Index);
    const picmask_pg::Found Found = picmask_pg::FindPicture(Text.DataP, Text.Length);
    if (Found.OutOfMemory) {
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                        errdetail("Compiling a picture of %zu bytes ran out of memory.", Text.Length)));
    }
    if (Found.PictureP == nullptr) {
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s", Found.MessageA),
                        errdetail("The picture is \"%s\".", Shown(Text, 200))));
    }
    return *Found.PictureP;
}

Datum TextDatum(const char* TextP) { return PointerGetDatum(cstring_to_text(TextP)); }

Datum StatusDatum(picmask_pg::Status Answer) { return TextDatum(picmask_pg::StatusName(Answer)); }

// A 1-based position; a text holds at most 1 GB, so it fits.
Datum PositionDatum(std::size_t Position) { return Int32GetDatum(static_cast<int32>(Position + 1)); }

// A tuple of the function's declared result type.
Datum ResultRow(FunctionCallInfo fcinfo, Datum* ValuesP, bool* NullsP) {
    TupleDesc Descriptor;
    if (get_call_result_type(fcinfo, nullptr, &Descriptor) != TYPEFUNC_COMPOSITE) {
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                        errmsg("function returning a record called where a record cannot be taken")));
    }
    return HeapTupleGetDatum(heap_form_tuple(BlessTupleDesc(Descriptor), ValuesP, NullsP));
}

struct Formatted {
    picmask_pg::Status Answer;
    text* OutputP;  // what was typed, also when the value did not come out complete
    std::size_t Position;
    const char* ReasonP;
};

void RequireMemory(const picmask::ValueAnswer& Answer) {
    if (Answer.OutOfMemory()) ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
}

// The engine's answer for the value formatted, its text copied into a text.
void FormatInto(picmask_pg::Picture& Picture, Bytes Value, bool Strict, Formatted& Out) {
    constexpr std::size_t kMaxOutput = MaxAllocSize - VARHDRSZ - 1;
    const picmask::ValueAnswer& Answer = picmask_pg::Format(Picture, Value.DataP, Value.Length, Strict, kMaxOutput);
    RequireMemory(Answer);
    if (Answer.TooLong()) {
        ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                        errmsg("formatted value would be longer than %zu bytes", kMaxOutput)));
    }
    Out.Answer = picmask_pg::StatusOf(Answer.Status());
    Out.OutputP = cstring_to_text_with_len(Answer.Text(), static_cast<int>(Answer.TextLength()));
    Out.Position = Answer.Position();
    Out.ReasonP = Answer.Reason();
}

// Formatted text that the database encoding cannot hold is never returned:
// a picture can put a literal between the bytes of one character, and such
// text would be stored, then fail to load from a dump. (A refused value's
// text is not returned at all.)
void RequireEncodable(const Formatted& Made, Bytes Value, Bytes PictureText) {
    if (Made.Answer == picmask_pg::Status::Refused) return;
    if (pg_verifymbstr(VARDATA_ANY(Made.OutputP), static_cast<int>(VARSIZE_ANY_EXHDR(Made.OutputP)), true)) return;
    ereport(ERROR, (errcode(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE),
                    errmsg("formatted value is not valid %s text", GetDatabaseEncodingName()),
                    errdetail("The picture \"%s\" puts its literals between the bytes of one character of "
                              "the value \"%s\".",
                              Shown(PictureText, 100), Shown(Value, 100)),
                    errhint("A mask character takes one byte, so a character of more than one byte needs "
                            "as many of them in a row.")));
}

// Frees the lint's warnings with the memory context they become rows in,
// also when an error unwinds past the function before it frees them.
void FreeWarnings(void* FirstP) { picmask_pg::FreeLint(static_cast<picmask_pg::LintWarning*>(FirstP)); }

// A cancel request or a statement timeout stops a lint that runs long; the
// server's own check then raises the error once the engine has returned.
bool CancelRequested(void*) { return QueryCancelPending || ProcDiePending; }

}  // namespace

extern "C" {

PG_FUNCTION_INFO_V1(picmask_check);
PG_FUNCTION_INFO_V1(picmask_check_detail);
PG_FUNCTION_INFO_V1(picmask_assert);
PG_FUNCTION_INFO_V1(picmask_format);
PG_FUNCTION_INFO_V1(picmask_format_detail);
PG_FUNCTION_INFO_V1(picmask_explain);
PG_FUNCTION_INFO_V1(picmask_lint);

// picmask_check(value text, picture text, canonical boolean) returns boolean
Datum picmask_check(PG_FUNCTION_ARGS) {
    picmask_pg::Picture& Picture = PictureArgument(fcinfo, 1);
    const Bytes Value = ArgumentBytes(fcinfo, 0);
    PG_RETURN_BOOL(picmask_pg::IsComplete(Picture, Value.DataP, Value.Length, PG_GETARG_BOOL(2)));
}

// picmask_check_detail(value, picture, canonical, OUT status text, OUT column integer, OUT reason text)
Datum picmask_check_detail(PG_FUNCTION_ARGS) {
    picmask_pg::Picture& Picture = PictureArgument(fcinfo, 1);
    const Bytes Value = ArgumentBytes(fcinfo, 0);
    const picmask::ValueAnswer& Answer = picmask_pg::CheckDetail(Picture, Value.DataP, Value.Length, PG_GETARG_BOOL(2));
    RequireMemory(Answer);
    const bool Complete = Answer.Status() == picmask::ValueStatus::Complete;
    Datum ValuesA[3] = {StatusDatum(picmask_pg::StatusOf(Answer.Status())), PositionDatum(Answer.Position()),
                        Complete ? Datum(0) : TextDatum(Answer.Reason())};
    bool NullsA[3] = {false, false, Complete};
    return ResultRow(fcinfo, ValuesA, NullsA);
}

// picmask_assert(value text, picture text, canonical boolean) returns text: the value when it
// is complete, else check_violation with the reason and its column, so that
// a CHECK, a domain or a trigger says why a row does not fit.
Datum picmask_assert(PG_FUNCTION_ARGS) {
    picmask_pg::Picture& Picture = PictureArgument(fcinfo, 1);
    const Bytes Value = ArgumentBytes(fcinfo, 0);
    const picmask::ValueAnswer& Answer = picmask_pg::CheckDetail(Picture, Value.DataP, Value.Length, PG_GETARG_BOOL(2));
    RequireMemory(Answer);
    if (Answer.Status() != picmask::ValueStatus::Complete) {
        ereport(ERROR, (errcode(ERRCODE_CHECK_VIOLATION),
                        errmsg("value \"%s\" does not fit the picture \"%s\"", Shown(Value, 100),
                               Shown(ArgumentBytes(fcinfo, 1), 100)),
                        errdetail("At column %zu: %s.", Answer.Column(), Answer.Reason())));
    }
    PG_RETURN_DATUM(PG_GETARG_DATUM(0));
}

// picmask_format(value text, picture text, strict boolean) returns text; an
// error for a value that does not come out complete.
Datum picmask_format(PG_FUNCTION_ARGS) {
    picmask_pg::Picture& Picture = PictureArgument(fcinfo, 1);
    const Bytes Value = ArgumentBytes(fcinfo, 0);
    Formatted Made;
    FormatInto(Picture, Value, PG_GETARG_BOOL(2), Made);
    RequireEncodable(Made, Value, ArgumentBytes(fcinfo, 1));
    if (Made.Answer != picmask_pg::Status::Complete) {
        ereport(ERROR, (errcode(ERRCODE_INVALID_TEXT_REPRESENTATION),
                        errmsg("value does not fit the picture at column %zu: %s",
                               Made.Position + 1, Made.ReasonP),
                        errdetail("The value is \"%s\", the picture \"%s\".", Shown(Value, 100),
                                  Shown(ArgumentBytes(fcinfo, 1), 100))));
    }
    PG_RETURN_TEXT_P(Made.OutputP);
}

// picmask_format_detail(value, picture, strict, OUT status text, OUT formatted text,
//                    OUT position integer, OUT reason text)
Datum picmask_format_detail(PG_FUNCTION_ARGS) {
    picmask_pg::Picture& Picture = PictureArgument(fcinfo, 1);
    const Bytes Value = ArgumentBytes(fcinfo, 0);
    Formatted Made;
    FormatInto(Picture, Value, PG_GETARG_BOOL(2), Made);
    RequireEncodable(Made, Value, ArgumentBytes(fcinfo, 1));
    const picmask_pg::Status Answer = Made.Answer;
    const bool Complete = Answer == picmask_pg::Status::Complete;
    Datum ValuesA[4] = {StatusDatum(Answer), PointerGetDatum(Made.OutputP), PositionDatum(Made.Position),
                        Complete ? Datum(0) : TextDatum(Made.ReasonP)};
    // A refused value has no formatted text, as the picmask command prints none.
    bool NullsA[4] = {false, Answer == picmask_pg::Status::Refused, false, Complete};
    return ResultRow(fcinfo, ValuesA, NullsA);
}

// picmask_explain(picture text) returns text: the compiled tree, one element a line.
// Measured first and then written, so that the allocation comes between
// the engine's calls.
Datum picmask_explain(PG_FUNCTION_ARGS) {
    picmask_pg::Picture& Picture = PictureArgument(fcinfo, 0);
    const std::size_t Length = picmask_pg::Explain(Picture, nullptr, 0);
    if (Length > MaxAllocSize - VARHDRSZ) {
        ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                        errmsg("explanation would be longer than %zu bytes",
                               static_cast<std::size_t>(MaxAllocSize - VARHDRSZ))));
    }
    text* OutputP = static_cast<text*>(palloc(VARHDRSZ + Length));
    picmask_pg::Explain(Picture, VARDATA(OutputP), Length);
    // Without the last line's end: psql shows every line on its own.
    const bool EndsLine = Length > 0 && VARDATA(OutputP)[Length - 1] == '\n';
    SET_VARSIZE(OutputP, VARHDRSZ + Length - (EndsLine ? 1 : 0));
    PG_RETURN_TEXT_P(OutputP);
}

// picmask_lint(picture text) returns table ("column" integer, message text, fix text):
// a row a warning, fix null when there is none. The warnings are collected
// whole on the first call, then handed out one a call; they go with the
// calls' memory context, which the server deletes after the last row, when
// the query stops early and when an error unwinds.
Datum picmask_lint(PG_FUNCTION_ARGS) {
    if (SRF_IS_FIRSTCALL()) {
        PictureArgument(fcinfo, 0);  // the errors of a picture that does not compile
        const char* PictureP = text_to_cstring(PG_GETARG_TEXT_PP(0));
        FuncCallContext* CallsP = SRF_FIRSTCALL_INIT();
        const MemoryContext Previous = MemoryContextSwitchTo(CallsP->multi_call_memory_ctx);
        TupleDesc Descriptor;
        if (get_call_result_type(fcinfo, nullptr, &Descriptor) != TYPEFUNC_COMPOSITE) {
            ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                            errmsg("function returning a record called where a record cannot be taken")));
        }
        CallsP->tuple_desc = BlessTupleDesc(Descriptor);
        auto* FreeP = static_cast<MemoryContextCallback*>(palloc(sizeof(MemoryContextCallback)));
        FreeP->func = FreeWarnings;
        FreeP->arg = nullptr;
        MemoryContextRegisterResetCallback(CallsP->multi_call_memory_ctx, FreeP);
        MemoryContextSwitchTo(Previous);

        picmask_pg::LintAnswer Answer;
        picmask_pg::Lint(PictureP, CancelRequested, Answer);
        FreeP->arg = Answer.FirstOP;
        CallsP->user_fctx = Answer.FirstOP;
        if (Answer.Stopped) {
            CHECK_FOR_INTERRUPTS();
            // Interrupts held off: a part of the warnings is still no answer.
            ereport(ERROR, (errcode(ERRCODE_QUERY_CANCELED), errmsg("canceling statement due to user request")));
        }
        if (Answer.OutOfMemory) {
            ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                            errdetail("Linting a picture of %zu bytes ran out of memory.",
                                      std::strlen(PictureP))));
        }
        // The picture compiled above; the lint compiles its own copy the same way.
        if (!Answer.Compiles) elog(ERROR, "the lint did not compile a picture that compiles");
    }
    FuncCallContext* CallsP = SRF_PERCALL_SETUP();
    const auto* WarningP = static_cast<const picmask_pg::LintWarning*>(CallsP->user_fctx);
    if (WarningP == nullptr) SRF_RETURN_DONE(CallsP);
    CallsP->user_fctx = WarningP->NextOP;
    const bool NoFix = WarningP->Fix[0] == '\0';
    Datum ValuesA[3] = {Int32GetDatum(static_cast<int32>(WarningP->Column)),
                        TextDatum(WarningP->Message), NoFix ? Datum(0) : TextDatum(WarningP->Fix)};
    bool NullsA[3] = {false, false, NoFix};
    SRF_RETURN_NEXT(CallsP, HeapTupleGetDatum(heap_form_tuple(CallsP->tuple_desc, ValuesA, NullsA)));
}

}  // extern "C"
