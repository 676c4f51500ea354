#include <kpat/value.h>

#include "parser.h"

namespace kpat {

Diagnosis DiagnosePicture(const char* Picture) {
    if (Picture == nullptr) return {false, 1, "no picture"};
    const char* CursorP = Picture;
    KPAT_ParseContextClass Context;
    KPAT_ElementClass* RootCP = KPAT_Parse(CursorP, Context);
    if (RootCP != nullptr) {
        delete RootCP;
        return {true, 0, ""};
    }
    const char* WhereP = Context.dFailureP != nullptr ? Context.dFailureP : Picture;
    return {false, static_cast<std::size_t>(WhereP - Picture) + 1,
            KPAT_FailureText(Context.dFailure, Picture, WhereP)};
}

}  // namespace kpat
