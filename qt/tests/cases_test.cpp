// The shared table of cases (cases/values.tsv), answered by the Qt door:
// PictureValidator's check, format and strict format, and a value pasted
// into a bound line edit or set with setText, which is formatted. All must
// give the picmask command's answers. Text crosses as UTF-8, so the cases whose
// picture or value is not UTF-8 are not QStrings and are skipped.
#include <picmask/line_edit_binding.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The table's escapes: \\ \t \xNN, as bytes.
QByteArray UnescapeBytes(const QByteArray& Field) {
    // Bytes are built first and decoded as a whole later, so a UTF-8 character may be written as
    // several \x escapes.
    QByteArray Bytes;
    for (int Index = 0; Index < Field.size(); ++Index) {
        // A backslash at the very end has nothing to escape, so it is kept; the same test keeps
        // Index + 1 inside the field below.
        if (Field[Index] != '\\' || Index + 1 == Field.size()) {
            Bytes += Field[Index];
        } else if (Field[Index + 1] == 'x') {
            // For \x41 the digits 41 are read as hexadecimal; adding 3 here and 1 in the loop
            // passes all four characters.
            Bytes += static_cast<char>(Field.mid(Index + 2, 2).toInt(nullptr, 16));
            Index += 3;
        } else {
            Bytes += Field[Index + 1] == 't' ? '\t' : Field[Index + 1];
            Index += 1;
        }
    }
    return Bytes;
}

// Decoding replaces malformed bytes with U+FFFD, so they do not come back the same: the single
// byte FF returns as EF BF BD.
bool IsUtf8(const QByteArray& Bytes) { return QString::fromUtf8(Bytes).toUtf8() == Bytes; }

QString Unescape(const QByteArray& Field) { return QString::fromUtf8(UnescapeBytes(Field)); }

QString StatusName(picmask::ValueStatus Status) {
    switch (Status) {
    case picmask::ValueStatus::Complete: return "complete";
    case picmask::ValueStatus::Incomplete: return "incomplete";
    case picmask::ValueStatus::Refused: return "refused";
    }
    return "?";
}

// Expected takes the table's reason as it stands, so an empty one is written as a dash to match.
QString ReasonField(const QString& Reason) { return Reason.isEmpty() ? QString("-") : Reason; }

// Qt Test runs each test slot once per row of its _data slot; Table is not a slot, so it is not
// run as a test itself.
class CasesTest : public QObject {
    Q_OBJECT
private slots:
    void answers_data() { Table(); }
    void answers();
    void paste_data() { Table(); }
    void paste();
    void setText_data() { Table(); }
    void setText();

private:
    void Table();
};

const char* const ColumnsA[] = {"picture", "value", "check", "check_column", "check_reason", "format",
                                "format_text", "format_column", "format_reason", "strict", "strict_text",
                                "strict_column", "strict_reason", "canonical", "canonical_column",
                                "canonical_reason"};
constexpr int ColumnCount = sizeof ColumnsA / sizeof ColumnsA[0];

void CasesTest::Table() {
    for (const char* Name : ColumnsA) QTest::addColumn<QString>(Name);
    QFile File(PICMASK_CASES_FILE);
    QVERIFY2(File.open(QIODevice::ReadOnly), PICMASK_CASES_FILE);
    const QList<QByteArray> Lines = File.readAll().split('\n');
    int Cases = 0;
    for (int Number = 2; Number <= Lines.size(); ++Number) {
        const QByteArray& Line = Lines[Number - 1];
        if (Line.isEmpty()) continue;
        const QList<QByteArray> Fields = Line.split('\t');
        QVERIFY2(Fields.size() == ColumnCount, "values.tsv:" + QByteArray::number(Number) + ": not 16 fields");
        if (!IsUtf8(UnescapeBytes(Fields[0])) || !IsUtf8(UnescapeBytes(Fields[1]))) continue;
        QTestData& Row = QTest::addRow("values.tsv:%d", Number);
        Row << Unescape(Fields[0]) << Unescape(Fields[1]);
        for (int Index = 2; Index < ColumnCount; ++Index) Row << QString::fromUtf8(Fields[Index]);
        ++Cases;
    }
    QVERIFY(Cases > 50);
}

