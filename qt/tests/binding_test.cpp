// The binding driven by real key events in a shown QLineEdit, offscreen:
// strict typing against the terminal tester, the shared typing scripts, and
// what a Qt form relies on.
#include <picmask/line_edit_binding.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QIntValidator>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "dialogue.h"

namespace {

constexpr char Backspace = '\b';
constexpr char Enter = '\r';

const char* const Phone = "(###) ###-####";

// A shown window with one line edit bound to a picture.
struct Field {
    explicit Field(const QString& Picture, bool Strict = false) {
        auto* Layout = new QVBoxLayout(&Window);
        Edit = new QLineEdit;
        Layout->addWidget(Edit);
        Binding = new picmask::LineEditBinding(Edit, Picture);
        Binding->setStrict(Strict);
        Window.show();
        Window.activateWindow();
        Edit->setFocus();
        Refusals = std::make_unique<QSignalSpy>(Binding, &picmask::LineEditBinding::refused);
        Entered = std::make_unique<QSignalSpy>(Edit, &QLineEdit::returnPressed);
    }

    // Each byte a key press: '\b' Backspace, '\r' Enter, others their character.
    void Type(const std::string& Keys) {
        for (char Key : Keys) {
            if (Key == Backspace) QTest::keyClick(Edit, Qt::Key_Backspace);
            else if (Key == Enter) QTest::keyClick(Edit, Qt::Key_Return);
            else QTest::keyClick(Edit, Key);
        }
    }

    void Paste(const QString& Text) {
        QGuiApplication::clipboard()->setText(Text);
        QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
    }

    QString LastReason() const { return Refusals->isEmpty() ? QString() : Refusals->last().at(0).toString(); }
    int LastColumn() const { return Refusals->isEmpty() ? 0 : Refusals->last().at(1).toInt(); }

    QWidget Window;
    QLineEdit* Edit;
    picmask::LineEditBinding* Binding;
    std::unique_ptr<QSignalSpy> Refusals;
    std::unique_ptr<QSignalSpy> Entered;
};

// The line edit's selection: the caret is the end that moves.
void SelectionOf(const QLineEdit& Edit, int* Anchor, int* Caret) {
    *Caret = Edit.cursorPosition();
    *Anchor = *Caret;
    if (!Edit.hasSelectedText()) return;
    const int Start = Edit.selectionStart();
    *Anchor = *Caret == Start ? Start + static_cast<int>(Edit.selectedText().size()) : Start;
}

// Keys with the text they type, any character.
void TypeText(QLineEdit* Edit, const QString& Text) {
    for (QChar Key : Text) QTest::sendKeyEvent(QTest::Click, Edit, Qt::Key_unknown, QString(Key), Qt::NoModifier);
}

// The terminal tester's dialogue on a console that is not a screen, which
// records the text and the number of beeps each time it reads a key.
class RecordingConsole final : public picmask_tester::Console {
public:
    struct State {
        std::string Text;
        int Beeps;
    };

    RecordingConsole(std::string PictureText, const std::string& Keys)
        : Picture(std::move(PictureText)), KeysLeft(Keys) {}

    int ReadKey() override {
        States.push_back({Text, Beeps});
        if (KeysLeft.empty()) return picmask_tester::KeyEnd;
        const char Key = KeysLeft.front();
        KeysLeft.erase(0, 1);
        return static_cast<unsigned char>(Key);
    }

    picmask_tester::LineStatus ReadLine(char* BufferA, std::size_t Size) override {
        if (PictureGiven) {
            States.push_back({Text, Beeps});
            InputEnded = true;  // only an accepted Enter asks for the next picture
            return picmask_tester::LineStatus::End;
        }
        PictureGiven = true;
        if (Picture.size() + 1 > Size) return picmask_tester::LineStatus::TooLong;
        std::memcpy(BufferA, Picture.c_str(), Picture.size() + 1);
        return picmask_tester::LineStatus::Line;
    }

