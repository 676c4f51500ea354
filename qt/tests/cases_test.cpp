// The shared table of cases (cases/values.tsv), answered through the line
// edit: a stored value put in the field before the binding is checked as it
// stands; a value pasted into an empty field, or set with setText, is
// formatted. Both must give the kpat command's answers.
#include <kpat/line_edit_binding.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The table's escapes: \\ \t \xNN. Bytes become Latin-1 characters, one a position.
QString Unescape(const QByteArray& Field) {
    QByteArray Bytes;
    for (int Index = 0; Index < Field.size(); ++Index) {
        if (Field[Index] != '\\' || Index + 1 == Field.size()) {
            Bytes += Field[Index];
        } else if (Field[Index + 1] == 'x') {
            Bytes += static_cast<char>(Field.mid(Index + 2, 2).toInt(nullptr, 16));
            Index += 3;
        } else {
            Bytes += Field[Index + 1] == 't' ? '\t' : Field[Index + 1];
            Index += 1;
        }
    }
    return QString::fromLatin1(Bytes);
}

QString StatusName(kpat::ValueStatus Status) {
    switch (Status) {
    case kpat::ValueStatus::Complete: return "complete";
    case kpat::ValueStatus::Incomplete: return "incomplete";
    case kpat::ValueStatus::Refused: return "refused";
    }
    return "?";
}

QString ReasonField(const QString& Reason) { return Reason.isEmpty() ? QString("-") : Reason; }

class CasesTest : public QObject {
    Q_OBJECT
private slots:
    void check_data() { Table(); }
    void check();
    void paste_data() { Table(); }
    void paste();
    void setText_data() { Table(); }
    void setText();

private:
    void Table();
};

void CasesTest::Table() {
    const char* const ColumnsA[] = {"picture", "value", "check", "check_column", "check_reason",
                                    "format", "format_text", "format_column", "format_reason"};
    for (const char* Name : ColumnsA) QTest::addColumn<QString>(Name);
    QFile File(KPAT_CASES_FILE);
    QVERIFY2(File.open(QIODevice::ReadOnly), KPAT_CASES_FILE);
    const QList<QByteArray> Lines = File.readAll().split('\n');
    int Cases = 0;
    for (int Number = 2; Number <= Lines.size(); ++Number) {
        const QByteArray& Line = Lines[Number - 1];
        if (Line.isEmpty()) continue;
        const QList<QByteArray> Fields = Line.split('\t');
        QVERIFY2(Fields.size() == 9, "values.tsv:" + QByteArray::number(Number) + ": not 9 fields");
        QTestData& Row = QTest::addRow("values.tsv:%d", Number);
        Row << Unescape(Fields[0]) << Unescape(Fields[1]);
        for (int Index = 2; Index < 9; ++Index) Row << QString::fromUtf8(Fields[Index]);
        ++Cases;
    }
    QVERIFY(Cases > 50);
}

void CasesTest::check() {
    QFETCH(QString, picture);
    QFETCH(QString, value);
    QFETCH(QString, check);
    QFETCH(QString, check_column);
    QFETCH(QString, check_reason);
    QLineEdit Edit(value);
    auto* Binding = new kpat::LineEditBinding(&Edit, picture);
    QCOMPARE(Edit.text(), value);
    QCOMPARE(StatusName(Binding->current().Status), check);
    QCOMPARE(QString::number(Binding->current().Column), check_column);
    QCOMPARE(ReasonField(Binding->current().Reason), check_reason);
    QCOMPARE(Edit.hasAcceptableInput(), check == "complete");

    // Enter goes through only when the value is complete, and says why not.
    QSignalSpy Entered(&Edit, &QLineEdit::returnPressed);
    QSignalSpy Refusals(Binding, &kpat::LineEditBinding::refused);
    QTest::keyClick(&Edit, Qt::Key_Return);
    QCOMPARE(Entered.count(), check == "complete" ? 1 : 0);
    if (check != "complete") {
        QCOMPARE(Refusals.count(), 1);
        QCOMPARE(Refusals.last().at(0).toString(), check_reason);
        QCOMPARE(QString::number(Refusals.last().at(1).toInt()), check_column);
    }
}

// What formatting made of the value: the text, and the verdict of the change.
void CompareFormatted(const QLineEdit& Edit, const kpat::LineEditBinding& Binding, const QSignalSpy& Refusals,
                      const QString& ValueBefore) {
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, format_text);
    QFETCH(QString, format_column);
    QFETCH(QString, format_reason);
    const kpat::Verdict& Formatted = Binding.lastFormatted();
    QCOMPARE(StatusName(Formatted.Status), format);
    QCOMPARE(QString::number(Formatted.Column), format_column);
    QCOMPARE(ReasonField(Formatted.Reason), format_reason);
    if (format == "refused") {
        QCOMPARE(Edit.text(), ValueBefore);
        QCOMPARE(Refusals.count(), 1);
        QCOMPARE(Refusals.last().at(0).toString(), format_reason);
        QCOMPARE(QString::number(Refusals.last().at(1).toInt()), format_column);
    } else {
        QCOMPARE(Edit.text(), Unescape(format_text.toUtf8()));
        QCOMPARE(Refusals.count(), 0);
        // The whole value reached the binding: its column is the value's length + 1.
        QCOMPARE(format_column, QString::number(value.size() + 1));
    }
}

void CasesTest::paste() {
    QFETCH(QString, picture);
    QFETCH(QString, value);
    QLineEdit Edit;
    auto* Binding = new kpat::LineEditBinding(&Edit, picture);
    QSignalSpy Refusals(Binding, &kpat::LineEditBinding::refused);
    QGuiApplication::clipboard()->setText(value);
    QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
    if (value.isEmpty()) QSKIP("pasting nothing changes nothing");
    CompareFormatted(Edit, *Binding, Refusals, QString());
}

// setText formats as a paste does; a value that cannot be formatted stays as
// it was set (QLineEdit keeps set text) and is judged as it stands.
void CasesTest::setText() {
    QFETCH(QString, picture);
    QFETCH(QString, value);
    QFETCH(QString, format);
    QFETCH(QString, check_reason);
    QLineEdit Edit("x");
    auto* Binding = new kpat::LineEditBinding(&Edit, picture);
    QSignalSpy Refusals(Binding, &kpat::LineEditBinding::refused);
    Edit.setText(value);
    if (format == "refused") {
        QCOMPARE(Edit.text(), value);
        QCOMPARE(ReasonField(Binding->current().Reason), check_reason);
        QVERIFY(!Edit.hasAcceptableInput());
        return;
    }
    CompareFormatted(Edit, *Binding, Refusals, "x");
}

}  // namespace

QTEST_MAIN(CasesTest)
#include "cases_test.moc"
