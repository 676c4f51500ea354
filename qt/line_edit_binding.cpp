#include <kpat/line_edit_binding.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <vector>

namespace kpat {
namespace {

constexpr int FlashMilliseconds = 200;  // as long as the tester's beep
const QColor FlashColor(255, 205, 205);

// The Latin-1 bytes of Text up to its first character beyond Latin-1, whose
// index goes to *CutP (-1 when every character is Latin-1).
QByteArray Latin1Prefix(const QString& Text, int* CutP) {
    *CutP = -1;
    for (int Index = 0; Index < Text.size(); ++Index) {
        if (Text[Index].unicode() > 0xFF) {
            *CutP = Index;
            return Text.left(Index).toLatin1();
        }
    }
    return Text.toLatin1();
}

QString FromBytes(const char* Bytes, std::size_t Length) {
    return QString::fromLatin1(Bytes, static_cast<qsizetype>(Length));
}

QString NoRoom(int MaxLength) {
    return QStringLiteral("no room for more than %1 characters").arg(MaxLength);
}

}  // namespace

// Formats every change to the text that the binding did not make itself, and
// tells QLineEdit whether the text is complete.
class LineEditBinding::Validator : public QValidator {
public:
    explicit Validator(LineEditBinding& Binding) : QValidator(&Binding), dBinding(Binding) {}

    State validate(QString& Input, int& Position) const override {
        return static_cast<State>(dBinding.ValidateChange(Input, Position));
    }

private:
    LineEditBinding& dBinding;
};

LineEditBinding::LineEditBinding(QLineEdit* Edit, const QString& Picture)
    : QObject(Edit), dEdit(Edit), dValidator(new Validator(*this)), dFlash(new QTimer(this)) {
    dAccepted = Edit->text();
    dFlash->setSingleShot(true);
    dFlash->setInterval(FlashMilliseconds);
    connect(dFlash, &QTimer::timeout, this, [this] {
        if (dEdit) dEdit->setPalette(dPalette);
    });
    connect(Edit, &QLineEdit::textChanged, this, &LineEditBinding::OnTextChanged);
    Edit->setValidator(dValidator);
    Edit->installEventFilter(this);
    setPicture(Picture);
}

// The line edit holds its validator through a guarded pointer and drops an
// event filter that is destroyed, so nothing is left pointing at us.
LineEditBinding::~LineEditBinding() = default;

bool LineEditBinding::setPicture(const QString& Picture) {
    dPictureText = Picture;
    dPictureError.clear();
    const QByteArray Bytes = Picture.toUtf8();
    const std::size_t Length = static_cast<std::size_t>(Bytes.size());
    // A NUL would end the picture early: only the diagnosis sees all of it.
    dPicture.reset(Picture.contains(QChar(0)) ? nullptr : new KPAT_PictureClass(Bytes.constData()));
    if (!pictureCompiles()) {
        char MessageA[ReasonSize];
        const std::size_t MessageLength =
            DescribeDiagnosis(DiagnosePicture(Bytes.constData(), Length), MessageA, sizeof MessageA);
        dPictureError = QString::fromUtf8(MessageA, static_cast<qsizetype>(MessageLength));
    }
    OnTextChanged(dEdit ? dEdit->text() : QString());
    return pictureCompiles();
}

bool LineEditBinding::pictureCompiles() const { return dPicture && dPicture->valid == True; }

// Keys ------------------------------------------------------------------

bool LineEditBinding::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != dEdit || Event->type() != QEvent::KeyPress || dEdit->isReadOnly()) return false;
    const auto& Key = static_cast<const QKeyEvent&>(*Event);
    switch (RoleOf(Key)) {
    case KeyRole::Letters:
        for (QChar Letter : Key.text()) TypeAtEnd(Letter);
        return true;
    case KeyRole::Backspace:
        BackspaceAtEnd();
        return true;
    case KeyRole::Enter:
        return !AcceptEnter();
    case KeyRole::Other:
        break;
    }
    return false;
}

// Keys typed at the end go to the picture; keys in the middle, and every
// shortcut, are left to QLineEdit, whose changes the validator formats.
LineEditBinding::KeyRole LineEditBinding::RoleOf(const QKeyEvent& Key) const {
    const Qt::KeyboardModifiers Modifiers =
        Key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (Modifiers != Qt::NoModifier) return KeyRole::Other;
    if (Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter) return KeyRole::Enter;
    const bool AtEnd = !dEdit->hasSelectedText() && dEdit->cursorPosition() == dEdit->text().size();
    if (Key.key() == Qt::Key_Backspace) return AtEnd ? KeyRole::Backspace : KeyRole::Other;
    const QString Text = Key.text();
    if (Text.isEmpty() || TypingPoint() < 0) return KeyRole::Other;
    for (QChar Letter : Text) {
        if (Letter.unicode() < 0x20 || Letter.unicode() == 0x7F) return KeyRole::Other;
    }
    return KeyRole::Letters;
}

