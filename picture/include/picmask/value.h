// picmask values: whole-value checking, formatting, reasons, explaining and
// diagnosing pictures, built on the keystroke engine of <picmask/picture.h>
// (include that header too where a picture is compiled).
//
//     KPAT_PictureClass Picture("(###) ###-####");
//     picmask::CheckResult R = picmask::CheckValue(Picture, Text, Length);
//     if (R.Status != picmask::ValueStatus::Complete) {
//         char Reason[picmask::ReasonSize];
//         picmask::DescribeAfter(Picture, Text, R.Position, Reason, sizeof Reason);
//         // Reason: "expected a digit", "expected nothing more", ...
//     }
//
// Values are byte strings with an explicit length: NUL and bytes 128 to 255
// are ordinary characters. A '\r' inside a value is Enter to the engine and so
// is never taken. Checking, formatting and describing allocate nothing and
// throw nothing; they change the picture's matching state, which a picture
// keeps between calls only as the engine does (use one picture per thread).
#ifndef PICMASK_VALUE_H
#define PICMASK_VALUE_H

#include <cstddef>

#include <picmask/export.h>

// The compiled picture of <picmask/picture.h>, declared only, so that this header
// brings no Boolean, True or False into the caller's code (X11, for one,
// defines True and False as macros).
class KPAT_PictureClass;

