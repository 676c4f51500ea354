#include <picmask/picture.h>
#include <picmask/value.h>

#include <cstring>
#include <new>

#include "parser.h"
#include "text_out.h"

namespace picmask {

namespace {

constexpr Diagnosis kOutOfMemory = {false, 1, "out of memory", DiagnosisCode::OutOfMemory};

// A NUL-terminated copy of Length bytes that hold no NUL, or null.
char* TerminatedCopy(const char* Text, std::size_t Length) {
    char* CopyOP = new (std::nothrow) char[Length + 1];
    if (CopyOP == nullptr) return nullptr;
    std::memcpy(CopyOP, Text, Length);
    CopyOP[Length] = '\0';
    return CopyOP;
}

}  // namespace

Diagnosis DiagnosePicture(const char* Picture) {
    if (Picture == nullptr) return {false, 1, "no picture", DiagnosisCode::DoesNotCompile};
    const char* CursorP = Picture;
    KPAT_ParseContextClass Context;
    KPAT_ElementClass* RootCP = KPAT_Parse(CursorP, Context);
    if (RootCP != nullptr) {
        delete RootCP;
        return {true, 0, "", DiagnosisCode::Compiles};
    }
    const char* WhereP = Context.dFailureP != nullptr ? Context.dFailureP : Picture;
    return {false, static_cast<std::size_t>(WhereP - Picture) + 1,
            KPAT_FailureText(Context.dFailure, Picture, WhereP),
            Context.dFailure == kpat_fOutOfMemory ? DiagnosisCode::OutOfMemory : DiagnosisCode::DoesNotCompile};
}

Diagnosis DiagnosePicture(const char* Picture, std::size_t Length) {
    if (Picture == nullptr) return {false, 1, "no picture", DiagnosisCode::DoesNotCompile};
    if (const void* NulP = std::memchr(Picture, '\0', Length)) {
        return {false, static_cast<std::size_t>(static_cast<const char*>(NulP) - Picture) + 1,
                "a picture cannot hold a NUL byte", DiagnosisCode::DoesNotCompile};
    }
    // A NUL-terminated copy: the caller's bytes may end without one.
    char* CopyOP = TerminatedCopy(Picture, Length);
    if (CopyOP == nullptr) return kOutOfMemory;
    const Diagnosis Found = DiagnosePicture(CopyOP);
    delete[] CopyOP;
    return Found;
}

Diagnosis DiagnoseFailure(const char* Text) {
    const Diagnosis Found = DiagnosePicture(Text);
    return Found.Compiles ? kOutOfMemory : Found;
}

KPAT_PictureClass* CompilePicture(const char* Text, std::size_t Length, Diagnosis* WhyP) {
    if (Text == nullptr || std::memchr(Text, '\0', Length) != nullptr) {
        *WhyP = DiagnosePicture(Text, Length);
        return nullptr;
    }
    char* CopyOP = TerminatedCopy(Text, Length);
    if (CopyOP == nullptr) {
        *WhyP = kOutOfMemory;
        return nullptr;
    }
    KPAT_PictureClass* PictureP = new (std::nothrow) KPAT_PictureClass(CopyOP);
    if (PictureP != nullptr && PictureP->valid == True) {
        delete[] CopyOP;
        *WhyP = {true, 0, "", DiagnosisCode::Compiles};
        return PictureP;
    }
    *WhyP = PictureP == nullptr ? kOutOfMemory : DiagnoseFailure(CopyOP);
    delete PictureP;
    delete[] CopyOP;
    return nullptr;
}

std::size_t DescribeDiagnosis(const Diagnosis& Found, char* Message, std::size_t MessageSize) {
    BoundedText Out(Message, MessageSize);
    if (Found.Compiles) return 0;
    Out.Add("picture does not compile at column ");
    AddNumber(Out, Found.Column);
    Out.Add(": ");
    Out.Add(Found.Reason);
    return Out.Length();
}

void WriteCaretLines(const char* Picture, std::size_t Length, std::size_t Column, TextSink Sink,
                     void* Context) {
    // A long picture is shown around the column only, so that a message
    // stays one screen line and many messages cost no more than their count.
    constexpr std::size_t kAround = 30;
    constexpr std::size_t kWhole = 2 * kAround + 20;
    const std::size_t At = Column - 1 < Length ? Column - 1 : Length;
    std::size_t Begin = 0;
    std::size_t End = Length;
    if (Length > kWhole) {
        Begin = At > kAround ? At - kAround : 0;
        End = Length - At > kAround + 1 ? At + kAround + 1 : Length;
    }
    // The caret goes under the shown form of the column's byte: count what
    // comes before it as it is shown.
    struct Counter {
        std::size_t Count = 0;
        void Add(const char*, std::size_t Length) { Count += Length; }
    } Before;
    if (Begin > 0) Before.Add("...", 3);
    AddShown(Before, Picture + Begin, At - Begin);

    SinkWriter Out(Sink, Context);
    Out.Add("    ");
    if (Begin > 0) Out.Add("...");
    AddShown(Out, Picture + Begin, End - Begin);
    if (End < Length) Out.Add("...");
    Out.Add("\n    ");
    static const char Spaces[] = "                                ";
    for (std::size_t Left = Before.Count; Left > 0;) {
        const std::size_t Piece = Left < sizeof Spaces - 1 ? Left : sizeof Spaces - 1;
        Out.Add(Spaces, Piece);
        Left -= Piece;
    }
    Out.Add("^\n");
}

}  // namespace picmask
