// picmask in a Qt form: a QLineEdit typed through the engine's field model,
// and a QValidator for the places a binding cannot reach.
//
//     QLineEdit* Phone = new QLineEdit;
//     auto* Binding = new picmask::LineEditBinding(Phone, "(###) ###-####");
//     QObject::connect(Binding, &picmask::LineEditBinding::refused, StatusLine, &QLabel::setText);
//
// Every key and change goes through picmask::Field, as in a page with
// attach(): a key typed anywhere, Backspace and Delete, pastes, drops, cuts,
// undo and redo, and setText() (formatted as a raw value: separators the
// picture has no place for are left out). The edit is the one that was
// made: a key or a paste over the selection as it was, insert() at the
// caret, setText() as a whole new value with the caret at its end. Forgiving by default: '5' in an
// empty phone field gives "(5", a typed ')' steps over the one the picture
// filled in, an edit in the middle keeps the typed characters. setStrict()
// types as the terminal tester does.
//
// A refused key or change leaves the text, caret and selection as they
// were, beeps, flashes the field, emits refused() with the reason, and
// QLineEdit::inputRejected(). A refused setText() is refused the same way.
// Enter reaches the form (returnPressed(), a dialog's default button) only
// when the text is complete; hasAcceptableInput() is true exactly then.
//
// Text crosses as UTF-8, as in the browser and PostgreSQL doors: a mask
// character takes one byte, and the bytes of one character are typed
// together, never with a literal between them.
//
// picmask::PictureValidator is a plain QValidator of a picture (for item
// delegates, QInputDialog, an editable QComboBox): validate() judges the
// text without changing it, fixup() formats it.
#ifndef PICMASK_LINE_EDIT_BINDING_H
#define PICMASK_LINE_EDIT_BINDING_H

// X11's Xlib.h defines Status as a macro; the engine's results have members
// of that name. The engine's headers are read without it, and it is put back.
#pragma push_macro("Status")
#undef Status
#include <picmask/field.h>
#include <picmask/value.h>

#include <QByteArray>
#include <QLineEdit>
#include <QMetaType>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QValidator>

#include <memory>

class QKeyEvent;
class QTimer;

namespace picmask {

// A text judged against the picture, worded as the picmask command words it.
struct Verdict {
    ValueStatus Status = ValueStatus::Refused;
    int Column = 1;  // as the picmask command reports it: 1-based, in bytes of UTF-8
    QString Reason;  // "" when complete; "incomplete, expected a digit"; "expected '(', not '5'"
    QString Text;    // the text judged, or what formatting made of it
    bool operator==(const Verdict& Other) const {
        return Status == Other.Status && Column == Other.Column && Reason == Other.Reason && Text == Other.Text;
    }
};

// A compiled picture for Qt text: the engine's answers for QStrings.
class PictureValidator : public QValidator {
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture NOTIFY pictureChanged)
    Q_PROPERTY(bool strict READ strict WRITE setStrict)
    Q_PROPERTY(bool canonical READ canonical WRITE setCanonical)
public:
    explicit PictureValidator(const QString& Picture, QObject* parent = nullptr);
    ~PictureValidator() override;

    // Compiles a new picture; false when it does not compile (then every
    // text is refused with pictureError()).
    bool setPicture(const QString& Picture);
    QString picture() const { return dPictureText; }
    bool pictureCompiles() const;
    // "picture does not compile at column 5: '{' is never closed"; "" when it compiles.
    QString pictureError() const { return dPictureError; }
    // Strict: format as the terminal tester types (separators are not left out).
    void setStrict(bool Strict) { dStrict = Strict; }
    bool strict() const { return dStrict; }
    // Canonical: a text is complete only when it is exactly what typing it
    // stores ("Mon", not "mon"), as picmask check --canonical; for stored data.
    void setCanonical(bool Canonical) { dCanonical = Canonical; }
    bool canonical() const { return dCanonical; }

    // Acceptable when complete, Intermediate when incomplete, Invalid when
    // refused. Input and Position are left as they are.
    State validate(QString& Input, int& Position) const override;
    // The text formatted, when it formats; else left as it is.
    void fixup(QString& Input) const override;

    // picmask check's and picmask format's answers for a text.
    Verdict check(const QString& Text) const;
    Verdict format(const QString& Text) const;

