#include <picmask/line_edit_binding.h>

#include <picmask/picture.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace picmask {
namespace {

constexpr int FlashMilliseconds = 200;  // as long as the tester's beep
const QColor FlashColor(255, 205, 205);

enum Operation { kType, kInsert, kDeleteBackward, kDeleteForward, kSetText, kState };

QString FromUtf8(const char* Bytes, std::size_t Length) {
    return QString::fromUtf8(Bytes, static_cast<qsizetype>(Length));
}

// UTF-16 units to UTF-8 bytes and back, for positions in a text; a
// position inside a surrogate pair counts from the pair's start.
std::size_t BytesBefore(const QString& Text, int Units) {
    Units = std::clamp(Units, 0, static_cast<int>(Text.size()));
    if (Units > 0 && Units < Text.size() && Text[Units - 1].isHighSurrogate()) --Units;
    return static_cast<std::size_t>(Text.left(Units).toUtf8().size());
}

int UnitsBefore(const char* Bytes, std::size_t Length) { return static_cast<int>(FromUtf8(Bytes, Length).size()); }

// The line edit's selection as the field model holds it: the caret is the
// end that moves.
void SelectionOf(const QLineEdit& Edit, int* Anchor, int* Caret) {
    *Caret = Edit.cursorPosition();
    *Anchor = *Caret;
    if (!Edit.hasSelectedText()) return;
    const int Start = Edit.selectionStart();
    const int End = Start + static_cast<int>(Edit.selectedText().size());
    *Anchor = *Caret == Start ? End : Start;
}

// One character's UTF-16 units at Index: two for a surrogate pair.
int CharacterUnits(const QString& Text, int Index) {
    return Index + 1 < Text.size() && Text[Index].isHighSurrogate() && Text[Index + 1].isLowSurrogate() ? 2 : 1;
}

}  // namespace

// PictureValidator --------------------------------------------------------

void PictureValidator::PictureDeleter::operator()(KPAT_PictureClass* PictureP) const { delete PictureP; }

PictureValidator::PictureValidator(const QString& Picture, QObject* parent) : QValidator(parent) {
    setPicture(Picture);
}

PictureValidator::~PictureValidator() = default;

bool PictureValidator::setPicture(const QString& Picture) {
    dPictureText = Picture;
    dPictureError.clear();
    const QByteArray Bytes = Picture.toUtf8();
    Diagnosis Why;
    dPicture.reset(CompilePicture(Bytes.constData(), static_cast<std::size_t>(Bytes.size()), &Why));
    if (!dPicture) {
        char MessageA[ReasonSize];
        const bool OutOfMemory = Why.Code == DiagnosisCode::OutOfMemory;
        const std::size_t Length = OutOfMemory ? 0 : DescribeDiagnosis(Why, MessageA, sizeof MessageA);
        dPictureError = OutOfMemory ? QStringLiteral("out of memory") : FromUtf8(MessageA, Length);
    }
    emit pictureChanged(Picture);
    emit changed();
    return pictureCompiles();
}

bool PictureValidator::pictureCompiles() const { return dPicture && dPicture->valid == True; }

Verdict PictureValidator::Refused(const QString& Text) const {
    return {ValueStatus::Refused, 1, dPictureError, Text};
}

