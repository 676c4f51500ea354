// The binding driven by real key events in a shown QLineEdit, offscreen.
#include <kpat/line_edit_binding.h>

#include <QApplication>
#include <QClipboard>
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
    explicit Field(const char* Picture) {
        auto* Layout = new QVBoxLayout(&Window);
        Edit = new QLineEdit;
        Layout->addWidget(Edit);
        Binding = new kpat::LineEditBinding(Edit, Picture);
        Window.show();
        Window.activateWindow();
        Edit->setFocus();
        Refusals = std::make_unique<QSignalSpy>(Binding, &kpat::LineEditBinding::refused);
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
    kpat::LineEditBinding* Binding;
    std::unique_ptr<QSignalSpy> Refusals;
    std::unique_ptr<QSignalSpy> Entered;
};

// The terminal tester's dialogue on a console that is not a screen, which
// records the text and the number of beeps each time it reads a key.
class RecordingConsole final : public kpat_tester::Console {
public:
    struct State {
        std::string Text;
        int Beeps;
    };

    RecordingConsole(std::string PictureText, const std::string& Keys)
        : Picture(std::move(PictureText)), KeysLeft(Keys) {}

    int ReadKey() override {
        States.push_back({Text, Beeps});
        if (KeysLeft.empty()) return kpat_tester::KeyEnd;
        const char Key = KeysLeft.front();
        KeysLeft.erase(0, 1);
        return static_cast<unsigned char>(Key);
    }

    kpat_tester::LineStatus ReadLine(char* BufferA, std::size_t Size) override {
        if (PictureGiven) {
            States.push_back({Text, Beeps});
            InputEnded = true;  // only an accepted Enter asks for the next picture
            return kpat_tester::LineStatus::End;
        }
        PictureGiven = true;
        if (Picture.size() + 1 > Size) return kpat_tester::LineStatus::TooLong;
        std::memcpy(BufferA, Picture.c_str(), Picture.size() + 1);
        return kpat_tester::LineStatus::Line;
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
    void readmeExample();
    void refusedKeyLeavesTheTextAndSaysWhy_data();
    void refusedKeyLeavesTheTextAndSaysWhy();
    void backspace();
    void paste();
    void selectAllAndType();
    void editsInTheMiddle_data();
    void editsInTheMiddle();
    void enterReachesTheDialogOnlyWhenComplete();
    void pictureThatDoesNotCompile();
    void maxLength();
    void textAlreadyThereIsJudgedAsItStands();
    void bindingGoneLeavesAPlainLineEdit();
};

// The same keys give the same text after every key, and a refusal exactly
// where the tester beeps.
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
    kpat_tester::RunDialogue(Tester);
    QCOMPARE(Tester.States.size(), Keys.size() + 1);

