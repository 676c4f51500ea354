// picmask._picmask: the engine for Python. Every answer is the engine's: checks,
// formats, reasons and the field model come from the value API and the
// field model, worded as the picmask command words them; values in bulk go
// through the compiled checker with the GIL released.
//
// Values are str (their UTF-8 bytes) or bytes. Positions count what the
// value is made of: characters for a str, bytes for bytes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <picmask/checker.h>
#include <picmask/field.h>
#include <picmask/lint.h>
#include <picmask/picture.h>
#include <picmask/regex.h>
#include <picmask/value.h>

#include "column_records.h"
#include "command_line.h"

namespace py = pybind11;

namespace {

// The bytes of a value or picture, and whether it came as a str.
struct Bytes {
    const char* DataP;
    std::size_t Length;
    bool Text;
};

std::string TypeName(py::handle Object) { return Py_TYPE(Object.ptr())->tp_name; }

Bytes BytesOf(PyObject* ObjectP, const char* WhatP) {
    const py::handle Object(ObjectP);
    if (PyUnicode_Check(Object.ptr())) {
        Py_ssize_t Length = 0;
        // A str that is not UTF-8 (a lone surrogate) raises UnicodeEncodeError, a ValueError.
        const char* DataP = PyUnicode_AsUTF8AndSize(Object.ptr(), &Length);
        if (DataP == nullptr) throw py::error_already_set();
        return {DataP, static_cast<std::size_t>(Length), true};
    }
    if (PyBytes_Check(Object.ptr())) {
        return {PyBytes_AS_STRING(Object.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(Object.ptr())), false};
    }
    throw py::type_error(std::string(WhatP) + " must be str or bytes, not " + TypeName(Object));
}

Bytes BytesOf(py::handle Object, const char* WhatP) { return BytesOf(Object.ptr(), WhatP); }

// The characters of UTF-8 text before byte Offset.
std::size_t CharactersBefore(const char* DataP, std::size_t Offset) {
    std::size_t Count = 0;
    for (std::size_t Index = 0; Index < Offset; ++Index) {
        if ((static_cast<unsigned char>(DataP[Index]) & 0xc0) != 0x80) ++Count;
    }
    return Count;
}

// The byte offset of character Characters of UTF-8 text (its end, past it).
std::size_t BytesBefore(const char* DataP, std::size_t Length, std::size_t Characters) {
    std::size_t Index = 0;
    for (std::size_t Seen = 0; Index < Length; ++Index) {
        if ((static_cast<unsigned char>(DataP[Index]) & 0xc0) != 0x80 && Seen++ == Characters) break;
    }
    return Index;
}

// A byte offset as the value counts: bytes, or for text the character that
// holds the byte (a refusal inside a character is at that character).
std::size_t PositionIn(const Bytes& Value, std::size_t Offset) {
    if (!Value.Text) return Offset;
    std::size_t Characters = CharactersBefore(Value.DataP, Offset);
    const bool Inside = Offset < Value.Length && (static_cast<unsigned char>(Value.DataP[Offset]) & 0xc0) == 0x80;
    if (Inside && Characters > 0) --Characters;
    return Characters;
}

// Output bytes as the input came: str (bytes that are not UTF-8 kept as
// surrogate escapes) or bytes.
py::object Output(const char* DataP, std::size_t Length, bool Text) {
    if (!Text) return py::bytes(DataP, Length);
    PyObject* StringP = PyUnicode_DecodeUTF8(DataP, static_cast<Py_ssize_t>(Length), "surrogateescape");
    if (StringP == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(StringP);
}

const char* StatusName(picmask::ValueStatus Status) {
    switch (Status) {
        case picmask::ValueStatus::Complete: return "complete";
        case picmask::ValueStatus::Incomplete: return "incomplete";
        case picmask::ValueStatus::Refused: break;
    }
    return "refused";
}

// What check and format answer.
struct Result {
    std::string Status;
    py::object Text;      // the formatted text (format), else None
    std::size_t Position;
    py::object Reason;    // None when complete
    py::object Expected;  // what the picture expects at Position; None when complete
};

// Every field, so that two results that print alike are alike.
std::string Repr(const Result& R) {
    return "picmask.Result(status='" + R.Status + "', text=" + py::repr(R.Text).cast<std::string>() +
           ", position=" + std::to_string(R.Position) + ", reason=" + py::repr(R.Reason).cast<std::string>() +
           ", expected=" + py::repr(R.Expected).cast<std::string>() + ")";
}

py::tuple ResultFields(const Result& R) { return py::make_tuple(R.Status, R.Text, R.Position, R.Reason, R.Expected); }

// A result made of its fields, as unpickling makes it.
Result ResultFromFields(const std::string& Status, py::object Text, std::size_t Position, py::object Reason,
                        py::object Expected) {
    return Result{Status, Text, Position, Reason, Expected};
}

struct LintWarningItem {
    std::size_t Column;
    std::string Message;
    py::object Fix;  // None when there is none
};

// picmask.PictureError, kept for as long as the interpreter runs (a static
// py::object would be released after it ends).
PyObject* PictureErrorTypeP = nullptr;

[[noreturn]] void RaisePictureError(const std::string& Source, const picmask::Diagnosis& Diagnosis, bool Text) {
    char MessageA[picmask::ReasonSize * 2];
    picmask::DescribeDiagnosis(Diagnosis, MessageA, sizeof MessageA);
    py::object Error = py::reinterpret_borrow<py::object>(PictureErrorTypeP)(std::string(MessageA));
    Error.attr("source") = Output(Source.data(), Source.size(), Text);
    Error.attr("column") = Diagnosis.Column;
    Error.attr("position") = PositionIn({Source.data(), Source.size(), Text}, Diagnosis.Column - 1);
    Error.attr("reason") = std::string(Diagnosis.Reason);
    PyErr_SetObject(PictureErrorTypeP, Error.ptr());
    throw py::error_already_set();
}

// A compiled picture, checked against the engine's tree one value at a time
// and through the compiled checker in bulk. Its state is the engine's: one
// caller at a time, taken without the GIL when another holds it.
class Picture {
public:
    explicit Picture(py::object Source) : dSourceObject(Source) {
        const Bytes Text = BytesOf(Source, "a picture");
        dText = Text.Text;
        dSource.assign(Text.DataP, Text.Length);
        picmask::Diagnosis Why;
        dTree.reset(picmask::CompilePicture(dSource.data(), dSource.size(), &Why));
        if (dTree) return;
        if (Why.Code == picmask::DiagnosisCode::OutOfMemory) throw std::bad_alloc();
        RaisePictureError(dSource, Why, dText);
    }

    py::object Source() const { return dSourceObject; }
    const std::string& SourceBytes() const { return dSource; }

    // The composer's answer, in Python's types: positions in characters of a
    // str (of the value, or of the output where the answer says so).
    Result Answered(const Bytes& Value, bool Formatted) const {
        const picmask::ValueAnswer& A = dAnswer;
        if (A.OutOfMemory()) throw std::bad_alloc();
        const std::size_t Position = !Value.Text          ? A.Position()
                                     : A.PositionInText() ? CharactersBefore(A.Text(), A.Position())
                                                          : PositionIn(Value, A.Position());
        Result R{StatusName(A.Status()), Formatted ? Output(A.Text(), A.TextLength(), Value.Text) : py::none(),
                 Position, py::none(), py::none()};
        if (A.Status() == picmask::ValueStatus::Complete) return R;
        R.Reason = py::str(A.Reason(), A.ReasonLength());
        R.Expected = py::str(A.Expected(), A.ExpectedLength());
        return R;
    }

    // Canonical: complete only when the value is exactly what typing it stores.
    Result Check(py::handle ValueObject, bool Canonical) {
        const Bytes Value = BytesOf(ValueObject, "a value");
        std::unique_lock<std::mutex> Lock = Take();
        if (Canonical) dAnswer.CheckCanonical(*dTree, Value.DataP, Value.Length);
        else dAnswer.Check(*dTree, Value.DataP, Value.Length);
        return Answered(Value, false);
    }

    // The value typed into the picture; forgiving unless Strict.
    Result Format(py::handle ValueObject, bool Strict) {
        const Bytes Value = BytesOf(ValueObject, "a value");
        const picmask::FormatMode Mode = Strict ? picmask::FormatMode::Strict : picmask::FormatMode::Forgiving;
        std::unique_lock<std::mutex> Lock = Take();
        dAnswer.Format(*dTree, Value.DataP, Value.Length, Mode);
        return Answered(Value, true);
    }

    std::string Explain() {
        std::unique_lock<std::mutex> Lock = Take();
        std::string Text;
        picmask::ExplainPicture(
            *dTree, [](void* ContextP, const char* TextP, std::size_t Length) {
                static_cast<std::string*>(ContextP)->append(TextP, Length);
            },
            &Text);
        return Text;
    }

    std::string Regex(const std::string& FlavorName) const {
        picmask::RegexFlavor Flavor;
        if (FlavorName == "pcre2") {
            Flavor = picmask::RegexFlavor::Pcre2;
        } else if (FlavorName == "json-schema") {
            Flavor = picmask::RegexFlavor::JsonSchema;
        } else if (FlavorName == "ecmascript") {
            Flavor = picmask::RegexFlavor::EcmaScript;
        } else if (FlavorName == "posix") {
            Flavor = picmask::RegexFlavor::Posix;
        } else {
            throw py::value_error("flavor must be 'pcre2', 'ecmascript', 'posix' or 'json-schema', not '" + FlavorName + "'");
        }
        std::string Expression(picmask::RegexLengthLimit + 1, '\0');
        const picmask::RegexResult Exported = picmask::ExportRegex(dSource.c_str(), Flavor, &Expression[0], Expression.size());
        if (!Exported.Exported) {
            if (Exported.Refusal == picmask::RegexRefusal::OutOfMemory) throw std::bad_alloc();
            throw py::value_error(Exported.Reason);
        }
        Expression.resize(Exported.Length);
        return Expression;
    }

    // The status code of each value (0 complete, 1 incomplete, 2 refused,
    // -1 missing: None or NaN), through the compiled checker, the GIL
    // released while it checks.
    py::bytes CheckCodes(py::handle Values, bool Canonical) {
        Batch Values_(Values);
        return CodesOf(Values_, Canonical);
    }

    // CheckCodes as a list of statuses, None where a value is missing.
    py::list CheckMany(py::handle Values, bool Canonical) {
        const std::string Codes = CheckCodes(Values, Canonical);
        const py::str StatusA[] = {py::str(StatusName(picmask::ValueStatus::Complete)),
                                   py::str(StatusName(picmask::ValueStatus::Incomplete)),
                                   py::str(StatusName(picmask::ValueStatus::Refused))};
        PyObject* ListP = PyList_New(static_cast<Py_ssize_t>(Codes.size()));
        if (ListP == nullptr) throw py::error_already_set();
        for (std::size_t Index = 0; Index < Codes.size(); ++Index) {
            const signed char Code = static_cast<signed char>(Codes[Index]);
            PyObject* ItemP = Code < 0 ? Py_None : StatusA[Code].ptr();
            Py_INCREF(ItemP);
            PyList_SET_ITEM(ListP, static_cast<Py_ssize_t>(Index), ItemP);
        }
        return py::reinterpret_steal<py::list>(ListP);
    }

    // The formatted text of each value (str for a str, bytes for bytes),
    // None where it is missing or does not come out complete; the loop runs
    // here, not in Python.
    py::list FormatMany(py::handle Values, bool Strict) {
        Batch Values_(Values);
        const picmask::FormatMode Mode = Strict ? picmask::FormatMode::Strict : picmask::FormatMode::Forgiving;
        std::unique_lock<std::mutex> Lock = Take();
        py::list Out(Values_.Spans.size());
        for (std::size_t Index = 0; Index < Values_.Spans.size(); ++Index) {
            const Span& Value = Values_.Spans[Index];
            if (Value.DataP == nullptr) {
                Out[Index] = py::none();
                continue;
            }
            dAnswer.Format(*dTree, Value.DataP, Value.Length, Mode);
            if (dAnswer.OutOfMemory()) throw std::bad_alloc();
            const bool Complete = dAnswer.Status() == picmask::ValueStatus::Complete;
            Out[Index] = Complete ? Output(dAnswer.Text(), dAnswer.TextLength(), Values_.Text[Index] != 0)
                                  : py::object(py::none());
        }
        return Out;
    }

    // Each value's status code (as CheckCodes), position and reason (None
    // where complete or missing), for a report of many values.
    py::tuple Answers(py::handle Values, bool Canonical) {
        Batch Values_(Values);
        const py::bytes Codes = CodesOf(Values_, Canonical);
        const std::string CodeText = Codes;
        std::unique_lock<std::mutex> Lock = Take();
        py::list Positions(Values_.Spans.size());
        py::list Reasons(Values_.Spans.size());
        for (std::size_t Index = 0; Index < Values_.Spans.size(); ++Index) {
            const Span& Value = Values_.Spans[Index];
            const Bytes Whole{Value.DataP, Value.Length, Values_.Text[Index] != 0};
            if (Value.DataP == nullptr || CodeText[Index] == 0) {
                Positions[Index] = Value.DataP == nullptr ? py::object(py::none())
                                                          : py::object(py::int_(PositionIn(Whole, Value.Length)));
                Reasons[Index] = py::none();
                continue;
            }
            if (Canonical) dAnswer.CheckCanonical(*dTree, Value.DataP, Value.Length);
            else dAnswer.Check(*dTree, Value.DataP, Value.Length);
            const Result R = Answered(Whole, false);
            Positions[Index] = py::int_(R.Position);
            Reasons[Index] = R.Reason;
        }
        return py::make_tuple(Codes, Positions, Reasons);
    }

    bool IsText() const { return dText; }

private:
    // The lock of the picture's state: at once while the GIL is held and no
    // one else has it, else waited for without the GIL, so that a thread
    // checking in bulk can take the GIL back when it is done.
    std::unique_lock<std::mutex> Take() {
        std::unique_lock<std::mutex> Lock(dMutex, std::try_to_lock);
        if (!Lock.owns_lock()) {
            py::gil_scoped_release Released;
            Lock.lock();
        }
        return Lock;
    }

    static bool IsMissing(PyObject* ItemP) {
        if (ItemP == Py_None) return true;
        if (PyFloat_Check(ItemP)) return std::isnan(PyFloat_AS_DOUBLE(ItemP));
        // pandas.NA and pandas.NaT
        const char* NameP = Py_TYPE(ItemP)->tp_name;
        return std::strcmp(NameP, "NAType") == 0 || std::strcmp(NameP, "NaTType") == 0;
    }

    struct Span {
        const char* DataP;  // null for a missing value
        std::size_t Length;
    };

    // The values of a bulk check, their bytes copied one after the other
    // while the GIL is held (another thread may change the container, or
    // drop a value, once it is released), and room for their codes.
    struct Batch {
        std::vector<Span> Spans;          // into Data, once every value is read
        std::vector<unsigned char> Text;  // 1 where the value was a str
        std::vector<signed char> Codes;

        explicit Batch(py::handle Values) {
            if (PyUnicode_Check(Values.ptr()) || PyBytes_Check(Values.ptr())) {
                throw py::type_error("check_many takes an iterable of values, not one " + TypeName(Values));
            }
            PyObject** ItemsP = nullptr;
            Py_ssize_t Count = 0;
            py::object Array;
            if (PyList_Check(Values.ptr()) || PyTuple_Check(Values.ptr())) {
                ItemsP = PySequence_Fast_ITEMS(Values.ptr());
                Count = PySequence_Fast_GET_SIZE(Values.ptr());
            } else if (ObjectArray(Values, ItemsP, Count)) {
                // A NumPy array of objects: read in place.
            } else if (!py::hasattr(Values, "__array_interface__") && py::hasattr(Values, "to_numpy") &&
                       ObjectArray(Array = Values.attr("to_numpy")(), ItemsP, Count)) {
                // A pandas Series of objects: its own array, read in place (to_numpy copies nothing then).
            } else {
                for (py::handle Item : Values) Add(Item.ptr());
                Finish();
                return;
            }
            Spans.reserve(static_cast<std::size_t>(Count));
            Text.reserve(static_cast<std::size_t>(Count));
            Data.reserve(static_cast<std::size_t>(Count) * 24);  // a guess at the values' length, grown if short
            for (Py_ssize_t Index = 0; Index < Count; ++Index) Add(ItemsP[Index]);
            Finish();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        void Add(PyObject* ItemP) {
            const char* DataP = nullptr;
            std::size_t Length = 0;
            if (PyUnicode_CheckExact(ItemP) && PyUnicode_IS_COMPACT_ASCII(ItemP)) {
                // ASCII text is its own UTF-8.
                DataP = static_cast<const char*>(PyUnicode_DATA(ItemP));
                Length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(ItemP));
            } else if (PyUnicode_Check(ItemP) || PyBytes_Check(ItemP)) {
                const Bytes Value = BytesOf(ItemP, "a value");
                DataP = Value.DataP;
                Length = Value.Length;
            } else if (!IsMissing(ItemP)) {
                // Numbers where text belongs come from pandas' default reading of a CSV.
                const bool Number = PyLong_Check(ItemP) || PyFloat_Check(ItemP);
                throw py::type_error("value " + std::to_string(Spans.size()) + " must be str or bytes, not " +
                                     Py_TYPE(ItemP)->tp_name +
                                     (Number ? " (read a CSV with dtype=str, keep_default_na=False, so that ZIP codes, "
                                               "numbers and 'n/a' stay the text they are)"
                                             : ""));
            }
            // Until Finish, a span holds its offset in Data, and a missing value none.
            Spans.push_back({DataP == nullptr ? nullptr : reinterpret_cast<const char*>(Data.size() + 1), Length});
            Text.push_back(PyUnicode_Check(ItemP) ? 1 : 0);
            if (DataP != nullptr) Data.append(DataP, Length);
        }

        void Finish() {
            for (Span& Value : Spans) {
                if (Value.DataP != nullptr) Value.DataP = Data.data() + (reinterpret_cast<std::uintptr_t>(Value.DataP) - 1);
            }
        }

        // A one-dimensional, contiguous NumPy array of objects: its items.
        static bool ObjectArray(py::handle Values, PyObject**& ItemsP, Py_ssize_t& Count) {
            if (!py::hasattr(Values, "__array_interface__")) return false;
            const py::dict Interface = Values.attr("__array_interface__");
            if (!Interface.contains("typestr") || Interface["typestr"].cast<std::string>() != "|O") return false;
            const py::tuple Shape = Interface["shape"];
            if (Shape.size() != 1 || (Interface.contains("strides") && !Interface["strides"].is_none())) return false;
            const py::tuple Data = Interface["data"];
            ItemsP = reinterpret_cast<PyObject**>(Data[0].cast<std::uintptr_t>());
            Count = Shape[0].cast<Py_ssize_t>();
            return true;
        }

    private:
        std::string Data;
    };

    // The codes of a batch, as CheckCodes gives them.
    py::bytes CodesOf(Batch& Values_, bool Canonical) {
        {
            py::gil_scoped_release Released;
            std::lock_guard<std::mutex> Lock(dMutex);
            // Made again, with its canonical table, for the first canonical batch.
            if (!dChecker || (Canonical && !dCheckerCanonical)) {
                dChecker.reset(new (std::nothrow) picmask::Checker(
                    dSource.c_str(), picmask::Checker::DefaultBudget,
                    Canonical ? picmask::Checker::Canonical : picmask::Checker::Plain));
                if (dChecker && !dChecker->Ready()) dChecker.reset();
                dCheckerCanonical = Canonical && dChecker;
            }
            if (dChecker) {
                const std::size_t Count = Values_.Spans.size();
                Values_.Codes.resize(Count);
                signed char* CodeP = Values_.Codes.data();
                const Span* SpanP = Values_.Spans.data();
                for (std::size_t Index = 0; Index < Count; ++Index) {
                    // Complete 0, Incomplete 1, Refused 2; -1 missing.
                    const Span& Value = SpanP[Index];
                    if (Value.DataP == nullptr) {
                        CodeP[Index] = -1;
                        continue;
                    }
                    picmask::ValueStatus Status = dChecker->StatusOf(Value.DataP, Value.Length, Canonical);
                    CodeP[Index] = static_cast<signed char>(Status);
                }
            }
        }
        if (!dChecker) throw std::bad_alloc();
        return py::bytes(reinterpret_cast<const char*>(Values_.Codes.data()), Values_.Codes.size());
    }

    py::object dSourceObject;
    std::string dSource;
    bool dText = true;
    std::unique_ptr<KPAT_PictureClass> dTree;
    picmask::ValueAnswer dAnswer;  // the last check's or format's, read under dMutex
    std::unique_ptr<picmask::Checker> dChecker;  // built for the first bulk check
    bool dCheckerCanonical = false;              // it has its canonical table
    std::mutex dMutex;
};

// What a field's operation answers.
struct Change {
    bool Taken;
    py::object Text;
    std::size_t Caret;
    std::string Status;
    std::size_t Position;
    py::object Reason;  // the refusal's, or what the text lacks; None when neither
};

// An editable field typed through a picture, with a copy of the picture's
// tree of its own, so that checks on the picture never disturb it.
class FieldModel {
public:
    FieldModel(Picture& Of, std::size_t Capacity, bool Strict)
        : dText(Of.IsText()), dTree(new (std::nothrow) KPAT_PictureClass(Of.SourceBytes().c_str())) {
        if (Capacity == 0 || Capacity > (std::size_t(1) << 30)) throw py::value_error("capacity must be from 1 to 2**30");
        if (!dTree || dTree->valid != True) throw std::bad_alloc();
        dField.reset(new (std::nothrow)
                         picmask::Field(*dTree, Capacity, Strict ? picmask::FieldMode::Strict : picmask::FieldMode::Forgiving));
        if (!dField || !dField->Ready()) throw std::bad_alloc();
    }

    Change Type(py::handle Key) {
        const Bytes K = BytesOf(Key, "a key");
        return Answer(dField->Type(K.DataP, K.Length));
    }
    Change Insert(py::handle Text) {
        const Bytes T = BytesOf(Text, "text");
        return Answer(dField->Insert(T.DataP, T.Length));
    }
    Change SetText(py::handle Text) {
        const Bytes T = BytesOf(Text, "text");
        return Answer(dField->SetText(T.DataP, T.Length));
    }
    Change DeleteBackward() { return Answer(dField->DeleteBackward()); }
    Change DeleteForward() { return Answer(dField->DeleteForward()); }
    Change State() { return Answer(dField->State()); }

    // Anchor and caret as positions of the text (characters for a str field).
    void Select(std::size_t Anchor, std::size_t Caret) {
        const std::size_t Length = dField->Length();
        if (!dText) {
            dField->Select(Anchor < Length ? Anchor : Length, Caret < Length ? Caret : Length);
            return;
        }
        dField->Select(BytesBefore(dField->Text(), Length, Anchor), BytesBefore(dField->Text(), Length, Caret));
    }

    py::object Text() const { return Output(dField->Text(), dField->Length(), dText); }
    std::size_t Caret() const { return Where(dField->Caret()); }
    std::size_t Anchor() const { return Where(dField->Anchor()); }

    // What is left to type: the fixed shape with Blank for each position to
    // fill, or the "expected" words; and whether it is a fixed shape.
    py::tuple Rest(const std::string& Blank) {
        if (Blank.size() != 1) throw py::value_error("blank must be one byte");
        char RestA[picmask::ReasonSize];
        const picmask::FieldRest R = dField->Rest(Blank[0], RestA, sizeof RestA);
        return py::make_tuple(Output(RestA, R.Length, dText), R.Fixed);
    }

private:
    std::size_t Where(std::size_t Offset) const { return dText ? CharactersBefore(dField->Text(), Offset) : Offset; }

    Change Answer(const picmask::FieldChange& C) {
        Change Out{C.Taken, Text(), Caret(), StatusName(C.Checked.Status), Where(C.Checked.Position), py::none()};
        if (C.Reason[0] != '\0') Out.Reason = py::str(C.Reason);
        return Out;
    }

    bool dText;
    std::unique_ptr<KPAT_PictureClass> dTree;
    std::unique_ptr<picmask::Field> dField;
};

std::vector<LintWarningItem> Lint(py::handle Source) {
    const Bytes Text = BytesOf(Source, "a picture");
    const std::string Picture(Text.DataP, Text.Length);
    if (std::memchr(Text.DataP, '\0', Text.Length) != nullptr) {
        RaisePictureError(Picture, picmask::DiagnosePicture(Text.DataP, Text.Length), Text.Text);
    }
    std::vector<LintWarningItem> Warnings;
    struct Context {
        std::vector<LintWarningItem>* WarningsP;
        bool Failed;
    } Found{&Warnings, false};
    const picmask::LintSummary Summary = picmask::LintPicture(
        Picture.c_str(),
        [](void* ContextP, const picmask::LintWarning& Warning) {
            auto& C = *static_cast<Context*>(ContextP);
            try {
                C.WarningsP->push_back({Warning.Column, Warning.Message,
                                        Warning.Fix[0] == '\0' ? py::object(py::none()) : py::object(py::str(Warning.Fix))});
            } catch (...) {
                C.Failed = true;  // nothing may unwind through the engine
            }
        },
        &Found);
    if (Found.Failed || Summary.OutOfMemory) throw std::bad_alloc();
    if (!Summary.Compiles) {
        const picmask::Diagnosis Diagnosis = picmask::DiagnoseFailure(Picture.c_str());
        if (Diagnosis.Code == picmask::DiagnosisCode::OutOfMemory) throw std::bad_alloc();
        RaisePictureError(Picture, Diagnosis, Text.Text);
    }
    return Warnings;
}

// The records of a delimited file read by the picmask command's own reader:
// the named columns' values, as bytes, with each record's first line, and
// the malformed records with the command's words for them.
class RecordCollector final : public picmask_command::RecordSink {
public:
    struct Taken {
        unsigned long long Line;
        std::vector<std::string> Values;
    };
    struct Malformation {
        unsigned long long Line;
        std::string Message;
    };
    std::vector<Taken> Records;
    std::vector<Malformation> Malformations;

private:
    void Passthrough(const char*, std::size_t) override {}
    void Malformed(unsigned long long Line, const std::string& Message, const char*, std::size_t) override {
        Malformations.push_back({Line, Message});
    }
    void Values(unsigned long long Line, const picmask_command::DelimitedRecord& Record,
                const std::vector<std::size_t>& FieldIndexes, const char*, std::size_t) override {
        Records.push_back({Line, {}});
        for (const std::size_t Index : FieldIndexes) {
            const picmask_command::FieldSpan& Field = Record.Fields[Index];
            Records.back().Values.emplace_back(Field.ValueP, Field.Length);
        }
    }
    void BlockEnd() override {}
};

// The file at a path, or the bytes of a bytes-like object, opened as a stream.
std::FILE* OpenSource(py::handle Source, std::string& Name, std::string& Data) {
    if (PyObject_CheckBuffer(Source.ptr())) {
        Data = std::string(py::bytes(py::reinterpret_borrow<py::object>(Source)));
        Name = "<bytes>";
        // An empty buffer has no memory to open: an empty file is read the same.
        return Data.empty() ? std::tmpfile() : fmemopen(Data.data(), Data.size(), "rb");
    }
    const py::object Path = py::module_::import("os").attr("fsencode")(Source);
    Name = std::string(Path.cast<py::bytes>());
    std::FILE* FileP = std::fopen(Name.c_str(), "rb");
    if (FileP == nullptr) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, Source.ptr());
        throw py::error_already_set();
    }
    return FileP;
}