// Where a typed key goes when it goes at the end: the end itself, or the
// start of a selection that reaches the end. -1 for anywhere else.
int LineEditBinding::TypingPoint() const {
    const int Length = static_cast<int>(dEdit->text().size());
    if (dEdit->hasSelectedText()) {
        const int Start = dEdit->selectionStart();
        return Start + static_cast<int>(dEdit->selectedText().size()) == Length ? Start : -1;
    }
    return dEdit->cursorPosition() == Length ? Length : -1;
}

// One typing call, as the tester makes it: the text before the key is
// replayed, the key offered, and what the picture stores put in its place.
void LineEditBinding::TypeAtEnd(QChar Letter) {
    const int From = TypingPoint();
    const QString Before = dEdit->text().left(From);
    if (!pictureCompiles()) return Refuse(RefusedByPicture(Before + Letter));
    int Cut = 0;
    const QByteArray Taken = Latin1Prefix(Before, &Cut);
    if (Cut >= 0 || !Replays(Taken)) return Refuse(Check(Before));
    if (Letter.unicode() == 0 || Letter.unicode() > 0xFF) return Refuse(Refusal(Before, From + 1, Letter));
    const int Room = std::min(FormatMaxLength, dEdit->maxLength() - From);
    if (Room < 1) return Refuse({ValueStatus::Refused, From + 1, NoRoom(dEdit->maxLength()), Before});
    std::vector<char> StoreA(static_cast<std::size_t>(Room) + 1, '\0');
    KPAT_FlagsType Flags = 0;
    const int Stored = dPicture->ProcessLetter(static_cast<char>(Letter.unicode()), &Flags, True,
                                               StoreA.data(), Room);
    if (Stored <= 0) return Refuse(Refusal(Before, From + 1, Letter));
    Apply(From, FromBytes(StoreA.data(), static_cast<std::size_t>(Stored)));
}

// The tester's Backspace: the last character goes, literal or not, and the
// rest stands as it is (it is replayed before the next key).
void LineEditBinding::BackspaceAtEnd() {
    const QString Text = dEdit->text();
    if (Text.isEmpty()) return;
    dAccepted = Text.left(Text.size() - 1);
    dEdit->backspace();
}

// Enter reaches QLineEdit (returnPressed, a dialog's default button) only
// when the picture may end here.
bool LineEditBinding::AcceptEnter() {
    const Verdict Now = Check(dEdit->text());
    if (Now.Status == ValueStatus::Complete) return true;
    Refuse(Now);
    return false;
}

// Puts Added in place of everything from From on, as one undoable step that
// the validator takes as it is.
void LineEditBinding::Apply(int From, const QString& Added) {
    const QString Text = dEdit->text();
    dAccepted = Text.left(From) + Added;
    if (From < Text.size()) dEdit->setSelection(From, static_cast<int>(Text.size()) - From);
    dEdit->insert(Added);
}

void LineEditBinding::Refuse(const Verdict& Why) {
    QApplication::beep();
    if (dEdit && !dFlash->isActive()) {
        dPalette = dEdit->palette();
        QPalette Flash = dPalette;
        Flash.setColor(QPalette::Base, FlashColor);
        dEdit->setPalette(Flash);
    }
    dFlash->start();
    emit refused(Why.Reason, Why.Column);
}

// Changes -----------------------------------------------------------------

// The text the binding has put in the field (or that was there) is judged
// as it stands; any other text is a change and is formatted. A change that
// cannot be formatted is Invalid, which makes QLineEdit undo a user's edit.
int LineEditBinding::ValidateChange(QString& Input, int& Position) {
    if (Input == dAccepted) {
        return Check(Input).Status == ValueStatus::Complete ? QValidator::Acceptable
                                                            : QValidator::Intermediate;
    }
    const Verdict Formatted = Format(Input);
    dLastFormatted = Formatted;
    if (Formatted.Status == ValueStatus::Refused) {
        Refuse(Formatted);
        return QValidator::Invalid;
    }
    // The cursor goes where the characters before it ended up.
    Position = std::min(FormattedLength(Input.left(Position)), static_cast<int>(Formatted.Text.size()));
    Input = Formatted.Text;
    dAccepted = Formatted.Text;
    return Formatted.Status == ValueStatus::Complete ? QValidator::Acceptable : QValidator::Intermediate;
}

void LineEditBinding::OnTextChanged(const QString& Text) {
    dAccepted = Text;
    const Verdict Now = Check(Text);
    const bool Changed = Now.Status != dCurrent.Status || Now.Reason != dCurrent.Reason ||
                         Now.Column != dCurrent.Column;
    dCurrent = Now;
    if (Changed) emit statusChanged();
}

// Asking the engine ---------------------------------------------------------

// Resets the picture and replays Text with replay calls; true when every
// character was taken. The picture is then in the state Text leaves it in.
bool LineEditBinding::Replays(const QByteArray& Text) {
    dPicture->ResetState();
    KPAT_FlagsType Flags = 0;
    for (char Letter : Text) {
        if (dPicture->ProcessLetter(Letter, &Flags, False, nullptr, 0) == 0) return false;
    }
    return true;
}