    // The typed line follows "\n:"; a prompt or message starts on a line of its own.
    void Write(const char* TextP) override {
        if (std::strcmp(TextP, "\n:") == 0) {
            Text.clear();
            Typing = true;
        } else if (TextP[0] == '\n') {
            Typing = false;
        } else if (Typing) {
            Text += TextP;
        }
    }
    void Beep() override { ++Beeps; }
    int Width() override { return 0; }
    void ClearRows(int) override { QFAIL("cursor moved on a console that is not a screen"); }

    std::vector<State> States;  // before the first key, then after each key
    bool InputEnded = false;

private:
    std::string Picture;
    std::string KeysLeft;
    bool PictureGiven = false;
    std::string Text;
    bool Typing = false;
    int Beeps = 0;
};

class BindingTest : public QObject {
    Q_OBJECT
private slots:
    void typesAsTheTester_data();
    void typesAsTheTester();
    void answersTheTypingScripts();
    void readmeExample();
    void refusedKeyLeavesTheTextAndSaysWhy_data();
    void refusedKeyLeavesTheTextAndSaysWhy();
    void pasteAndUndo();
    void callsAreTheEditsTheyMake();
    void editsInTheMiddle_data();
    void editsInTheMiddle();
    void enterReachesTheDialogOnlyWhenComplete();
    void pictureThatDoesNotCompile();
    void maxLength();
    void textAlreadyThereIsFormatted();
    void refusedSetTextLeavesTheTextAsItWas();
    void textCrossesAsUtf8();
    void pictureValidatorJudgesAndFixesUp();
    void propertiesAndSignals();
    void anotherValidatorLaterIsToldOf();
    void deletingAShownLineEditFirstIsClean();
    void bindingGoneLeavesAPlainLineEdit();
};

void BindingTest::typesAsTheTester_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("keys");
    const char* const Date = "{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec} #[#];, ####";
    const char* const Weekday = "{Mon,T{ue,hu},Wed,Fri,S{at,un}}";
    struct Row {
        const char* Name;
        const char* Picture;
        const char* Keys;
    };
    const Row RowsA[] = {
        {"phone, space for the literal", Phone, "5 5551234567\r"},
        {"phone, typed literals", Phone, "(555) 123-4567\r"},
        {"phone, Enter early", Phone, "(555\r123\b\b\b\b\b\b\b\b\r"},
        {"phone, backspace over filled-in literals", Phone, " 555\b\b1 12-"},
        {"optional area code", "[(###)]###-####", "(5551234567\r"},
        {"no area code", "[(###)]###-####", "1234567\r"},
        {"weekday", Weekday, "thx\bu\r"},
        {"weekday refused", Weekday, "xmOn\r"},
        {"date", Date, "jun 3 2000\r"},
        {"date, two digits", Date, "dex\bc 12, 1999\r"},
        {"licence code upper-cased", "&&&-####", "abc-12\b\b34x56\r"},
        {"digits", "*#", "12a3\b\b\r"},
        {"escaped literal", "A;#B", "a#b\r"},
        {"spaces for literals", "A;#B", "   \r"},
        {"alternatives", "{&,b@}", "b1\r"},
        {"repetition then literal", "*?s", "cats\r"},
        {"zip code", "#####[-####]", "123456789\r"},
        {"nested repetitions", "*{*{*#-}:}", "1-2-:3-:\r"},
        {"exact count", "*3#", "1234\b\b\b\b\b\r"},
    };
    for (const Row& R : RowsA) QTest::newRow(R.Name) << R.Picture << R.Keys;
}