QString Answer(const picmask::Verdict& V, bool WithText) {
    QStringList Parts = {StatusName(V.Status)};
    if (WithText) Parts << (V.Status == picmask::ValueStatus::Refused ? QString("-") : V.Text);
    Parts << QString::number(V.Column) << ReasonField(V.Reason);
    return Parts.join(" | ");
}

// Builds the layout of Answer from the table's fields. A null Text leaves the text part out, as
// for check; for a refusal both sides write a dash, so its text is not compared.
QString Expected(const QString& Status, const QString* Text, const QString& Column, const QString& Reason) {
    QStringList Parts = {Status};
    if (Text != nullptr) Parts << (Status == "refused" ? QString("-") : Unescape(Text->toUtf8()));
    Parts << Column << Reason;
    return Parts.join(" | ");
}

void CasesTest::answers() {
    QFETCH(QString, picture);
    QFETCH(QString, value);
    QFETCH(QString, check);
    QFETCH(QString, check_column);
    QFETCH(QString, check_reason);
    QFETCH(QString, format);
    QFETCH(QString, format_text);
    QFETCH(QString, format_column);
    QFETCH(QString, format_reason);
    QFETCH(QString, strict);
    QFETCH(QString, strict_text);
    QFETCH(QString, strict_column);
    QFETCH(QString, strict_reason);
    QFETCH(QString, canonical);
    QFETCH(QString, canonical_column);
    QFETCH(QString, canonical_reason);
    picmask::PictureValidator Validator(picture);
    QCOMPARE(Answer(Validator.check(value), false), Expected(check, nullptr, check_column, check_reason));
    QCOMPARE(Answer(Validator.format(value), true), Expected(format, &format_text, format_column, format_reason));
    Validator.setStrict(true);
    QCOMPARE(Answer(Validator.format(value), true), Expected(strict, &strict_text, strict_column, strict_reason));
    Validator.setCanonical(true);
    QCOMPARE(Answer(Validator.check(value), false), Expected(canonical, nullptr, canonical_column, canonical_reason));
    Validator.setCanonical(false);
    // validate() judges without changing: acceptable exactly when complete.
    QString Input = value;
    int Position = 0;
    const QValidator::State State = Validator.validate(Input, Position);
    QCOMPARE(Input, value);
    QCOMPARE(State == QValidator::Acceptable, check == "complete");
}

// A value pasted into an empty bound field, or set with setText, gives the
// formatted text, or is refused with format's reason and the field stays empty.
void CompareFormatted(const QLineEdit& Edit, const QSignalSpy& Refusals) {
    // QFETCH reads the current row, so it works outside the slot. A failed QCOMPARE returns from
    // this function only, so callers do nothing after it.
    QFETCH(QString, format);
    QFETCH(QString, format_text);
    QFETCH(QString, format_reason);
    if (format == "refused") {
        QCOMPARE(Edit.text(), QString());
        // Must come before last(), which needs at least one recorded signal.
        QCOMPARE(Refusals.count(), 1);
        QCOMPARE(Refusals.last().at(0).toString(), format_reason);
    } else {
        QCOMPARE(Edit.text(), Unescape(format_text.toUtf8()));
        QCOMPARE(Refusals.count(), 0);
    }
}

void CasesTest::paste() {
    QFETCH(QString, picture);
    QFETCH(QString, value);
    if (value.isEmpty()) QSKIP("pasting nothing changes nothing");
    QLineEdit Edit;
    auto* Binding = new picmask::LineEditBinding(&Edit, picture);
    QSignalSpy Refusals(Binding, &picmask::LineEditBinding::refused);
    QGuiApplication::clipboard()->setText(value);
    QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
    CompareFormatted(Edit, Refusals);
}

void CasesTest::setText() {
    QFETCH(QString, picture);
    QFETCH(QString, value);
    if (value.isEmpty()) QSKIP("setting nothing changes nothing");
    QLineEdit Edit;
    auto* Binding = new picmask::LineEditBinding(&Edit, picture);
    QSignalSpy Refusals(Binding, &picmask::LineEditBinding::refused);
    Edit.setText(value);
    CompareFormatted(Edit, Refusals);
}

}  // namespace

QTEST_MAIN(CasesTest)
#include "cases_test.moc"