// picmask check's and picmask format's answers, as the engine composes them.
Verdict PictureValidator::check(const QString& Text) const {
    if (!pictureCompiles()) return Refused(Text);
    const QByteArray Bytes = Text.toUtf8();
    if (dCanonical) dAnswer.CheckCanonical(*dPicture, Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
    else dAnswer.Check(*dPicture, Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
    return Answered(Text);
}

Verdict PictureValidator::format(const QString& Text) const {
    if (!pictureCompiles()) return Refused(Text);
    const QByteArray Bytes = Text.toUtf8();
    dAnswer.Format(*dPicture, Bytes.constData(), static_cast<std::size_t>(Bytes.size()),
                   dStrict ? FormatMode::Strict : FormatMode::Forgiving);
    return Answered(FromUtf8(dAnswer.Text(), dAnswer.TextLength()));
}

Verdict PictureValidator::Answered(const QString& Text) const {
    return {dAnswer.Status(), static_cast<int>(dAnswer.Column()), FromUtf8(dAnswer.Reason(), dAnswer.ReasonLength()),
            Text};
}

// Complete is acceptable; what formatting can still make something of is
// intermediate (fixup() formats it); the rest is invalid. Judged only.
QValidator::State PictureValidator::validate(QString& Input, int&) const {
    if (!pictureCompiles()) return Invalid;
    const ValueStatus Checked = check(Input).Status;
    if (Checked == ValueStatus::Complete) return Acceptable;
    if (Checked == ValueStatus::Incomplete) return Intermediate;
    return format(Input).Status == ValueStatus::Refused ? Invalid : Intermediate;
}

void PictureValidator::fixup(QString& Input) const {
    const Verdict Formatted = format(Input);
    if (Formatted.Status != ValueStatus::Refused) Input = Formatted.Text;
}

// LineEditBinding ---------------------------------------------------------

// Makes every change to the text that the binding did not make itself a
// change of the field model, and tells QLineEdit whether the text is complete.
class LineEditBinding::ChangeValidator : public QValidator {
public:
    explicit ChangeValidator(LineEditBinding& Binding) : QValidator(&Binding), dBinding(Binding) {}

    State validate(QString& Input, int& Position) const override {
        return static_cast<State>(dBinding.ValidateChange(Input, Position));
    }

private:
    LineEditBinding& dBinding;
};

LineEditBinding::LineEditBinding(QLineEdit* Edit, const QString& Picture, QObject* Parent)
    : QObject(Parent != nullptr ? Parent : Edit),
      dEdit(Edit),
      dWatched(Edit),
      dPicture(new PictureValidator(Picture, this)),
      dValidator(new ChangeValidator(*this)),
      dFlash(new QTimer(this)) {
    dFlash->setSingleShot(true);
    dFlash->setInterval(FlashMilliseconds);
    connect(dFlash, &QTimer::timeout, this, [this] {
        if (dEdit) dEdit->setPalette(dPalette);
    });
    connect(Edit, &QLineEdit::textChanged, this, &LineEditBinding::OnTextChanged);
    connect(Edit, &QLineEdit::cursorPositionChanged, this, &LineEditBinding::RecordSelection);
    connect(Edit, &QLineEdit::selectionChanged, this, &LineEditBinding::RecordSelection);
    connect(Edit, &QObject::destroyed, this, [this] { dWatched = nullptr; });
    dShown = Edit->text();
    Edit->setValidator(dValidator);
    Edit->installEventFilter(this);
    setPicture(Picture);
}

// The line edit holds its validator through a guarded pointer and drops an
// event filter that is destroyed, so nothing is left pointing at us.
LineEditBinding::~LineEditBinding() = default;

QString LineEditBinding::picture() const { return dPicture->picture(); }
bool LineEditBinding::pictureCompiles() const { return dPicture->pictureCompiles(); }
QString LineEditBinding::pictureError() const { return dPicture->pictureError(); }
bool LineEditBinding::strict() const { return dPicture->strict(); }

void LineEditBinding::setStrict(bool Strict) {
    dPicture->setStrict(Strict);
    if (dField) dField->SetMode(Strict ? FieldMode::Strict : FieldMode::Forgiving);
}

bool LineEditBinding::setPicture(const QString& Picture) {
    if (Picture != dPicture->picture() || !dField) dPicture->setPicture(Picture);
    MakeField();
    // The text as it stands, formatted for the new picture where it can be.
    const QString Text = dEdit ? dEdit->text() : QString();
    if (!Text.isEmpty() && dField) {
        const FieldChange Change = Edit(kSetText, Text, 0, 0);
        if (Change.Taken) Show(Change);
    }
    OnTextChanged(dEdit ? dEdit->text() : QString());
    emit pictureChanged(Picture);
    return pictureCompiles();
}

// The field's room is the line edit's maxLength, in bytes of UTF-8.
void LineEditBinding::MakeField() {
    dField.reset();
    dFieldText.clear();
    if (!pictureCompiles()) return;
    dCapacity = static_cast<std::size_t>(dEdit ? dEdit->maxLength() : 32767);
    const FieldMode Mode = strict() ? FieldMode::Strict : FieldMode::Forgiving;
    dField.reset(new (std::nothrow) Field(*dPicture->compiled(), dCapacity, Mode));
    if (dField && !dField->Ready()) dField.reset();
}

QString LineEditBinding::rest(QChar Blank) const {
    if (!dField) return pictureError();
    char RestA[ReasonSize];
    const char BlankByte = Blank.unicode() < 0x80 ? static_cast<char>(Blank.unicode()) : '_';
    const FieldRest Rest = dField->Rest(BlankByte, RestA, sizeof RestA);
    return FromUtf8(RestA, Rest.Length);
}

// Another validator or an input mask set on the line edit would take the
// changes from the binding: it then stands aside, and says so once.
bool LineEditBinding::StillBound() {
    if (!dBound) return false;
    if (dEdit && dEdit->validator() == dValidator && dEdit->inputMask().isEmpty()) return true;
    dBound = false;
    qWarning("picmask::LineEditBinding: another validator or an input mask was set on the line edit; "
             "the binding no longer types through the picture");
    return false;
}

// Keys ------------------------------------------------------------------

bool LineEditBinding::eventFilter(QObject* Watched, QEvent* Event) {
    // The type first and the pointer as an object: while the line edit is
    // destroyed it is no longer a QLineEdit.
    if (Event->type() != QEvent::KeyPress || Watched != dWatched) return false;
    if (!dEdit || dEdit->isReadOnly() || !StillBound()) return false;
    return HandleKey(static_cast<const QKeyEvent&>(*Event));
}

// Text keys, Backspace and Delete are changes of the field, wherever the
// caret is, and a paste is the clipboard's text over the selection; Enter
// reaches the form only when the text is complete. Other keys and every
// other shortcut are QLineEdit's, whose changes the validator makes
// changes of the field.
bool LineEditBinding::HandleKey(const QKeyEvent& Key) {
    int Anchor = 0;
    int Caret = 0;
    SelectionOf(*dEdit, &Anchor, &Caret);
    if (Key.matches(QKeySequence::Paste)) {
        const QString Pasted = QGuiApplication::clipboard()->text();
        if (Pasted.isEmpty() && Anchor == Caret) return true;
        const FieldChange Change = Edit(kInsert, Pasted, Anchor, Caret);
        if (Change.Taken) Show(Change);
        else RefuseChange(Change);
        return true;
    }
    const Qt::KeyboardModifiers Modifiers =
        Key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (Modifiers != Qt::NoModifier) return false;
    if (Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter) return !AcceptEnter();
    int Operation = kType;
    const QString Text = Key.text();
    if (Key.key() == Qt::Key_Backspace) {
        Operation = kDeleteBackward;
    } else if (Key.key() == Qt::Key_Delete) {
        Operation = kDeleteForward;
    } else {
        if (Text.isEmpty()) return false;
        for (QChar Letter : Text) {
            if (Letter.unicode() < 0x20 || Letter.unicode() == 0x7F) return false;
        }
    }
    const FieldChange Change = Edit(Operation, Operation == kType ? Text : QString(), Anchor, Caret);
    if (Change.Taken) Show(Change);
    else RefuseChange(Change);
    return true;
}

bool LineEditBinding::AcceptEnter() {
    if (isComplete()) return true;
    // The verdict counts bytes; refused() counts characters, as for every other refusal.
    const QByteArray Bytes = dCurrent.Text.toUtf8();
    const std::size_t Before = std::min(static_cast<std::size_t>(Bytes.size()),
                                        static_cast<std::size_t>(std::max(dCurrent.Column - 1, 0)));
    Refuse(dCurrent.Reason, UnitsBefore(Bytes.constData(), Before) + 1);
    return false;
}

// One change of the field model over the selection [Anchor, Caret) of the
// text the line edit shows. A text shown that the field does not hold (one
// the picture refused) gives way to the field's own first.
FieldChange LineEditBinding::Edit(int Operation, const QString& Text, int Anchor, int Caret) {
    FieldChange Change = {};
    if (dEdit && static_cast<std::size_t>(dEdit->maxLength()) != dCapacity && dField) {
        // maxLength changed: a field of the new room takes up the text.
        const QString Before = dFieldText;
        MakeField();
        if (dField) Edit(kSetText, Before, 0, 0);
    }
    if (!dField) {
        const QByteArray Message = pictureError().toUtf8();
        std::snprintf(Change.Reason, sizeof Change.Reason, "%s", Message.constData());
        return Change;
    }
    if (dShown != dFieldText && Operation != kSetText) {
        Anchor = std::min(Anchor, static_cast<int>(dFieldText.size()));
        Caret = std::min(Caret, static_cast<int>(dFieldText.size()));
    }
    dField->Select(BytesBefore(dFieldText, Anchor), BytesBefore(dFieldText, Caret));
    const QByteArray Bytes = Text.toUtf8();
    const std::size_t Length = static_cast<std::size_t>(Bytes.size());
    switch (Operation) {
        case kType: Change = dField->Type(Bytes.constData(), Length); break;
        case kInsert: Change = dField->Insert(Bytes.constData(), Length); break;
        case kDeleteBackward: Change = dField->DeleteBackward(); break;
        case kDeleteForward: Change = dField->DeleteForward(); break;
        case kSetText: Change = dField->SetText(Bytes.constData(), Length); break;
        default: Change = dField->State(); break;
    }
    dFieldText = FromUtf8(dField->Text(), dField->Length());
    return Change;
}

// Puts the field's text in the line edit as one undoable step, and the
// caret where the field has it.
void LineEditBinding::Show(const FieldChange& Change) {
    if (!dEdit) return;
    const int Caret = UnitsBefore(dField->Text(), Change.Caret);
    if (dEdit->text() != dFieldText) {
        dApplying = true;
        dEdit->selectAll();
        dEdit->insert(dFieldText);
        dApplying = false;
    }
    dShown = dFieldText;
    dEdit->setCursorPosition(Caret);
    RecordSelection();
}

// A refused change is told at the caret where it was made, as the field tells it.
void LineEditBinding::RefuseChange(const FieldChange& Change) {
    Refuse(FromUtf8(Change.Reason, std::strlen(Change.Reason)),
           UnitsBefore(dField ? dField->Text() : "", Change.Caret) + 1);
}

void LineEditBinding::Refuse(const QString& Reason, int Column) {
    QApplication::beep();
    if (dEdit && !dFlash->isActive()) {
        dPalette = dEdit->palette();
        QPalette Flash = dPalette;
        Flash.setColor(QPalette::Base, FlashColor);
        dEdit->setPalette(Flash);
    }
    dFlash->start();
    emit refused(Reason, Column);
    if (dEdit) emit dEdit->inputRejected();
}

// Changes -----------------------------------------------------------------

// The text the binding puts in the line edit is judged as it stands. Any
// other is a change QLineEdit made (a paste, a cut, a drop, undo, setText):
// it becomes the same change of the field, and the field's text replaces
// it. A refused change gives the text shown back, and the caret and the
// selection it had once QLineEdit has taken the text back.
int LineEditBinding::ValidateChange(QString& Input, int& Position) {
    auto Judged = [this](const QString& Text) {
        return dPicture->check(Text).Status == ValueStatus::Complete ? QValidator::Acceptable
                                                                      : QValidator::Intermediate;
    };
    if (dApplying || Input == dShown || !dBound) return Judged(Input);
    const FieldChange Change = EditMadeBy(Input, Position);
    if (!Change.Taken) {
        Input = dShown;
        Position = dCaret;
        dRestoreSelection = dAnchor != dCaret;
        RefuseChange(Change);
        return Judged(Input);
    }
    Input = dFieldText;
    Position = UnitsBefore(dField->Text(), Change.Caret);
    dShown = Input;
    return Judged(Input);
}

// The edit QLineEdit made, read from the text shown before it, the
// selection it had then and the caret after: a text put over the selection
// (a paste, a drop, insert()), the selection deleted (a cut), characters
// deleted beside the caret (backspace(), a word deleted), or else a whole
// new value (setText(), undo, redo).
FieldChange LineEditBinding::EditMadeBy(const QString& Input, int Position) {
    if (dShown != dFieldText) return Edit(kSetText, Input, dAnchor, dCaret);
    const QString& Old = dShown;
    const int Start = std::min(dAnchor, dCaret);
    const int End = std::max(dAnchor, dCaret);
    const int OldSize = static_cast<int>(Old.size());
    const int Added = static_cast<int>(Input.size()) - Start - (OldSize - End);
    const bool AroundSelection = Added >= 0 && Position == Start + Added &&
                                 QStringView(Input).left(Start) == QStringView(Old).left(Start) &&
                                 QStringView(Input).right(OldSize - End) == QStringView(Old).mid(End);
    if (AroundSelection && Added > 0) return Edit(kInsert, Input.mid(Start, Added), dAnchor, dCaret);
    if (AroundSelection && Start < End) return Edit(kDeleteBackward, QString(), dAnchor, dCaret);
    const int Removed = OldSize - static_cast<int>(Input.size());
    if (Start == End && Removed > 0 && Position >= 0 && Position <= static_cast<int>(Input.size())) {
        const QStringView Before = QStringView(Input).left(Position);
        const QStringView After = QStringView(Input).mid(Position);
        // One character is Backspace or Delete; more are deleted as a selection.
        if (Position + Removed == dCaret && Before == QStringView(Old).left(Position) &&
            After == QStringView(Old).mid(dCaret)) {
            const bool One = Removed == CharacterUnits(Old, Position);
            return Edit(kDeleteBackward, QString(), One ? dCaret : Position, dCaret);
        }
        if (Position == dCaret && Before == QStringView(Old).left(dCaret) &&
            After == QStringView(Old).mid(dCaret + Removed)) {
            const bool One = Removed == CharacterUnits(Old, dCaret);
            return Edit(kDeleteForward, QString(), dCaret, One ? dCaret : dCaret + Removed);
        }
    }
    return Edit(kSetText, Input, dAnchor, dCaret);
}

void LineEditBinding::OnTextChanged(const QString& Text) {
    if (!dApplying) dShown = Text;
    if (dRestoreSelection && dEdit && Text == dShown) {
        dRestoreSelection = false;
        dEdit->setSelection(dAnchor, dCaret - dAnchor);
    }
    RecordSelection();
    Verdict Now = dPicture->check(Text);
    if (Now == dCurrent) return;
    dCurrent = Now;
    emit statusChanged(dCurrent);
}

void LineEditBinding::RecordSelection() {
    if (!dEdit || dApplying || dRestoreSelection || dEdit->text() != dShown) return;
    SelectionOf(*dEdit, &dAnchor, &dCaret);
}

}  // namespace picmask