void BindingTest::typesAsTheTester() {
    QFETCH(QString, picture);
    QFETCH(QString, keys);
    const std::string Keys = keys.toStdString();
    RecordingConsole Tester(picture.toStdString(), Keys);
    picmask_tester::RunDialogue(Tester);
    QCOMPARE(Tester.States.size(), Keys.size() + 1);

    Field F(picture, true);
    for (std::size_t Index = 0; Index < Keys.size(); ++Index) {
        F.Type(std::string(1, Keys[Index]));
        const RecordingConsole::State& After = Tester.States[Index + 1];
        const QByteArray Where = "after key " + QByteArray::number(static_cast<int>(Index) + 1);
        QVERIFY2(F.Edit->text() == QString::fromLatin1(After.Text.c_str()),
                 Where + ": " + F.Edit->text().toLatin1() + " instead of " + After.Text.c_str());
        QVERIFY2(F.Refusals->count() == After.Beeps, Where + ": refusals and beeps differ");
    }
    QCOMPARE(F.Entered->count(), Tester.InputEnded ? 1 : 0);
}

// The shared typing scripts, typed into the line edit as a user would.
void BindingTest::answersTheTypingScripts() {
    QFile File(PICMASK_TYPING_FILE);
    QVERIFY2(File.open(QIODevice::ReadOnly), PICMASK_TYPING_FILE);
    const QList<QByteArray> Lines = File.readAll().split('\n');
    std::unique_ptr<Field> F;
    QString Script;
    int Steps = 0;
    for (int Number = 2; Number <= Lines.size(); ++Number) {
        if (Lines[Number - 1].isEmpty()) continue;
        const QStringList C = QString::fromUtf8(Lines[Number - 1]).split('\t');
        QCOMPARE(C.size(), 12);
        const QString& Action = C[3];
        const QString& Argument = C[4];
        if (C[0] != Script) {
            Script = C[0];
            F.reset(new Field(C[1], C[2] == "strict"));
        }
        const int RefusalsBefore = static_cast<int>(F->Refusals->count());
        if (Action == "type") {
            TypeText(F->Edit, Argument);
        } else if (Action == "paste") {
            F->Paste(Argument);
        } else if (Action == "set") {
            F->Edit->setText(Argument);
        } else if (Action == "backspace") {
            QTest::keyClick(F->Edit, Qt::Key_Backspace);
        } else if (Action == "delete") {
            QTest::keyClick(F->Edit, Qt::Key_Delete);
        } else if (Action == "select") {
            const QStringList Ends = Argument.split(' ');
            const int Anchor = Ends[0].toInt();
            F->Edit->setSelection(Anchor, Ends[1].toInt() - Anchor);
        } else {
            QFAIL(qPrintable("no action " + Action));
        }
        const QByteArray Where = "typing.tsv:" + QByteArray::number(Number) + ": " + Script.toUtf8() + " " +
                                 Action.toUtf8() + " '" + Argument.toUtf8() + "'";
        const bool Refused = F->Refusals->count() > RefusalsBefore;
        QVERIFY2(F->Edit->text() == C[5], Where + ": text " + F->Edit->text().toUtf8());
        const QString Text = F->Edit->text();
        auto Characters = [&Text](int Units) { return static_cast<int>(Text.left(Units).toUcs4().size()); };
        int Anchor = 0;
        int Caret = 0;
        SelectionOf(*F->Edit, &Anchor, &Caret);
        QVERIFY2(Characters(Caret) == C[6].toInt(), Where + ": caret " + QByteArray::number(Characters(Caret)));
        QVERIFY2(Characters(Anchor) == C[10].toInt(), Where + ": anchor " + QByteArray::number(Characters(Anchor)));
        QVERIFY2((Refused ? "refused" : "taken") == C[7], Where + ": " + (Refused ? "refused" : "taken"));
        const QString Reason = Refused ? F->Refusals->at(RefusalsBefore).at(0).toString() : QString("-");
        QVERIFY2(Reason == C[8], Where + ": reason " + Reason.toUtf8());
        const QString Column =
            Refused ? QString::number(Characters(F->Refusals->at(RefusalsBefore).at(1).toInt() - 1) + 1) : "-";
        QVERIFY2(Column == C[11], Where + ": column " + Column.toUtf8());
        QVERIFY2((F->Binding->isComplete() ? "complete" : "incomplete") == C[9], Where + ": status");
        ++Steps;
    }
    QVERIFY(Steps > 20);
}

