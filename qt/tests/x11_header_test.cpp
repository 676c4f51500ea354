// The binding's header after Qt's and X11's, as a Qt program on X11 has
// them: Xlib.h defines True, False and Bool as macros, so a header that
// brings the engine's Boolean, True or False with it does not compile here,
// and one that uses X11's Status macro's name unguarded neither. Building
// this file is the test.
#include <QObject>
#include <QLineEdit>

#include <X11/Xlib.h>

#include <picmask/line_edit_binding.h>

int main() {
    const picmask::Verdict V;
    const Status X11Status = True;  // X11's own names still mean what X11 says
    return V.Column == 1 && X11Status == 1 ? 0 : 1;
}
