// The field model under any picture and any run of keys, edits, pastes,
// selections and mode changes, checked against its contracts after each
// operation: the text fits the room and reads back (check never refuses
// it), the caret and anchor stand on character starts, a refused change leaves the field as it was, nothing allocates, and
// in strict mode a key the engine takes at the end is the tester's typing
// call on a picture of its own, and a text set whole keeps what it says
// (meaning_kept.h).
//
// Input: the picture up to the first NUL byte, then a byte for the field's
// room, then operations, each a byte (its low three bits the operation)
// followed by what it needs.
#include <picmask/field.h>
#include <picmask/picture.h>
#include <picmask/value.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "allocation_watch.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "meaning_kept.h"
#include "typist.h"

namespace {

constexpr std::size_t MaxPicture = 64;
constexpr int MaxOperations = 64;

std::string ReadText(picmask_fuzz::ByteReader& In) {
    const std::size_t Length = In.Byte() % 12;
    std::string Text;
    for (std::size_t Index = 0; Index < Length && !In.AtEnd(); ++Index) Text += static_cast<char>(In.Byte());
    return Text;
}

// One key: a byte, or for a byte from 0xf0 on, the two bytes of 'é' or the
// four of an emoji, so that whole characters are typed too.
std::string ReadKey(picmask_fuzz::ByteReader& In) {
    const std::uint8_t Byte = In.Byte();
    if (Byte >= 0xf8) return "\xf0\x9f\x98\x80";
    if (Byte >= 0xf0) return "\xc3\xa9";
    return std::string(1, static_cast<char>(Byte));
}

// Whether Index is where a character of Text starts (or its end).
bool AtCharacterStart(const char* Text, std::size_t Length, std::size_t Index) {
    for (std::size_t Start = 0; Start < Length;) {
        if (Start == Index) return true;
        if (Start > Index) return false;
        Start += picmask::CharacterLength(Text + Start, Length - Start);
    }
    return Index == Length;
}

// The caret, the anchor and the text's room (the text's verdict is asked
// where it changes).
void ExpectWellFormed(picmask::Field& F, std::size_t Capacity) {
    EXPECT(AtCharacterStart(F.Text(), F.Length(), F.Caret()));
    EXPECT(AtCharacterStart(F.Text(), F.Length(), F.Anchor()));
    EXPECT(F.Length() <= Capacity);
    EXPECT(std::strlen(F.Text()) <= F.Length());  // a NUL typed for '@' is a character too
    EXPECT(F.Text()[F.Length()] == '\0');
    EXPECT(F.Caret() <= F.Length());
    EXPECT(F.Anchor() <= F.Length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* DataP, std::size_t Size) {
    picmask_fuzz::CurrentInput Remembered(DataP, Size);
    const picmask_fuzz::PictureAndRest Input = picmask_fuzz::SplitAtNul(DataP, Size);
    if (Input.Picture.size() > MaxPicture) return 0;
    KPAT_PictureClass Picture(Input.Picture.c_str());
    KPAT_PictureClass Tester(Input.Picture.c_str());
    picmask_fuzz::ByteReader In(Input.RestP, Input.RestSize);
    const std::size_t Capacity = 1 + In.Byte() % 120;
    picmask::Field F(Picture, Capacity);
    EXPECT(F.Ready());
    for (int Count = 0; Count < MaxOperations && !In.AtEnd(); ++Count) {
        const std::string Before(F.Text(), F.Length());
        const std::uint8_t Operation = In.Byte();
        const bool AtEnd = F.Caret() == F.Length() && F.Anchor() == F.Length();
        picmask::FieldChange Change = {};
        std::string Key;
        std::string SetTextValue;
        {
            picmask_support::AllocationWatch Watch;
            switch (Operation & 7) {
                case 0:
                case 1:
                    Key = ReadKey(In);
                    Change = F.Type(Key.data(), Key.size());
                    break;
                case 2: Change = F.DeleteBackward(); break;
                case 3: Change = F.DeleteForward(); break;
                case 4: {
                    const std::string Text = ReadText(In);
                    SetTextValue = Text;
                    Change = (Operation & 8) != 0 ? F.SetText(Text.data(), Text.size())
                                                  : F.Insert(Text.data(), Text.size());
                    break;
                }
                case 5: {
                    const std::size_t Anchor = In.Byte();
                    F.Select(Anchor, In.Byte());
                    Change = F.State();
                    break;
                }
                case 6: {
                    char RestA[64];
                    const picmask::FieldRest Rest = F.Rest('_', RestA, 1 + In.Byte() % sizeof RestA);
                    EXPECT(Rest.Length == std::strlen(RestA));
                    Change = F.State();
                    break;
                }
                default:
                    F.SetMode((Operation & 8) != 0 ? picmask::FieldMode::Strict : picmask::FieldMode::Forgiving);
                    Change = F.State();
                    break;
            }
            EXPECT(Watch.Count() == 0);
        }
        ExpectWellFormed(F, Capacity);
        const std::string After(F.Text(), F.Length());
        if (!Change.Taken) {
            EXPECT(After == Before);
            EXPECT(Change.Reason[0] != '\0');
            continue;
        }
        // The reference's verdict, once an operation: check never refuses
        // the text, and the field says what check says.
        const picmask::CheckResult Checked = picmask::CheckValue(Picture, F.Text(), F.Length());
        if (Picture.valid) EXPECT(Checked.Status != picmask::ValueStatus::Refused);
        EXPECT(Change.Caret == F.Caret());
        // A text set whole keeps what it says, in either mode.
        if ((Operation & 7) == 4 && (Operation & 8) != 0 && Picture.valid) {
            EXPECT(picmask_support::MeaningKept(Tester, SetTextValue.data(), SetTextValue.size(), F.Text(),
                                                F.Length()));
        }
        EXPECT(Change.Checked.Status == Checked.Status && Change.Checked.Position == Checked.Position);
        // Strict, a one-byte key the tester takes at the end is taken as the tester takes it.
        if ((Operation & 7) <= 1 && Key.size() == 1 && AtEnd && F.Mode() == picmask::FieldMode::Strict &&
            Picture.valid) {
            KPAT_FlagsType Flags = 0;
            Tester.ReprocessString(Before.c_str(), &Flags);
            char StoredA[picmask::FormatMaxLength + 1] = "";
            const int Stored = Tester.ProcessLetter(Key[0], &Flags, True, StoredA, picmask::FormatMaxLength);
            if (Stored > 0 && Before.find('\0') == std::string::npos) {
                EXPECT(After == Before + std::string(StoredA, static_cast<std::size_t>(Stored)));
            }
        }
    }
    return 0;
}