    Field F(picture.toLatin1().constData());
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

// The README's worked example: a space stands for '(' and ") " is filled in.
void BindingTest::readmeExample() {
    Field F(Phone);
    QVERIFY(!F.Edit->hasAcceptableInput());
    F.Type(" 555");
    QCOMPARE(F.Edit->text(), QString("(555) "));
    F.Type("\r");
    QCOMPARE(F.Entered->count(), 0);
    QCOMPARE(F.LastReason(), QString("incomplete, expected a digit"));
    QCOMPARE(F.LastColumn(), 7);
    QVERIFY(!F.Edit->hasAcceptableInput());
    F.Type("1234567");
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
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("then");  // a key taken after the refusal, and the text it makes
    QTest::addColumn<QString>("after");
    QTest::newRow("literal first") << Phone << "" << "5" << "expected '(', not '5'" << 1 << " " << "(";
    QTest::newRow("digit after letters") << "&&&-####" << "abc1" << "x" << "expected a digit, not 'x'" << 6
                                         << "2" << "ABC-12";
    QTest::newRow("alternatives") << "{Mon,T{ue,hu},Wed,Fri,S{at,un}}" << "T" << "x"
                                  << "expected 'h' or 'u', not 'x'" << 2 << "h" << "Thu";
    QTest::newRow("nothing more") << "*3#" << "123" << "4" << "expected nothing more, not '4'" << 4 << "" << "123";
    QTest::newRow("beyond Latin-1") << "@" << "" << QString(QChar(0x20AC)) << "expected any character, not '€'"
                                    << 1 << "e" << "e";
}

void BindingTest::refusedKeyLeavesTheTextAndSaysWhy() {
    QFETCH(QString, picture);
    QFETCH(QString, before);
    QFETCH(QString, key);
    QFETCH(QString, reason);
    QFETCH(int, column);
    QFETCH(QString, then);
    QFETCH(QString, after);
    Field F(picture.toLatin1().constData());
    F.Type(before.toStdString());
    const QString Text = F.Edit->text();
    QCOMPARE(F.Refusals->count(), 0);
    QTest::sendKeyEvent(QTest::Click, F.Edit, Qt::Key_unknown, key, Qt::NoModifier);
    QCOMPARE(F.Edit->text(), Text);
    QCOMPARE(F.Refusals->count(), 1);
    QCOMPARE(F.LastReason(), reason);
    QCOMPARE(F.LastColumn(), column);
    F.Type(then.toStdString());
    QCOMPARE(F.Edit->text(), after);
    QCOMPARE(F.Refusals->count(), 1);
}

// Backspace at the end takes the last character, a filled-in literal too,
// and the next key is typed after what is left; in the middle it is an edit.
void BindingTest::backspace() {
    Field F(Phone);
    F.Type("\b");
    QCOMPARE(F.Edit->text(), QString());
    QCOMPARE(F.Refusals->count(), 0);
    F.Type(" 555\b");
    QCOMPARE(F.Edit->text(), QString("(555)"));
    F.Type(" 1");
    QCOMPARE(F.Edit->text(), QString("(555) 1"));

    Field Digits("*#");
    Digits.Type("1234");
    QTest::keyClick(Digits.Edit, Qt::Key_Left);
    QTest::keyClick(Digits.Edit, Qt::Key_Backspace);
    QCOMPARE(Digits.Edit->text(), QString("124"));
    QCOMPARE(Digits.Edit->cursorPosition(), 2);
}

// Pasted text is formatted; a paste that cannot be is refused whole.
void BindingTest::paste() {
    Field F(Phone);
    F.Paste("5551234567");
    QCOMPARE(F.Edit->text(), QString("(555) 123-4567"));
    QCOMPARE(F.Edit->cursorPosition(), 14);
    QVERIFY(F.Edit->hasAcceptableInput());

    Field Refused(Phone);
    Refused.Type(" 5");
    Refused.Paste("55-1234");
    QCOMPARE(Refused.Edit->text(), QString("(5"));
    QCOMPARE(Refused.Refusals->count(), 1);
    QCOMPARE(Refused.LastReason(), QString("expected a digit, not '-'"));
    QCOMPARE(Refused.LastColumn(), 5);

    Field Middle("*#");
    Middle.Type("1234");
    QTest::keyClick(Middle.Edit, Qt::Key_Left);
    QTest::keyClick(Middle.Edit, Qt::Key_Left);
    Middle.Paste("99");
    QCOMPARE(Middle.Edit->text(), QString("129934"));
    QCOMPARE(Middle.Edit->cursorPosition(), 4);

    // Undo goes back to the text before the paste.
    QTest::keyClick(Middle.Edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Middle.Edit->text(), QString("1234"));
}

// A key typed over a selection that reaches the end is typed in place of it.
void BindingTest::selectAllAndType() {
    Field F(Phone);
    F.Paste("5551234567");
    QTest::keyClick(F.Edit, Qt::Key_A, Qt::ControlModifier);
    F.Type("5");
    QCOMPARE(F.Edit->text(), QString("(555) 123-4567"));
    QCOMPARE(F.LastReason(), QString("expected '(', not '5'"));
    QCOMPARE(F.LastColumn(), 1);
    F.Type(" 9");
    QCOMPARE(F.Edit->text(), QString("(9"));
    QVERIFY(!F.Edit->hasAcceptableInput());

    // A selection made from the end with Shift+Left reaches the end too.
    F.Type("99111");
    QTest::keyClick(F.Edit, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(F.Edit, Qt::Key_Left, Qt::ShiftModifier);
    F.Type("2");
    QCOMPARE(F.Edit->text(), QString("(999) 112-"));
}

// A key in the middle is inserted and the whole text formatted, the cursor
// placed after what the characters before it became.
void BindingTest::editsInTheMiddle_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("lefts");      // Left presses from the end
    QTest::addColumn<bool>("selectOne");  // Shift+Right after them
    QTest::addColumn<QString>("key");     // a character, or "del"
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("reason");  // of the refusal, when the text stays
    QTest::newRow("replace a digit") << Phone << " 5551234567" << 7 << true << "9" << "(555) 193-4567" << 8 << "";
    QTest::newRow("insert a digit") << "*#" << "1234" << 2 << false << "9" << "12934" << 3 << "";
    QTest::newRow("delete a digit") << "*#" << "1234" << 4 << false << "del" << "234" << 0 << "";
    QTest::newRow("upper-cased in the middle") << "&&&-####" << "abc12" << 5 << true << "x" << "AXC-12" << 2 << "";
    QTest::newRow("literal moved out of place")
        << Phone << " 5551234567" << 13 << false << "9" << "(555) 123-4567" << 1 << "expected a digit, not ')'";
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
    Field F(picture.toLatin1().constData());
    F.Type(before.toStdString());
    for (int Index = 0; Index < lefts; ++Index) QTest::keyClick(F.Edit, Qt::Key_Left);
    if (selectOne) QTest::keyClick(F.Edit, Qt::Key_Right, Qt::ShiftModifier);
    if (key == "del") QTest::keyClick(F.Edit, Qt::Key_Delete);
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
    auto* Binding = new kpat::LineEditBinding(Edit, "#####[-####]");
    QSignalSpy Accepted(&Dialog, &QDialog::accepted);
    QSignalSpy Status(Binding, &kpat::LineEditBinding::statusChanged);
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

// The line edit's maxLength bounds the text, filled-in literals included.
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
    Literals.Type("\b\b\b\b");
    Literals.Paste("123");
    QCOMPARE(Literals.Edit->text(), QString());
    QCOMPARE(Literals.LastReason(), QString("no room for more than 4 characters"));
}

// A value already in the field is checked, not rewritten, when the binding
// is attached.
void BindingTest::textAlreadyThereIsJudgedAsItStands() {
    QLineEdit Edit("5551234567");
    auto* Binding = new kpat::LineEditBinding(&Edit, Phone);
    QCOMPARE(Edit.text(), QString("5551234567"));
    QCOMPARE(Binding->current().Status, kpat::ValueStatus::Refused);
    QCOMPARE(Binding->current().Reason, QString("expected '(', not '5'"));
    QVERIFY(!Edit.hasAcceptableInput());
    QSignalSpy Refusals(Binding, &kpat::LineEditBinding::refused);
    QTest::keyClick(&Edit, Qt::Key_1);
    QCOMPARE(Edit.text(), QString("5551234567"));
    QCOMPARE(Refusals.count(), 1);
    QCOMPARE(Refusals.last().at(0).toString(), QString("expected '(', not '5'"));
    Edit.setText("5551234567 ");
    QCOMPARE(Edit.text(), QString("5551234567 "));
    QCOMPARE(Refusals.last().at(0).toString(), QString("expected nothing more, not ' '"));
    Edit.setText("5551234567");
    QCOMPARE(Edit.text(), QString("(555) 123-4567"));
    QVERIFY(Edit.hasAcceptableInput());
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
