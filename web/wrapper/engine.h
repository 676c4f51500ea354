// The C ABI of the browser module's engine (engine.cpp), which JavaScript
// calls in WebAssembly and the native tests call directly: one Answer
// record that every call answers in, and the calls themselves.
#ifndef PICMASK_WEB_ENGINE_H
#define PICMASK_WEB_ENGINE_H

#include <cstddef>
#include <cstdint>

class KPAT_PictureClass;
namespace picmask {
class Checker;
class Field;
}  // namespace picmask

enum AnswerStatus : std::int32_t { kComplete = 0, kIncomplete = 1, kRefused = 2 };

// One answer at a time: the module is single-threaded and JavaScript copies
// out what it needs before the next call. Every field is 32 bits wide;
// JavaScript reads the offsets from picmask_answer_layout.
struct Answer {
    std::int32_t Status;
    std::uint32_t Position;        // byte index: where a value was refused, else its length
    std::uint32_t TextLength;      // bytes at Text: formatted text, stored characters, explain output
    std::uint32_t ReasonLength;    // bytes at Reason: the message, as the picmask command writes it
    std::uint32_t ExpectedLength;  // bytes at Expected: what the picture expects at Position
    const char* Text;
    const char* Reason;
    const char* Expected;
    std::uint32_t Caret;           // a field's caret, a byte index into Text
    std::int32_t Taken;            // a field's change: 1 taken, 0 refused
    std::int32_t PositionInText;   // 1: Position counts bytes of Text (a format check reads otherwise)
};

// A field's operations, as picmask_field_edit numbers them.
enum FieldOperation : std::int32_t { kType, kInsert, kDeleteBackward, kDeleteForward, kSetText, kState };

extern "C" {

const Answer* picmask_answer();
const std::uint32_t* picmask_answer_layout();
char* picmask_input(std::size_t Size);
void picmask_release_room();
KPAT_PictureClass* picmask_compile(const char* TextP, std::size_t Length);
void picmask_free(KPAT_PictureClass* PictureP);
const Answer* picmask_check(KPAT_PictureClass* PictureP, const char* ValueP, std::size_t Length, std::int32_t Canonical);
const Answer* picmask_format(KPAT_PictureClass* PictureP, const char* ValueP, std::size_t Length, std::int32_t Strict);
picmask::Field* picmask_field_new(KPAT_PictureClass* PictureP, std::uint32_t Capacity, std::int32_t Strict);
void picmask_field_free(picmask::Field* FieldP);
const Answer* picmask_field_edit(KPAT_PictureClass* PictureP, picmask::Field* FieldP, std::int32_t Operation,
                                 const char* TextP, std::size_t Length, std::uint32_t Anchor, std::uint32_t Caret);
const Answer* picmask_field_rest(picmask::Field* FieldP, std::int32_t Blank);
const Answer* picmask_field_raw(picmask::Field* FieldP);
const Answer* picmask_regex(char* TextP, std::size_t Length, std::int32_t Flavor);
const Answer* picmask_explain(KPAT_PictureClass* PictureP);
picmask::Checker* picmask_checker_new(char* TextP, std::size_t Length);
void picmask_checker_free(picmask::Checker* CheckerP);
std::int32_t picmask_checker_test(picmask::Checker* CheckerP, const char* ValueP, std::size_t Length,
                                  std::int32_t Canonical);
void picmask_checker_check_all(picmask::Checker* CheckerP, const char* ValuesP, const std::uint32_t* LengthsP,
                               std::uint32_t Count, std::uint8_t* StatusesP, std::int32_t Canonical);

}  // extern "C"

#endif