// The README's worked example: digits only, the literals come by themselves.
void BindingTest::readmeExample() {
    Field F(Phone);
    QVERIFY(!F.Edit->hasAcceptableInput());
    F.Type("555");
    QCOMPARE(F.Edit->text(), QString("(555) "));
    F.Type("\r");
    QCOMPARE(F.Entered->count(), 0);
    QCOMPARE(F.LastReason(), QString("incomplete, expected a digit"));
    QCOMPARE(F.LastColumn(), 7);
    QVERIFY(!F.Edit->hasAcceptableInput());
    // Enter is told in characters, as every other refusal: after "é" (two bytes) it is column 2.
    Field Accented("@@#");
    TypeText(Accented.Edit, QString::fromUtf8("\xc3\xa9"));
    Accented.Type("\r");
    QCOMPARE(Accented.LastReason(), QString("incomplete, expected a digit"));
    QCOMPARE(Accented.LastColumn(), 2);
    F.Type(") 123-4567");
    QCOMPARE(F.Edit->text(), QString("(555) 123-4567"));
    QVERIFY(F.Edit->hasAcceptableInput());
    QVERIFY(F.Binding->isComplete());
    F.Type("\r");
    QCOMPARE(F.Entered->count(), 1);
    QCOMPARE(F.Refusals->count(), 1);
}

void BindingTest::refusedKeyLeavesTheTextAndSaysWhy_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("then");  // a key taken after the refusal, and the text it makes
    QTest::addColumn<QString>("after");
    QTest::newRow("letter first") << Phone << "" << "x" << "expected a digit, not 'x'" << "5" << "(5";
    QTest::newRow("digit after letters") << "&&&-####" << "abc1" << "x" << "expected a digit, not 'x'"
                                         << "2" << "ABC-12";
    QTest::newRow("alternatives") << "{Mon,T{ue,hu},Wed,Fri,S{at,un}}" << "T" << "x"
                                  << "expected 'h' or 'u', not 'x'" << "h" << "Thu";
    QTest::newRow("nothing more") << "*3#" << "123" << "4" << "expected nothing more, not '4'" << "" << "123";
    QTest::newRow("three bytes for one mask character") << "@" << "" << QString(QChar(0x20AC))
                                                        << "expected any character, not '€'" << "e" << "e";
    // One character beyond the Basic Multilingual Plane, two UTF-16 units: one refusal.
    QTest::newRow("beyond the BMP") << "#" << "" << QString::fromUtf8("\xf0\x9f\x98\x80")
                                    << QString::fromUtf8("expected a digit, not '\xf0\x9f\x98\x80'") << "1" << "1";
}

void BindingTest::refusedKeyLeavesTheTextAndSaysWhy() {
    QFETCH(QString, picture);
    QFETCH(QString, before);
    QFETCH(QString, key);
    QFETCH(QString, reason);
    QFETCH(QString, then);
    QFETCH(QString, after);
    Field F(picture);
    QSignalSpy Rejected(F.Edit, &QLineEdit::inputRejected);
    F.Type(before.toStdString());
    const QString Text = F.Edit->text();
    QCOMPARE(F.Refusals->count(), 0);
    QTest::sendKeyEvent(QTest::Click, F.Edit, Qt::Key_unknown, key, Qt::NoModifier);
    QCOMPARE(F.Edit->text(), Text);
    QCOMPARE(F.Refusals->count(), 1);
    QCOMPARE(F.LastReason(), reason);
    QCOMPARE(Rejected.count(), 1);
    F.Type(then.toStdString());
    QCOMPARE(F.Edit->text(), after);
    QCOMPARE(F.Refusals->count(), 1);
}