// Reads a delimited file (a path, or a bytes-like object) with the command's
// own reader into Sink, without the GIL; the header's names of the columns.
// Raises what the command reports: OSError, or ValueError with its words.
// A byte range of a file to read alone: its bounds, whether it begins
// inside quotes, the LFs before it; and where its records began and ended.
struct ByteRange {
    std::size_t Start, End;
    bool InQuotes;
    unsigned long long LinesBefore;
    std::size_t First = 0, After = 0;
};

std::vector<std::string> ReadDelimited(py::handle Source, const std::vector<std::string>& Columns,
                                       const std::string& Delimiter, bool Header, picmask_command::RecordSink& Sink,
                                       ByteRange* RangeP = nullptr) {
    if (Delimiter.size() != 1 || Delimiter[0] == '"' || Delimiter[0] == '\n' || Delimiter[0] == '\r') {
        throw py::value_error("delimiter must be one character other than a quote or a line end");
    }
    if (Columns.empty()) throw py::value_error("name at least one column");
    picmask_command::CommandLine Line{};
    Line.Jobs = 1;
    Line.Delimiter = Delimiter[0];
    Line.Header = Header;
    for (const std::string& Name : Columns) Line.Columns.push_back({Name, ""});
    std::string Name;
    std::string Data;
    std::FILE* FileP = OpenSource(Source, Name, Data);
    if (FileP == nullptr) throw std::bad_alloc();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> Closer(FileP, std::fclose);
    // The reader's block is a MiB or more: on the heap.
    std::unique_ptr<picmask_command::LineReader> In(new picmask_command::LineReader());
    picmask_command::ColumnRecords Reader(Line);
    bool ReadThrough = false;
    {
        py::gil_scoped_release Released;
        if (!Reader.Allocate()) throw std::bad_alloc();
        In->Start(FileP);
        ReadThrough = RangeP == nullptr ? Reader.Read(*In, Name.c_str(), Sink)
                                        : Reader.ReadRange(*In, Name.c_str(), RangeP->Start, RangeP->End, RangeP->InQuotes,
                                                           RangeP->LinesBefore, Sink, &RangeP->First, &RangeP->After);
    }
    if (In->Failed()) {
        errno = In->Error();
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, Source.ptr());
        throw py::error_already_set();
    }
    if (!ReadThrough) throw py::value_error(Reader.Error());
    return Reader.ColumnNames();
}

