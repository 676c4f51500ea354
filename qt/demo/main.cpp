// picmask-qt-demo: a small form whose fields take keys as the terminal tester
// does, a line with the reason for the last refusal, and a field to try any
// picture.
//
//   picmask-qt-demo                      show the window
//   picmask-qt-demo --screenshot FILE    type a few keys into it, save it as a PNG and quit
#include <picmask/line_edit_binding.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// Rows hold pointers to string literals, which live as long as the program, so nothing here is
// freed.
struct Field {
    const char* Label;
    const char* Picture;
    const char* Hint;
};

// The order of the rows matters: Edit(0), Edit(1) and Edit(2) in Screenshot() pick fields by their
// position in this table.
const Field FieldsA[] = {
    {"Phone", "[(###)]###-####", "(555)123-4567 or 123-4567"},
    {"Date", "{J{an,u{n,l}},Feb,Ma{r,y},A{pr,ug},Sep,Oct,Nov,Dec} #[#];, ####", "Jan 1, 2024"},
    {"Licence code", "&&&-####", "ABC-1234"},
};

class DemoWindow : public QWidget {
public:
    DemoWindow() {
        setWindowTitle("picmask in a Qt form");
        auto* Layout = new QVBoxLayout(this);

        auto* Form = new QGroupBox("A form");
        auto* FormLayout = new QFormLayout(Form);
        for (const Field& F : FieldsA) {
            auto* Edit = new QLineEdit;
            Edit->setPlaceholderText(F.Hint);
            Edit->setToolTip(QStringLiteral("Picture: %1").arg(F.Picture));
            auto* Binding = new picmask::LineEditBinding(Edit, F.Picture);
            auto* State = new QLabel;
            Watch(Binding, State, F.Label);
            auto* Row = new QVBoxLayout;
            Row->setSpacing(2);
            Row->addWidget(Edit);
            Row->addWidget(State);
            FormLayout->addRow(QStringLiteral("%1:").arg(F.Label), Row);
            Bindings.append(Binding);
        }
        Layout->addWidget(Form);

        auto* Try = new QGroupBox("Try a picture");
        auto* TryLayout = new QFormLayout(Try);
        PictureEdit = new QLineEdit("{Mon,T{ue,hu},Wed,Fri,S{at,un}}");
        PictureState = new QLabel;
        ValueEdit = new QLineEdit;
        TryBinding = new picmask::LineEditBinding(ValueEdit, PictureEdit->text());
        auto* ValueState = new QLabel;
        Watch(TryBinding, ValueState, "Value");
        connect(PictureEdit, &QLineEdit::textChanged, this, [this](const QString& Picture) {
            TryBinding->setPicture(Picture);
            ShowPicture();
        });
        ShowPicture();
        TryLayout->addRow("Picture:", PictureEdit);
        TryLayout->addRow(QString(), PictureState);
        TryLayout->addRow("Value:", ValueEdit);
        TryLayout->addRow(QString(), ValueState);
        Layout->addWidget(Try);

        LastRefusal = new QLabel("Last refusal: none yet");
        LastRefusal->setWordWrap(true);
        Layout->addWidget(LastRefusal);

        auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close);
        Ok = Buttons->button(QDialogButtonBox::Ok);
        connect(Buttons, &QDialogButtonBox::accepted, this, &QWidget::close);
        connect(Buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
        Layout->addWidget(Buttons);
        FollowForm();
        resize(560, sizeHint().height());
    }

    // Types Keys into Edit as key presses, the way a user would.
    void Type(QLineEdit* Edit, const QString& Keys) {
        Edit->setFocus();
        for (QChar Key : Keys) {
            // The key code is 0 and the character travels only as the event's text. sendEvent()
            // returns after delivery, so the event can live on the stack and keys are handled in
            // order.
            QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(Key));
            QApplication::sendEvent(Edit, &Press);
        }
    }

    QLineEdit* Edit(int Index) { return Bindings[Index]->lineEdit(); }
    QLineEdit* Value() { return ValueEdit; }

private:
    // The field's state under it, the last refusal at the bottom, and the OK
    // button enabled when every field of the form is complete.
    void Watch(picmask::LineEditBinding* Binding, QLabel* State, const QString& Name) {
        auto Show = [Binding, State] {
            const picmask::Verdict& Now = Binding->current();
            if (Now.Status == picmask::ValueStatus::Complete) State->setText("complete");
            else if (Binding->lineEdit()->text().isEmpty()) State->setText(QString());
            else State->setText(Now.Reason);
            State->setStyleSheet(Now.Status == picmask::ValueStatus::Complete ? "color: #2a7a2a;" : "color: #666;");
        };
        connect(Binding, &picmask::LineEditBinding::statusChanged, State, Show);
        connect(Binding, &picmask::LineEditBinding::statusChanged, this, [this] { FollowForm(); });
        connect(Binding, &picmask::LineEditBinding::refused, this, [this, Name](const QString& Reason, int Column) {
            LastRefusal->setText(QStringLiteral("Last refusal: %1, column %2: %3").arg(Name).arg(Column).arg(Reason));
        });
        Show();
    }

    void FollowForm() {
        bool Complete = true;
        for (picmask::LineEditBinding* Binding : Bindings) Complete = Complete && Binding->isComplete();
        if (Ok != nullptr) Ok->setEnabled(Complete);
    }

    void ShowPicture() {
        const bool Compiles = TryBinding->pictureCompiles();
        PictureState->setText(Compiles ? QStringLiteral("compiles") : TryBinding->pictureError());
        PictureState->setStyleSheet(Compiles ? "color: #2a7a2a;" : "color: #b00020;");
    }

    QList<picmask::LineEditBinding*> Bindings;
    picmask::LineEditBinding* TryBinding = nullptr;
    QLineEdit* PictureEdit = nullptr;
    QLabel* PictureState = nullptr;
    QLineEdit* ValueEdit = nullptr;
    QLabel* LastRefusal = nullptr;
    QPushButton* Ok = nullptr;
};

// Fills the window the way the README's screenshot shows it, then saves it.
int Screenshot(DemoWindow& Window, const QString& File) {
    Window.show();
    Window.Type(Window.Edit(0), "(5551234567");
    Window.Type(Window.Edit(1), "jun 3 20");
    Window.Type(Window.Value(), "th");
    Window.Type(Window.Edit(2), "abc1x");
    QApplication::processEvents();
    if (!Window.grab().save(File)) {
        std::fprintf(stderr, "picmask-qt-demo: cannot write %s\n", qPrintable(File));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int Argc, char** Argv) {
    QApplication App(Argc, Argv);
    DemoWindow Window;
    const QStringList Arguments = QApplication::arguments();
    const qsizetype Shot = Arguments.indexOf("--screenshot");
    if (Shot > 0) {
        if (Shot + 1 >= Arguments.size()) {
            std::fprintf(stderr, "usage: picmask-qt-demo [--screenshot FILE]\n");
            return 2;
        }
        return Screenshot(Window, Arguments[Shot + 1]);
    }
    Window.show();
    return App.exec();
}