// Pasted text is formatted; a paste with a letter where a digit goes is
// refused whole; undo goes back to the text before a change.
void BindingTest::pasteAndUndo() {
    Field F(Phone);
    F.Paste("813.448.4801");
    QCOMPARE(F.Edit->text(), QString("(813) 448-4801"));
    QCOMPARE(F.Edit->cursorPosition(), 14);
    QVERIFY(F.Edit->hasAcceptableInput());

    Field Refused(Phone);
    Refused.Type("5");
    Refused.Paste("55-12a4");
    QCOMPARE(Refused.Edit->text(), QString("(5"));
    QCOMPARE(Refused.Refusals->count(), 1);
    QCOMPARE(Refused.LastReason(), QString("expected a digit, not 'a'"));

    Field Middle("*#");
    Middle.Type("1234");
    QTest::keyClick(Middle.Edit, Qt::Key_Left);
    QTest::keyClick(Middle.Edit, Qt::Key_Left);
    Middle.Paste("99");
    QCOMPARE(Middle.Edit->text(), QString("129934"));
    QCOMPARE(Middle.Edit->cursorPosition(), 4);
    QTest::keyClick(Middle.Edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Middle.Edit->text(), QString("1234"));

    // Select all and type: the key takes the place of everything.
    QTest::keyClick(F.Edit, Qt::Key_A, Qt::ControlModifier);
    F.Type("9");
    QCOMPARE(F.Edit->text(), QString("(9"));
}

// QLineEdit's own calls are the edits they make: insert() at the caret,
// backspace() as the Backspace key (over the literals the picture filled
// in), a word deleted as a selection.
void BindingTest::callsAreTheEditsTheyMake() {
    Field Digits("*#");
    Digits.Type("1234");
    Digits.Edit->setCursorPosition(2);
    Digits.Edit->insert("9");
    QCOMPARE(Digits.Edit->text(), QString("12934"));
    QCOMPARE(Digits.Edit->cursorPosition(), 3);

    Field F(Phone);
    F.Edit->setText("5551234567");
    F.Edit->setCursorPosition(10);
    F.Edit->backspace();
    QCOMPARE(F.Edit->text(), QString("(555) 124-567"));
    QCOMPARE(F.Edit->cursorPosition(), 8);
    F.Edit->setCursorPosition(4);
    F.Edit->del();
    QCOMPARE(F.Edit->text(), QString("(555) 245-67"));

    Field Words("*@");
    Words.Type("ab cd");
    QTest::keyClick(Words.Edit, Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(Words.Edit->text(), QString("ab "));
    QCOMPARE(Words.Edit->cursorPosition(), 3);
    QCOMPARE(Words.Refusals->count(), 0);
}

// A key in the middle goes in where the caret is; the characters typed after
// it move along, the literals stay where the picture has them.
void BindingTest::editsInTheMiddle_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("lefts");      // Left presses from the end
    QTest::addColumn<bool>("selectOne");  // Shift+Right after them
    QTest::addColumn<QString>("key");     // a character, "del" or "bs"
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("reason");  // of the refusal, when the text stays
    QTest::newRow("replace a digit") << Phone << "5551234567" << 7 << true << "9" << "(555) 193-4567" << 8 << "";
    QTest::newRow("insert a digit") << "*#" << "1234" << 2 << false << "9" << "12934" << 3 << "";
    QTest::newRow("delete a digit") << "*#" << "1234" << 4 << false << "del" << "234" << 0 << "";
    QTest::newRow("backspace over a literal") << Phone << "5551234567" << 4 << false << "bs" << "(555) 124-567"
                                              << 8 << "";
    QTest::newRow("upper-cased in the middle") << "&&&-####" << "abc12" << 5 << true << "x" << "AXC-12" << 2 << "";
    QTest::newRow("no room for the digits after") << Phone << "5551234567" << 13 << false << "9" << "(555) 123-4567"
                                                  << 1 << "expected nothing more, not '7'";
}