namespace picmask {

enum class ValueStatus {
    Complete,    // every character taken and Enter accepted
    Incomplete,  // every character taken, Enter refused
    Refused,     // a character was not taken
};

struct CheckResult {
    ValueStatus Status;
    std::size_t Position;  // index of the first character not taken when Refused; the value's length otherwise
};

// Resets the picture, replays the value as stored text and offers Enter.
// An invalid picture refuses every value at position 0.
PICMASK_API CheckResult CheckValue(KPAT_PictureClass& Picture, const char* Value, std::size_t Length);

// Resets the picture and replays Length bytes of stored text (NUL is a
// character like any other); returns how many were taken before the first
// that was not. The picture is left in the state they reached.
PICMASK_API std::size_t ReplayText(KPAT_PictureClass& Picture, const char* Text, std::size_t Length);

// The characters one typing call may store, as the tester types.
constexpr int FormatMaxLength = 50;

// Room for any reason the describe functions write.
constexpr std::size_t ReasonSize = 256;

struct FormatResult {
    ValueStatus Status;      // Complete or Incomplete once every character is placed; Refused when formatting stopped
    std::size_t Position;    // the value's length, or the index of the character at which formatting stopped
    std::size_t Length;      // characters written to Output, not counting the NUL that ends them
    bool OutputFull;         // Refused because Output had no room for what the character at Position produced
    // True when the output does not read back the way it was typed: checked
    // as CheckValue checks it, it is refused, or (once every character is
    // placed) its verdict is not Status; or, Complete, formatting the output
    // again would change it. Typing and replaying can take different roads
    // through a picture: in '*?a!-' the typed space of " 1" stands for the
    // literal 'a', giving "a1-", but replayed, that 'a' is a letter for '*?'
    // and the '1' is refused. Such an output is not this picture's form of
    // the value and must not be stored as one.
    bool CheckDisagrees;
    CheckResult Checked;     // CheckValue's answer for Output
    // What the picture expected where the typing stopped (the character at
    // Position was refused) or at the end (Incomplete), in DescribeNext's
    // words; "" when Complete or OutputFull. The result carries it so that
    // describing it needs nothing the picture was left holding.
    char Expected[ReasonSize];
    std::size_t Dropped;     // Forgiving: separators left out because the picture had no place for them
    std::size_t RefusedLength;  // Refused: the bytes of the character at Position (Forgiving: a whole UTF-8 character)
};

// How a raw value is typed into the picture. In both modes formatting never
// changes what a value says: an output differs from its value only by the
// case of letters, by literals that are the one thing the picture takes at
// their place (the "(", ") " and "-" of a phone number) and, forgiving, by
// separators left out where the picture has literals. A space or a separator
// never chooses among alternatives or fills a place that could hold other
// text ("1/5/2024" is refused at the "/" in a month of {0#,1{0,1,2}}, not
// made "10/05/2024"), and a separator is never left out between two
// characters the picture keeps in one group ("1234,56" is refused at the ","
// in "*#[.##]", not made "123456"). What cannot be placed so is refused,
// with the picture's reason.
enum class FormatMode {
    // As the tester types, with the two kindnesses below: a value already
    // formatted comes out unchanged, and a literal the value leaves out is
    // filled in where it is all the picture takes. Stops at the first
    // character that cannot be placed. The bytes of one UTF-8 character are
    // placed together: where a literal would come between them, it stops.
    Strict,
    // Strict, and a separator (a space, a tab or ASCII punctuation) that
    // cannot be placed is left out, and typing goes on: "813-448-4801",
    // "813.448.4801" and "(813)448 4801" all give "(813) 448-4801" in
    // "(###) ###-####". Left out right after a typed character, it stays out
    // only if what follows comes after a literal (or nothing follows); else
    // formatting stops at the separator. A letter, a digit or any other byte
    // that cannot be placed still stops it. The bytes of one UTF-8 character
    // are placed together, with no literal filled in between them.
    Forgiving,
};

// Types the value into the picture the way the tester does (typing calls,
// MaxLength 50). A character that repeats the next literal the picture has
// just filled in (that literal in either case, or a space for it) is taken as
// that literal and not typed again, so that a value already formatted comes
// out unchanged. A character that is refused is tried once more after a
// space where one literal is all the picture takes, the space standing for
// it; a space in the value is taken as itself or, the same way, for that one
// literal. When it is still refused, or finds no room in Output, the space is
// taken back and formatting stops there (Forgiving: a separator is left out
// instead, as FormatMode says). Costs linear time in the value: a letter is
// checked against the tree before it is typed.
// Output receives the text and a NUL; OutputSize must be at least 1.
// Whether Enter would be accepted tells Complete from Incomplete; then the
// output is checked (see CheckDisagrees). The picture is left in no state a
// later call relies on: the result holds what describing it needs.
PICMASK_API FormatResult FormatValue(KPAT_PictureClass& Picture, const char* Value,
                                  std::size_t Length, char* Output, std::size_t OutputSize,
                                  FormatMode Mode);

// FormatMode::Strict: the form every door used before forgiving formatting.
PICMASK_API FormatResult FormatValue(KPAT_PictureClass& Picture, const char* Value,
                                  std::size_t Length, char* Output, std::size_t OutputSize);

// Writes Byte as reasons show it: printable ASCII as itself, a backslash or
// a quote after a backslash, any other byte as \xNN. Out needs room for 5
// bytes; the NUL is written too. Returns the length, 1 to 4.
PICMASK_API std::size_t EscapeByte(unsigned char Byte, char* Out);

// Receives text a piece at a time; the pieces of a line end in '\n'.
typedef void (*TextSink)(void* Context, const char* Text, std::size_t Length);

// Hands Text to Sink as messages show a picture or a value between quotes:
// every byte as EscapeByte writes it, but a quote as itself.
PICMASK_API void WriteShownText(const char* Text, std::size_t Length, TextSink Sink, void* Context);

// Writes what the picture expects in its current state, as "expected ...",
// NUL-terminated and cut to ReasonRoom bytes. Reads the tree only. Returns the
// length written.
PICMASK_API std::size_t DescribeNext(const KPAT_PictureClass& Picture, char* Reason,
                                  std::size_t ReasonRoom);

// Resets the picture, replays Text (the part of a value that was taken) and
// describes what is expected after it. For a CheckResult pass the value and
// Position; a FormatResult carries its own Expected (the typing may have
// taken another road than a replay of the output).
PICMASK_API std::size_t DescribeAfter(KPAT_PictureClass& Picture, const char* Text,
                                   std::size_t Length, char* Reason, std::size_t ReasonRoom);

// A key refused in the picture's present state (the state in which it was
// offered), in the words the picmask command prints: "expected '(', not '5'".
// Key is the bytes of one typed character: one byte is shown as EscapeByte
// shows it, the bytes of one UTF-8 character as they are, others escaped.
PICMASK_API std::size_t DescribeRefusedKey(const KPAT_PictureClass& Picture, const char* Key, std::size_t KeyLength,
                                        char* Reason, std::size_t ReasonRoom);

// A value that ended in the picture's present state without being complete:
// "incomplete, expected a digit".
PICMASK_API std::size_t DescribeIncomplete(const KPAT_PictureClass& Picture, char* Reason, std::size_t ReasonRoom);

// The reason for a value that is not complete, in the words the picmask command
// prints after FILE:LINE:COLUMN: "incomplete, expected a digit" or "expected
// '(', not '5'". A refused byte is named as the UTF-8 character that holds
// it ("not 'é'"); a byte that is no part of one is escaped ("not '\xc3'").
// Replays the taken part of the Length bytes of Value; "" for a complete value.
PICMASK_API std::size_t DescribeCheck(KPAT_PictureClass& Picture, const char* Value, std::size_t Length,
                                   const CheckResult& Result, char* Reason, std::size_t ReasonRoom);

// The same for a FormatResult, of the Value and Output it was made from, at
// any time after FormatValue: "incomplete, ...", "expected ..., not 'c'", or
// for an output check reads otherwise "formatted as '...', which check
// refuses at column 2: ..." (the output is checked again for those words).
// *ColumnP receives the 1-based column a report names: in Value, or for such
// an output in Output. "" for a complete result.
PICMASK_API std::size_t DescribeFormat(KPAT_PictureClass& Picture, const char* Value, const char* Output,
                                    const FormatResult& Result, char* Reason, std::size_t ReasonRoom,
                                    std::size_t* ColumnP);

// The answer every door gives for a whole value, composed in one place:
// the verdict, where it stopped, why, what the picture expected there and,
// from formatting, the text. A door translates its types and nothing else.
//
//     picmask::ValueAnswer Answer;
//     Answer.Format(Picture, Value, Length, picmask::FormatMode::Forgiving);
//     // Answer.Status(), Answer.Text(), Answer.Column(), Answer.Reason()
//
// It owns its texts, each as long as it needs to be: a reason that quotes
// a long formatted output is never cut. Unlike the functions above it
// allocates (with new (std::nothrow)), keeping its room from one answer to
// the next; short of memory, the answer is refused with "out of memory"
// and OutOfMemory() is true. It throws nothing.
class PICMASK_API ValueAnswer {
public:
    ValueAnswer();
    ~ValueAnswer();
    ValueAnswer(const ValueAnswer&) = delete;
    ValueAnswer& operator=(const ValueAnswer&) = delete;

