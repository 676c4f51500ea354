// kpat in a Qt form: a QLineEdit that takes keys as the terminal tester does.
//
//     QLineEdit* Phone = new QLineEdit;
//     auto* Binding = new kpat::LineEditBinding(Phone, "[(###)]###-####");
//     QObject::connect(Binding, &kpat::LineEditBinding::refused, StatusLine, &QLabel::setText);
//
// A key typed at the end of the text (or over a selection that reaches the
// end) is offered to the picture as one typed letter: literals are filled in,
// letters made upper case where the picture says, a space stands for a
// literal. A refused key leaves the text as it was, beeps, flashes the field
// and emits refused() with the reason. Backspace at the end removes the last
// character. Enter reaches the form (returnPressed(), a dialog's default
// button) only when the text is complete. Every other change (paste, drop,
// edits in the middle, undo, setText) is formatted as kpat::FormatValue
// formats a value; a change that cannot be formatted is refused as a key is.
// hasAcceptableInput() is true exactly when the text is complete.
//
// Characters are Latin-1, one character a position; a character beyond
// Latin-1 is refused.
#ifndef KPAT_LINE_EDIT_BINDING_H
#define KPAT_LINE_EDIT_BINDING_H

#include <kpat/picture.h>
#include <kpat/value.h>

#include <QByteArray>
#include <QObject>
#include <QPalette>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <memory>

class QKeyEvent;
class QTimer;

namespace kpat {

// A text judged against the picture, worded as the kpat command words it.
struct Verdict {
    ValueStatus Status = ValueStatus::Refused;
    int Column = 1;  // 1-based: the character refused, or the text's length + 1
    QString Reason;  // "" when complete; "incomplete, expected a digit"; "expected '(', not '5'"
    QString Text;    // the text judged, or what formatting made of it
};

class LineEditBinding : public QObject {
    Q_OBJECT
public:
    // Binds Edit to Picture and becomes Edit's child. Text already in Edit is
    // judged as it stands and left unchanged.
    LineEditBinding(QLineEdit* Edit, const QString& Picture);
    ~LineEditBinding() override;

    // Compiles a new picture and judges the text as it stands. False when it
    // does not compile: then every key and change is refused with the reason.
    bool setPicture(const QString& Picture);
    QString picture() const { return dPictureText; }
    bool pictureCompiles() const;
    // "picture does not compile at column 5: '{' is never closed"; "" when it compiles.
    QString pictureError() const { return dPictureError; }

    QLineEdit* lineEdit() const { return dEdit; }

    // The field's text as it stands, checked as a stored value is.
    const Verdict& current() const { return dCurrent; }
    bool isComplete() const { return dCurrent.Status == ValueStatus::Complete; }
    // The last change that was formatted (paste, edit in the middle, setText),
    // with what formatting made of it.
    const Verdict& lastFormatted() const { return dLastFormatted; }

signals:
    // A key or a change was refused; the text is as it was. Column counts in
    // the text the change would have made.
    void refused(const QString& Reason, int Column);
    // The text's status or reason changed.
    void statusChanged();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    class Validator;
    friend class Validator;

    enum class KeyRole { Other, Letters, Backspace, Enter };
    KeyRole RoleOf(const QKeyEvent& Key) const;
    int TypingPoint() const;

    void TypeAtEnd(QChar Letter);
    void BackspaceAtEnd();
    bool AcceptEnter();
    int ValidateChange(QString& Input, int& Position);

    bool Replays(const QByteArray& Text);
    Verdict Check(const QString& Text);
    Verdict Format(const QString& Text);
    Verdict Refusal(const QString& Taken, int Column, QChar Letter);
    Verdict RefusedByPicture(const QString& Text) const;
    int FormattedLength(const QString& Prefix);

    void Apply(int From, const QString& Added);
    void Refuse(const Verdict& Why);
    void OnTextChanged(const QString& Text);

    QPointer<QLineEdit> dEdit;
    Validator* dValidator;
    QTimer* dFlash;
    QPalette dPalette;  // the field's own palette, put back when a flash ends
    QString dPictureText;
    QString dPictureError;
    std::unique_ptr<KPAT_PictureClass> dPicture;
    QString dAccepted;  // the text the field holds or is about to hold, never reformatted
    Verdict dCurrent;
    Verdict dLastFormatted;
};

}  // namespace kpat

#endif