py::tuple ReadRecords(py::handle Source, const std::vector<std::string>& Columns, const std::string& Delimiter,
                      bool Header) {
    RecordCollector Found;
    const std::vector<std::string> ColumnNames = ReadDelimited(Source, Columns, Delimiter, Header, Found);
    py::list Names;
    for (const std::string& Named : ColumnNames) Names.append(py::bytes(Named));
    py::list Records;
    for (const RecordCollector::Taken& Record : Found.Records) {
        py::tuple Values(Record.Values.size());
        for (std::size_t Index = 0; Index < Record.Values.size(); ++Index) Values[Index] = py::bytes(Record.Values[Index]);
        Records.append(py::make_tuple(Record.Line, Values));
    }
    py::list Malformed;
    for (const RecordCollector::Malformation& Bad : Found.Malformations) Malformed.append(py::make_tuple(Bad.Line, Bad.Message));
    return py::make_tuple(Names, Records, Malformed);
}

// The named columns of a delimited file checked as 'picmask check --csv'
// checks them, as the records come: each column's counts, and (Findings)
// each value not complete with its line, status, position and reason. The
// checkers are made here from the pictures' sources, so that the file is
// read and checked without the GIL and without any picture's lock.
class ColumnCheck final : public picmask_command::RecordSink {
public:
    struct Finding {
        unsigned long long Line;
        std::size_t Column;
        std::string Value;
        picmask::ValueStatus Status;
        std::size_t Position;
        std::string Reason;
    };
    struct Counts {
        unsigned long long Complete = 0, Incomplete = 0, Refused = 0;
    };