    // CheckValue's answer.
    void Check(KPAT_PictureClass& Picture, const char* Value, std::size_t Length);
    // The answer for a CheckResult already known (from a compiled checker).
    void Checked(KPAT_PictureClass& Picture, const char* Value, std::size_t Length, const CheckResult& Result);
    // The canonical check, for stored values: complete, and exactly what
    // typing it stores, its literals in the picture's own case and the
    // letters of & and ! upper case ("Mon" for {Mon,Tue}, not "mon" or
    // "MON"; "ABC" for &&&, not "abc"). A complete value that is not so is
    // refused at its first byte that typing stores otherwise: "complete, but
    // stored as 'Mon'". FormatValue's complete output is canonical.
    // IsCanonical gives the verdict alone.
    void CheckCanonical(KPAT_PictureClass& Picture, const char* Value, std::size_t Length);
    // FormatValue's answer. An output that check reads otherwise is refused,
    // at the column of the output where check parts from it. TextLimit, when
    // not 0: a longer output is refused with "formatted text longer than N
    // bytes" at the character that made it too long, and TooLong() is true.
    void Format(KPAT_PictureClass& Picture, const char* Value, std::size_t Length, FormatMode Mode,
                std::size_t TextLimit = 0);

    ValueStatus Status() const { return dStatus; }
    // 0-based byte: where check stopped (the value's length when it took
    // everything), where formatting stopped, or, for an output check reads
    // otherwise, the byte of the output where check parts from it.
    std::size_t Position() const { return dPosition; }
    // Position + 1: the column the picmask command reports.
    std::size_t Column() const { return dPosition + 1; }
    // Whether Position counts bytes of Text (an output check reads
    // otherwise) rather than of the value.
    bool PositionInText() const { return dPositionInText; }
    // Formatting's output ("" after a check), NUL-terminated.
    const char* Text() const;
    std::size_t TextLength() const { return dTextLength; }
    // "incomplete, expected a digit", "expected '(', not '5'"; "" when complete.
    const char* Reason() const;
    std::size_t ReasonLength() const { return dReasonLength; }
    // What the picture expected at Position ("expected a digit"); "" when complete.
    const char* Expected() const;
    std::size_t ExpectedLength() const { return dExpectedLength; }
    bool OutOfMemory() const { return dOutOfMemory; }
    bool TooLong() const { return dTooLong; }

private:
    struct OwnedText {
        char* DataP = nullptr;
        std::size_t Size = 0;
        bool Reserve(std::size_t Wanted);
    };
    void Clear();
    void Refuse(const char* Words);
    void RefuseTooLong(std::size_t TextLimit);
    bool StoredForm(KPAT_PictureClass& Picture, const char* Value, std::size_t Length, std::size_t* DifferenceP);
    template <typename Describer>
    bool Describe(OwnedText& Into, std::size_t& Length, Describer Write);

