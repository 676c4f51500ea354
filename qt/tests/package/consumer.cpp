#include <picmask/line_edit_binding.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstdio>

int main(int Argc, char** Argv) {
    QApplication App(Argc, Argv);
    QLineEdit Phone;
    new picmask::LineEditBinding(&Phone, "(###) ###-####");
    for (char Key : {' ', '5', '5', '5'}) {
        QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(Key)));
        QApplication::sendEvent(&Phone, &Press);
    }
    std::printf("%s\n", qPrintable(Phone.text()));
    return Phone.text() == "(555) " && !Phone.hasAcceptableInput() ? 0 : 1;
}