    ColumnCheck(const std::vector<std::string>& Sources, bool Canonical, bool Findings)
        : dCounts(Sources.size()), dCanonical(Canonical), dFindings(Findings) {
        for (const std::string& Source : Sources) {
            dCheckers.emplace_back(new (std::nothrow) picmask::Checker(
                Source.c_str(), picmask::Checker::DefaultBudget,
                Canonical ? picmask::Checker::Canonical : picmask::Checker::Plain));
            if (!dCheckers.back() || !dCheckers.back()->Ready()) throw std::bad_alloc();
        }
    }

    std::vector<Counts> dCounts;
    std::vector<Finding> dFound;
    std::vector<RecordCollector::Malformation> dMalformed;

private:
    void Passthrough(const char*, std::size_t) override {}
    void Malformed(unsigned long long Line, const std::string& Message, const char*, std::size_t) override {
        dMalformed.push_back({Line, Message});
    }
    void Values(unsigned long long Line, const picmask_command::DelimitedRecord& Record,
                const std::vector<std::size_t>& FieldIndexes, const char*, std::size_t) override {
        for (std::size_t Column = 0; Column < FieldIndexes.size(); ++Column) {
            const picmask_command::FieldSpan& Field = Record.Fields[FieldIndexes[Column]];
            picmask::Checker& Checker = *dCheckers[Column];
            const picmask::ValueStatus Status = Checker.StatusOf(Field.ValueP, Field.Length, dCanonical);
            Counts& Counted = dCounts[Column];
            ++(Status == picmask::ValueStatus::Complete     ? Counted.Complete
               : Status == picmask::ValueStatus::Incomplete ? Counted.Incomplete
                                                            : Counted.Refused);
            if (Status == picmask::ValueStatus::Complete || !dFindings) continue;
            if (dCanonical) dAnswer.CheckCanonical(*Checker.Picture(), Field.ValueP, Field.Length);
            else dAnswer.Check(*Checker.Picture(), Field.ValueP, Field.Length);
            if (dAnswer.OutOfMemory()) throw std::bad_alloc();
            dFound.push_back({Line, Column, std::string(Field.ValueP, Field.Length), dAnswer.Status(),
                              dAnswer.Position(), std::string(dAnswer.Reason(), dAnswer.ReasonLength())});
        }
    }
    void BlockEnd() override {}