    ValueStatus dStatus;
    std::size_t dPosition;
    std::size_t dTextLength;
    std::size_t dReasonLength;
    std::size_t dExpectedLength;
    bool dPositionInText;
    bool dOutOfMemory;
    bool dTooLong;
    OwnedText dText;
    OwnedText dReason;
    OwnedText dExpected;
};

// Whether a value already known to be complete (a compiled checker's
// complete values) is exactly what typing it stores: the canonical check's
// verdict, which ValueAnswer::CheckCanonical words. Allocates nothing.
PICMASK_API bool IsCanonical(KPAT_PictureClass& Picture, const char* Value, std::size_t Length);

// Writes the compiled tree as indented text, one element a line. False, and
// nothing written, for an invalid picture.
PICMASK_API bool ExplainPicture(const KPAT_PictureClass& Picture, TextSink Sink, void* Context);

// What became of compiling a picture, as a code beside the words.
enum class DiagnosisCode {
    Compiles,
    DoesNotCompile,  // the picture is wrong: Column and Reason say where and why
    OutOfMemory,     // memory ran out before the picture could be judged
};

struct Diagnosis {
    bool Compiles;
    std::size_t Column;  // 1-based byte column at which compiling failed; 0 when it compiles
    const char* Reason;  // static text such as "'{' is never closed"; "" when it compiles
    DiagnosisCode Code;
};

// Compiles the NUL-terminated picture with the engine's own compiler and
// tells whether, and where and why not, it compiles.
PICMASK_API Diagnosis DiagnosePicture(const char* Picture);

// The same for Length bytes, which may hold a NUL: a picture cannot, so the
// first NUL is where it fails ("a picture cannot hold a NUL byte").
PICMASK_API Diagnosis DiagnosePicture(const char* Picture, std::size_t Length);

// Compiles Length bytes of picture text, or says why not: every door's one
// way to make a picture. Returns a picture the caller owns (delete it), or
// null with *WhyP telling why: DoesNotCompile with the column and reason
// (a NUL byte included), or OutOfMemory. Only a failure compiles twice, the
// second time to find the column.
PICMASK_API KPAT_PictureClass* CompilePicture(const char* Text, std::size_t Length, Diagnosis* WhyP);

// Why a picture object made of the NUL-terminated Text is not valid, for a
// door that makes its own: DiagnosePicture's answer, but OutOfMemory where
// compiling again succeeds (the first compile ran out of memory).
PICMASK_API Diagnosis DiagnoseFailure(const char* Text);

// The message for a picture that does not compile, as every door gives it:
// "picture does not compile at column 3: '{' is never closed".
PICMASK_API std::size_t DescribeDiagnosis(const Diagnosis& Diagnosis, char* Message, std::size_t MessageSize);

// The lines that show where in a picture a message points: the picture as
// WriteShownText shows it, then a caret under the byte at the 1-based
// Column (past the end: after the last byte), each indented four spaces and
// ended by '\n'. Of a picture longer than 80 bytes only the 30 bytes on
// either side of the column's byte are shown, with "..." for the rest.
PICMASK_API void WriteCaretLines(const char* Picture, std::size_t Length, std::size_t Column, TextSink Sink,
                              void* Context);

}  // namespace picmask

#endif