void BindingTest::editsInTheMiddle() {
    QFETCH(QString, picture);
    QFETCH(QString, before);
    QFETCH(int, lefts);
    QFETCH(bool, selectOne);
    QFETCH(QString, key);
    QFETCH(QString, after);
    QFETCH(int, cursor);
    QFETCH(QString, reason);
    Field F(picture);
    F.Type(before.toStdString());
    for (int Index = 0; Index < lefts; ++Index) QTest::keyClick(F.Edit, Qt::Key_Left);
    if (selectOne) QTest::keyClick(F.Edit, Qt::Key_Right, Qt::ShiftModifier);
    if (key == "del") QTest::keyClick(F.Edit, Qt::Key_Delete);
    else if (key == "bs") QTest::keyClick(F.Edit, Qt::Key_Backspace);
    else QTest::keyClicks(F.Edit, key);
    QCOMPARE(F.Edit->text(), after);
    QCOMPARE(F.Edit->cursorPosition(), cursor);
    QCOMPARE(F.LastReason(), reason);
    QCOMPARE(F.Refusals->count(), reason.isEmpty() ? 0 : 1);
}

// Enter in an incomplete field is refused before the dialog sees it; once
// the text is complete it presses the default button.
void BindingTest::enterReachesTheDialogOnlyWhenComplete() {
    QDialog Dialog;
    auto* Layout = new QVBoxLayout(&Dialog);
    auto* Edit = new QLineEdit;
    auto* Ok = new QPushButton("OK");
    Ok->setDefault(true);
    Layout->addWidget(Edit);
    Layout->addWidget(Ok);
    QObject::connect(Ok, &QPushButton::clicked, &Dialog, &QDialog::accept);
    auto* Binding = new picmask::LineEditBinding(Edit, "#####[-####]");
    QSignalSpy Accepted(&Dialog, &QDialog::accepted);
    QSignalSpy Status(Binding, &picmask::LineEditBinding::statusChanged);
    Dialog.show();
    Edit->setFocus();
    QTest::keyClicks(Edit, "1234");
    QTest::keyClick(Edit, Qt::Key_Return);
    QCOMPARE(Accepted.count(), 0);
    QVERIFY(Dialog.isVisible());
    QVERIFY(!Edit->hasAcceptableInput());
    QTest::keyClicks(Edit, "5");
    QVERIFY(Edit->hasAcceptableInput());
    QVERIFY(Status.count() >= 2);
    QTest::keyClicks(Edit, "-");
    QVERIFY(!Edit->hasAcceptableInput());
    QTest::keyClick(Edit, Qt::Key_Backspace);
    QVERIFY(Edit->hasAcceptableInput());
    QTest::keyClick(Edit, Qt::Key_Return);
    QCOMPARE(Accepted.count(), 1);
}

void BindingTest::pictureThatDoesNotCompile() {
    Field F("{Mon");
    QVERIFY(!F.Binding->pictureCompiles());
    QCOMPARE(F.Binding->pictureError(), QString("picture does not compile at column 1: '{' is never closed"));
    F.Type("M");
    QCOMPARE(F.Edit->text(), QString());
    QCOMPARE(F.LastReason(), F.Binding->pictureError());
    F.Paste("Mon");
    QCOMPARE(F.Edit->text(), QString());
    QCOMPARE(F.Refusals->count(), 2);
    QVERIFY(!F.Edit->hasAcceptableInput());

    QVERIFY(F.Binding->setPicture("{Mon}"));
    QCOMPARE(F.Binding->pictureError(), QString());
    F.Type("mon");
    QCOMPARE(F.Edit->text(), QString("Mon"));
    QVERIFY(F.Edit->hasAcceptableInput());

    // A new picture judges the text as it stands.
    QVERIFY(F.Binding->setPicture("{Tue}"));
    QCOMPARE(F.Edit->text(), QString("Mon"));
    QCOMPARE(F.Binding->current().Reason, QString("expected 'T', not 'M'"));
    QVERIFY(!F.Edit->hasAcceptableInput());
    QVERIFY(!F.Binding->setPicture(QString("#") + QChar(0x00E9)));
    QCOMPARE(F.Binding->pictureError().left(38), QString("picture does not compile at column 2: "));
}