    bool dCanonical;
    bool dFindings;
    std::vector<std::unique_ptr<picmask::Checker>> dCheckers;
    picmask::ValueAnswer dAnswer;
};

// Range: None for the whole file, or (start, end, in_quotes, lines_before),
// which adds where the records read began and ended to the answer.
py::tuple CheckColumns(py::handle Source, const std::vector<std::string>& Columns, const std::vector<Picture*>& Pictures,
                       const std::string& Delimiter, bool Header, bool Canonical, bool Findings, py::object Range) {
    if (Columns.size() != Pictures.size()) throw py::value_error("name a picture for each column");
    std::vector<std::string> Sources;
    for (const Picture* PictureP : Pictures) Sources.push_back(PictureP->SourceBytes());
    std::unique_ptr<ColumnCheck> Check(new ColumnCheck(Sources, Canonical, Findings));
    std::unique_ptr<ByteRange> RangeP;
    if (!Range.is_none()) {
        const auto Bounds = Range.cast<std::tuple<std::size_t, std::size_t, bool, unsigned long long>>();
        RangeP.reset(new ByteRange{std::get<0>(Bounds), std::get<1>(Bounds), std::get<2>(Bounds), std::get<3>(Bounds)});
    }
    ReadDelimited(Source, Columns, Delimiter, Header, *Check, RangeP.get());
    py::list Counts;
    for (const ColumnCheck::Counts& C : Check->dCounts) Counts.append(py::make_tuple(C.Complete, C.Incomplete, C.Refused));
    py::list Found;
    for (const ColumnCheck::Finding& F : Check->dFound) {
        Found.append(py::make_tuple(F.Line, F.Column, py::bytes(F.Value), StatusName(F.Status), F.Position, F.Reason));
    }
    py::list Malformed;
    for (const RecordCollector::Malformation& Bad : Check->dMalformed) Malformed.append(py::make_tuple(Bad.Line, Bad.Message));
    if (RangeP) return py::make_tuple(Counts, Found, Malformed, RangeP->First, RangeP->After);
    return py::make_tuple(Counts, Found, Malformed);
}