    // The compiled picture, for a field model; null when it does not compile.
    KPAT_PictureClass* compiled() const { return dPicture.get(); }

signals:
    void pictureChanged(const QString& Picture);

private:
    Verdict Refused(const QString& Text) const;
    Verdict Answered(const QString& Text) const;
    QString dPictureText;
    QString dPictureError;
    bool dStrict = false;
    bool dCanonical = false;
    // The engine's state changes as it answers, also for a const question.
    struct PictureDeleter {
        void operator()(KPAT_PictureClass* PictureP) const;
    };
    std::unique_ptr<KPAT_PictureClass, PictureDeleter> dPicture;
    mutable ValueAnswer dAnswer;  // the last check's or format's
};

class LineEditBinding : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture NOTIFY pictureChanged)
    Q_PROPERTY(bool strict READ strict WRITE setStrict)
    Q_PROPERTY(picmask::Verdict state READ current NOTIFY statusChanged)
    Q_PROPERTY(bool complete READ isComplete NOTIFY statusChanged)
public:
    // Binds Edit to Picture. The binding's parent is Parent, or Edit when
    // none is given. Text already in Edit is formatted as setText() formats;
    // text the picture refuses stays in sight, judged as it stands, until
    // the first change.
    LineEditBinding(QLineEdit* Edit, const QString& Picture, QObject* Parent = nullptr);
    ~LineEditBinding() override;

    // Compiles a new picture and formats the text as it stands. False when
    // it does not compile: then every key and change is refused with the reason.
    bool setPicture(const QString& Picture);
    QString picture() const;
    bool pictureCompiles() const;
    QString pictureError() const;
    void setStrict(bool Strict);
    bool strict() const;

    QLineEdit* lineEdit() const { return dEdit; }
    const PictureValidator& validator() const { return *dPicture; }

    // The field's text as it stands, checked as a stored value is.
    const Verdict& current() const { return dCurrent; }
    bool isComplete() const { return dCurrent.Status == ValueStatus::Complete; }
    // What is left to type: the fixed shape of the rest with Blank for each
    // position to fill ("___-____"), or the "expected ..." words.
    QString rest(QChar Blank = QLatin1Char('_')) const;
    // False once another validator or an input mask was set on the line edit:
    // the binding then stands aside (and has said why, once, with qWarning).
    bool isBound() const { return dBound; }

signals:
    // A key or a change was refused; the text is as it was. Column is the
    // 1-based character (UTF-16 unit, as QString counts) where the change was
    // made, or for Enter where the text falls short; a Verdict's Column, as
    // the picmask command's, counts bytes of UTF-8.
    void refused(const QString& Reason, int Column);
    // The text's status or reason changed.
    void statusChanged(const picmask::Verdict& State);
    void pictureChanged(const QString& Picture);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    class ChangeValidator;
    friend class ChangeValidator;

    bool StillBound();
    bool HandleKey(const QKeyEvent& Key);
    int ValidateChange(QString& Input, int& Position);
    FieldChange EditMadeBy(const QString& Input, int Position);
    bool AcceptEnter();

    FieldChange Edit(int Operation, const QString& Text, int Anchor, int Caret);
    void Show(const FieldChange& Change);
    void RefuseChange(const FieldChange& Change);
    void Refuse(const QString& Reason, int Column);
    void MakeField();
    void OnTextChanged(const QString& Text);
    void RecordSelection();

    QPointer<QLineEdit> dEdit;
    QObject* dWatched;  // the line edit as an object, compared without a cast while it is destroyed
    PictureValidator* dPicture;
    ChangeValidator* dValidator;
    std::unique_ptr<Field> dField;
    std::size_t dCapacity = 0;  // the field's room: the line edit's maxLength when it was made
    QString dFieldText;  // dField's text as a QString
    QString dShown;      // the text the line edit shows as far as the binding knows
    QTimer* dFlash;
    QPalette dPalette;   // the field's own palette, put back when a flash ends
    Verdict dCurrent;
    bool dBound = true;
    bool dApplying = false;  // the binding is putting the field's text in the line edit
    // The selection over dShown as last seen: what a change QLineEdit makes starts from.
    int dAnchor = 0;
    int dCaret = 0;
    bool dRestoreSelection = false;  // a refused change: put dAnchor and dCaret back once the text is back
};

}  // namespace picmask

Q_DECLARE_METATYPE(picmask::Verdict)

#pragma pop_macro("Status")

#endif