// The line edit's maxLength bounds the text in bytes of UTF-8, filled-in
// literals included, also when it is set after the binding.
void BindingTest::maxLength() {
    Field F("*#");
    F.Edit->setMaxLength(3);
    F.Type("1234");
    QCOMPARE(F.Edit->text(), QString("123"));
    QCOMPARE(F.LastReason(), QString("no room for more than 3 characters"));
    QCOMPARE(F.LastColumn(), 4);

    Field Literals("#-#-#");
    Literals.Edit->setMaxLength(4);
    Literals.Type("12");
    QCOMPARE(Literals.Edit->text(), QString("1-2-"));
    Literals.Type("\b\b");
    QCOMPARE(Literals.Edit->text(), QString());
    Literals.Paste("123");
    QCOMPARE(Literals.Edit->text(), QString());
    QCOMPARE(Literals.LastReason(), QString("no room for more than 4 characters"));
}

// A value already in the line edit is formatted as setText formats; one the
// picture refuses stays in sight, judged as it stands, until a key replaces it.
void BindingTest::textAlreadyThereIsFormatted() {
    QLineEdit Edit("813.448.4801");
    new picmask::LineEditBinding(&Edit, Phone);
    QCOMPARE(Edit.text(), QString("(813) 448-4801"));
    QVERIFY(Edit.hasAcceptableInput());

    QLineEdit Stored("abc");
    auto* Binding = new picmask::LineEditBinding(&Stored, Phone);
    QCOMPARE(Stored.text(), QString("abc"));
    QCOMPARE(Binding->current().Status, picmask::ValueStatus::Refused);
    QCOMPARE(Binding->current().Reason, QString("expected '(', not 'a'"));
    QTest::keyClick(&Stored, Qt::Key_5);
    QCOMPARE(Stored.text(), QString("(5"));
}

// setText formats; a value the picture refuses is refused as a paste is,
// and the text stays what it was, so a later refused paste is refused too.
void BindingTest::refusedSetTextLeavesTheTextAsItWas() {
    Field F(Phone);
    F.Edit->setText("555-1234");
    QCOMPARE(F.Edit->text(), QString("(555) 123-4"));
    F.Edit->setText("abc");
    QCOMPARE(F.Edit->text(), QString("(555) 123-4"));
    QCOMPARE(F.LastReason(), QString("expected a digit, not 'a'"));
    F.Paste("abc");
    QCOMPARE(F.Edit->text(), QString("(555) 123-4"));
    QCOMPARE(F.Refusals->count(), 2);
}

// UTF-8, as the page and the database see text: 'é' takes two mask characters.
void BindingTest::textCrossesAsUtf8() {
    Field Four("@@@@");
    TypeText(Four.Edit, QString::fromUtf8("caf\xc3\xa9"));
    QCOMPARE(Four.Edit->text(), QString("caf"));
    QCOMPARE(Four.LastReason(), QString::fromUtf8("expected any character, not '\xc3\xa9'"));
    Field Five("@@@@@");
    TypeText(Five.Edit, QString::fromUtf8("caf\xc3\xa9"));
    QCOMPARE(Five.Edit->text(), QString::fromUtf8("caf\xc3\xa9"));
    QVERIFY(Five.Binding->isComplete());
    // No literal between the bytes of one character.
    Field Dashed("@-@");
    TypeText(Dashed.Edit, QString::fromUtf8("\xc3\xa9"));
    QCOMPARE(Dashed.Edit->text(), QString());
}