// Whether [start, end) of a regular file holds an odd number of quotes, and its LFs.
py::tuple ScanRange(py::handle Source, std::size_t Start, std::size_t End) {
    const py::object Path = py::module_::import("os").attr("fsencode")(Source);
    const std::string Name = Path.cast<py::bytes>();
    std::FILE* FileP = std::fopen(Name.c_str(), "rb");
    if (FileP == nullptr) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, Source.ptr());
        throw py::error_already_set();
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> Closer(FileP, std::fclose);
    picmask_command::RangeScan Scan{};
    bool Scanned = false;
    {
        py::gil_scoped_release Released;
        Scanned = picmask_command::ScanByteRange(FileP, Start, End, &Scan);
    }
    if (!Scanned) throw py::value_error(Name + ": a byte range is read only of a regular file");
    return py::make_tuple(Scan.OddQuotes, Scan.LineFeeds);
}

}  // namespace

PYBIND11_MODULE(_picmask, Module) {
    Module.doc() = "The picmask engine: pictures, checks, formats, the lint and the field model.";
    PictureErrorTypeP = PyErr_NewExceptionWithDoc(
        "picmask.PictureError",
        "A picture that does not compile: source, column (1-based byte), position (in the source as given), reason.",
        PyExc_ValueError, nullptr);
    if (PictureErrorTypeP == nullptr) throw py::error_already_set();
    Module.add_object("PictureError", py::reinterpret_borrow<py::object>(PictureErrorTypeP));

    py::class_<Result>(Module, "Result", "What check and format answer.")
        .def(py::init(&ResultFromFields), py::arg("status"), py::arg("text"), py::arg("position"), py::arg("reason"),
             py::arg("expected"), "A result made of its fields (as unpickling makes it).")
        .def_property_readonly("status", [](const Result& R) { return R.Status; })
        .def_property_readonly("text", [](const Result& R) { return R.Text; })
        .def_property_readonly("position", [](const Result& R) { return R.Position; })
        .def_property_readonly("reason", [](const Result& R) { return R.Reason; })
        .def_property_readonly("expected", [](const Result& R) { return R.Expected; })
        .def("__repr__", &Repr)
        .def("__eq__", [](const Result& A, py::object B) {
            return py::isinstance<Result>(B) && ResultFields(A).equal(ResultFields(B.cast<const Result&>()));
        })
        .def("__hash__", [](const Result& R) { return py::hash(ResultFields(R)); })
        // Every pickle protocol, 0 and 1 too: the class rebuilds it from its fields.
        .def("__reduce_ex__", [](py::object Self, int) {
            return py::make_tuple(Self.attr("__class__"), ResultFields(Self.cast<const Result&>()));
        });

    py::class_<LintWarningItem>(Module, "LintWarning", "A part of a picture that cannot do what it seems to.")
        .def_readonly("column", &LintWarningItem::Column)
        .def_readonly("message", &LintWarningItem::Message)
        .def_readonly("fix", &LintWarningItem::Fix)
        .def("__repr__", [](const LintWarningItem& W) {
            return "picmask.LintWarning(column=" + std::to_string(W.Column) + ", message=" +
                   py::repr(py::str(W.Message)).cast<std::string>() + ")";
        });

    py::class_<Picture>(Module, "Picture", "A compiled picture.")
        .def(py::init<py::object>(), py::arg("source"),
             "Compiles the picture (str or bytes); raises PictureError with the column and the reason.")
        .def_property_readonly("source", &Picture::Source, "The picture as it was given.")
        .def("check", &Picture::Check, py::arg("value"), py::kw_only(), py::arg("canonical") = false,
             "Judges a whole value (str or bytes): status 'complete', 'incomplete' or 'refused', the position\n"
             "where the check stopped (characters of a str, bytes of bytes) and the reason, as picmask check.\n"
             "canonical: complete only when the value is exactly what typing it stores ('Mon', not 'mon'),\n"
             "as picmask check --canonical; for stored data.")
        .def("format", &Picture::Format, py::arg("value"), py::kw_only(), py::arg("strict") = false,
             "The value in the picture's form, as picmask format: separators with no place are left out\n"
             "(strict: typed as the tester types); never a changed meaning. Refused, the text is what was\n"
             "placed before the stop.")
        .def("explain", &Picture::Explain, "The compiled picture as text, one element a line.")
        .def("lint", [](const Picture& P) { return Lint(P.Source()); },
             "The lint's warnings for the picture, as picmask explain prints them after the tree.")
        .def("regex", &Picture::Regex, py::arg("flavor") = "pcre2",
             "The picture as an exact regular expression: 'pcre2', 'ecmascript', 'posix' or 'json-schema'.")
        .def("check_many", &Picture::CheckMany, py::arg("values"), py::kw_only(), py::arg("canonical") = false,
             "The status of each value of an iterable (a list, a NumPy array, a pandas Series), through the\n"
             "compiled checker; None stays None.")
        .def("_check_codes", &Picture::CheckCodes, py::arg("values"), py::arg("canonical") = false)
        .def("format_many", &Picture::FormatMany, py::arg("values"), py::kw_only(), py::arg("strict") = false,
             "The formatted text of each value of an iterable, as format gives it; None where a value is\n"
             "missing or does not come out complete.")
        .def("_answers", &Picture::Answers, py::arg("values"), py::arg("canonical") = false)
        .def("__repr__", [](const Picture& P) { return "picmask.Picture(" + py::repr(P.Source()).cast<std::string>() + ")"; })
        .def("__eq__", [](const Picture& P, py::object Other) {
            return py::isinstance<Picture>(Other) && P.Source().equal(Other.cast<const Picture&>().Source());
        })
        .def("__hash__", [](const Picture& P) { return py::hash(P.Source()); })
        // Pickled by its source, for every protocol (0 and 1 included): the class rebuilds it.
        .def("__reduce_ex__", [](py::object Self, int) {
            return py::make_tuple(Self.attr("__class__"), py::make_tuple(Self.cast<const Picture&>().Source()));
        });

    py::class_<Change>(Module, "Change", "What an operation of a field answers.")
        .def_readonly("taken", &Change::Taken)
        .def_readonly("text", &Change::Text)
        .def_readonly("caret", &Change::Caret)
        .def_readonly("status", &Change::Status)
        .def_readonly("position", &Change::Position)
        .def_readonly("reason", &Change::Reason)
        .def("__repr__", [](const Change& C) {
            return std::string("picmask.Change(taken=") + (C.Taken ? "True" : "False") +
                   ", text=" + py::repr(C.Text).cast<std::string>() + ", caret=" + std::to_string(C.Caret) +
                   ", status='" + C.Status + "')";
        });

    py::class_<FieldModel>(Module, "Field", "An editable field typed through a picture, as people type.")
        .def(py::init<Picture&, std::size_t, bool>(), py::arg("picture"), py::arg("capacity") = 1000, py::kw_only(),
             py::arg("strict") = false, py::keep_alive<1, 2>())
        .def("type", &FieldModel::Type, py::arg("key"), "Types one key over the selection.")
        .def("insert", &FieldModel::Insert, py::arg("text"), "Places text (a paste) over the selection, as format does.")
        .def("set_text", &FieldModel::SetText, py::arg("text"), "Replaces the whole text, formatted.")
        .def("delete_backward", &FieldModel::DeleteBackward, "Backspace: the selection, or the character before the caret.")
        .def("delete_forward", &FieldModel::DeleteForward, "Delete: the selection, or the character after the caret.")
        .def("state", &FieldModel::State, "The check of the text as it stands, as a Change.")
        .def("select", &FieldModel::Select, py::arg("anchor"), py::arg("caret"),
             "Selects from anchor to caret (characters of the text).")
        .def("rest", &FieldModel::Rest, py::arg("blank") = "_",
             "What is left: (the fixed shape of the rest with blank for each position, True), or\n"
             "(the 'expected ...' words, False) where the rest is not one shape.")
        .def_property_readonly("text", &FieldModel::Text, "The field's text.")
        .def_property_readonly("caret", &FieldModel::Caret, "The caret, in characters.")
        .def_property_readonly("anchor", &FieldModel::Anchor, "The selection's other end, in characters.");

    Module.def("lint", &Lint, py::arg("source"), "The lint's warnings for a picture.");
    Module.def("_check_columns", &CheckColumns, py::arg("source"), py::arg("columns"), py::arg("pictures"),
               py::arg("delimiter"), py::arg("header"), py::arg("canonical"), py::arg("findings"),
               py::arg("byte_range") = py::none());
    Module.def("_scan_range", &ScanRange, py::arg("source"), py::arg("start"), py::arg("end"));
    Module.def("_read_records", &ReadRecords, py::arg("source"), py::arg("columns"), py::arg("delimiter"),
               py::arg("header"));
    // The statuses in the order of the codes that _check_codes gives.
    Module.attr("STATUSES") = py::make_tuple(StatusName(picmask::ValueStatus::Complete),
                                             StatusName(picmask::ValueStatus::Incomplete),
                                             StatusName(picmask::ValueStatus::Refused));
}