// The text checked as a stored value: kpat check's answer.
Verdict LineEditBinding::Check(const QString& Text) {
    if (!pictureCompiles()) return RefusedByPicture(Text);
    int Cut = 0;
    const QByteArray Bytes = Latin1Prefix(Text, &Cut);
    const CheckResult Result = CheckValue(*dPicture, Bytes.constData(), static_cast<std::size_t>(Bytes.size()));
    const int Position = static_cast<int>(Result.Position);
    Verdict Answer;
    if (Result.Status == ValueStatus::Refused || (Cut < 0 && Result.Status == ValueStatus::Incomplete)) {
        char ReasonA[ReasonSize];
        const std::size_t Length = DescribeCheck(*dPicture, Bytes.constData(), Result, ReasonA, sizeof ReasonA);
        Answer = {Result.Status, Position + 1, FromBytes(ReasonA, Length), Text};
    } else if (Cut >= 0) {
        Answer = Refusal(Text.left(Cut), Cut + 1, Text[Cut]);
    } else {
        Answer = {ValueStatus::Complete, Position + 1, QString(), Text};
    }
    Answer.Text = Text;
    return Answer;
}

// The text formatted: kpat format's answer. The one place that reads a
// FormatResult.
Verdict LineEditBinding::Format(const QString& Text) {
    if (!pictureCompiles()) return RefusedByPicture(Text);
    int Cut = 0;
    const QByteArray Bytes = Latin1Prefix(Text, &Cut);
    // A character, or the space tried before it, stores at most FormatMaxLength characters each.
    std::vector<char> OutputA(static_cast<std::size_t>(Bytes.size() + 1) * 2 * FormatMaxLength + 1);
    const FormatResult Result = FormatValue(*dPicture, Bytes.constData(), static_cast<std::size_t>(Bytes.size()),
                                            OutputA.data(), OutputA.size());
    const QString Output = FromBytes(OutputA.data(), Result.Length);
    const int Position = static_cast<int>(Result.Position);
    const int MaxLength = dEdit ? dEdit->maxLength() : 32767;
    // The engine's words for the result, from the state the typing reached;
    // asked at once, before the picture is used again.
    std::vector<char> ReasonA(Result.Length * 4 + 2 * ReasonSize);
    std::size_t Column = 0;
    const std::size_t ReasonLength = DescribeFormat(*dPicture, Bytes.constData(), OutputA.data(), Result,
                                                    ReasonA.data(), ReasonA.size(), &Column);
    const QString Reason = FromBytes(ReasonA.data(), ReasonLength);
    Verdict Answer;
    if (Result.CheckDisagrees) {
        // Not the picture's form of the value: refused as a whole.
        Answer = {ValueStatus::Refused, static_cast<int>(Column), Reason, Output};
    } else if (Result.Status == ValueStatus::Refused && Result.OutputFull) {
        Answer = {ValueStatus::Refused, Position + 1, NoRoom(MaxLength), Output};
    } else if (Result.Status == ValueStatus::Refused) {
        Answer = {ValueStatus::Refused, Position + 1, Reason, Output};
    } else if (Cut >= 0) {
        Answer = Refusal(Output, Cut + 1, Text[Cut]);
    } else if (Output.size() > MaxLength) {
        Answer = {ValueStatus::Refused, Position + 1, NoRoom(MaxLength), Output};
    } else if (Result.Status == ValueStatus::Incomplete) {
        Answer = {ValueStatus::Incomplete, Position + 1, Reason, Output};
    } else {
        Answer = {ValueStatus::Complete, Position + 1, QString(), Output};
    }
    Answer.Text = Output;
    return Answer;
}

// How long the formatted text of Prefix is: where its last character ended up.
int LineEditBinding::FormattedLength(const QString& Prefix) {
    return static_cast<int>(Format(Prefix).Text.size());
}

// Letter refused after Taken, which the picture took.
// The engine words it: a Latin-1 letter is the byte the engine would have
// seen, any other character its UTF-8 bytes, which the reason shows as it is.
Verdict LineEditBinding::Refusal(const QString& Taken, int Column, QChar Letter) {
    const QByteArray TakenBytes = Taken.toLatin1();
    ReplayText(*dPicture, TakenBytes.constData(), static_cast<std::size_t>(TakenBytes.size()));
    const QByteArray Key = Letter.unicode() <= 0xFF ? QByteArray(1, static_cast<char>(Letter.unicode()))
                                                    : QString(Letter).toUtf8();
    char ReasonA[ReasonSize];
    const std::size_t Length =
        DescribeRefusedKey(*dPicture, Key.constData(), static_cast<std::size_t>(Key.size()), ReasonA, sizeof ReasonA);
    return {ValueStatus::Refused, Column, QString::fromUtf8(ReasonA, static_cast<qsizetype>(Length)), Taken};
}

Verdict LineEditBinding::RefusedByPicture(const QString& Text) const {
    return {ValueStatus::Refused, 1, dPictureError, Text};
}

}  // namespace kpat