// A plain QValidator: validate() only judges, fixup() formats, and
// QLineEdit calls fixup() on Enter.
void BindingTest::pictureValidatorJudgesAndFixesUp() {
    picmask::PictureValidator Validator(Phone);
    QString Input = "813.448.4801";
    int Position = 3;
    QCOMPARE(Validator.validate(Input, Position), QValidator::Intermediate);
    QCOMPARE(Input, QString("813.448.4801"));
    QCOMPARE(Position, 3);
    Validator.fixup(Input);
    QCOMPARE(Input, QString("(813) 448-4801"));
    QCOMPARE(Validator.validate(Input, Position), QValidator::Acceptable);
    QString Letters = "abc";
    QCOMPARE(Validator.validate(Letters, Position), QValidator::Invalid);
    Validator.fixup(Letters);
    QCOMPARE(Letters, QString("abc"));

    QLineEdit Edit;
    Edit.setValidator(new picmask::PictureValidator(Phone, &Edit));
    QSignalSpy Entered(&Edit, &QLineEdit::returnPressed);
    Edit.show();
    QTest::keyClicks(&Edit, "555x1234567");
    QCOMPARE(Edit.text(), QString("5551234567"));
    QTest::keyClick(&Edit, Qt::Key_Return);
    QCOMPARE(Edit.text(), QString("(555) 123-4567"));
    QCOMPARE(Entered.count(), 1);

    // Canonical: only the form typing stores is acceptable; fixup makes it.
    picmask::PictureValidator Days("{Mon,Tue}");
    QString Day = "mon";
    QCOMPARE(Days.validate(Day, Position), QValidator::Acceptable);
    Days.setCanonical(true);
    QCOMPARE(Days.validate(Day, Position), QValidator::Intermediate);
    QCOMPARE(Days.check(Day).Reason, QString("complete, but stored as 'Mon'"));
    Days.fixup(Day);
    QCOMPARE(Day, QString("Mon"));
    QCOMPARE(Days.validate(Day, Position), QValidator::Acceptable);
}

void BindingTest::propertiesAndSignals() {
    QObject Owner;
    QLineEdit Edit;
    auto* Binding = new picmask::LineEditBinding(&Edit, Phone, &Owner);
    QCOMPARE(Binding->parent(), &Owner);
    QCOMPARE(Binding->property("picture").toString(), QString(Phone));
    QSignalSpy Status(Binding, &picmask::LineEditBinding::statusChanged);
    QVERIFY(Binding->setProperty("picture", "#-#"));
    QTest::keyClicks(&Edit, "12");
    QCOMPARE(Edit.text(), QString("1-2"));
    QCOMPARE(Binding->property("complete").toBool(), true);
    const picmask::Verdict State = Binding->property("state").value<picmask::Verdict>();
    QCOMPARE(State.Status, picmask::ValueStatus::Complete);
    QVERIFY(!Status.isEmpty());
    QCOMPARE(Status.last().at(0).value<picmask::Verdict>().Text, QString("1-2"));
    QCOMPARE(Binding->rest(), QString());
    // A new picture formats the text as it stands: "1-2" becomes "(1-2)".
    QVERIFY(Binding->setProperty("picture", "(#-#)"));
    QCOMPARE(Edit.text(), QString("(1-2)"));
    QCOMPARE(Binding->rest(), QString());
}

// A validator or an input mask set later takes the line edit's changes: the
// binding says so and stands aside instead of fighting it.
void BindingTest::anotherValidatorLaterIsToldOf() {
    Field F(Phone);
    F.Edit->setValidator(new QIntValidator(F.Edit));
    QTest::ignoreMessage(QtWarningMsg, "picmask::LineEditBinding: another validator or an input mask was set on the "
                                       "line edit; the binding no longer types through the picture");
    F.Type("12");
    QVERIFY(!F.Binding->isBound());
    QCOMPARE(F.Edit->text(), QString("12"));
}

// The line edit destroyed first, while shown and bound: nothing touches it
// as a QLineEdit once it is no longer one (the sanitizers watch).
void BindingTest::deletingAShownLineEditFirstIsClean() {
    auto* Edit = new QLineEdit;
    auto* Binding = new picmask::LineEditBinding(Edit, Phone);
    QPointer<picmask::LineEditBinding> Watch(Binding);
    Edit->show();
    QTest::keyClicks(Edit, "555");
    delete Edit;
    QVERIFY(Watch.isNull());
}

void BindingTest::bindingGoneLeavesAPlainLineEdit() {
    Field F(Phone);
    delete F.Binding;
    QCOMPARE(F.Edit->validator(), nullptr);
    QTest::keyClicks(F.Edit, "5x");
    QCOMPARE(F.Edit->text(), QString("5x"));
}

}  // namespace

QTEST_MAIN(BindingTest)
#include "binding_test.moc"
