#include "platform/ui/Cp1252Input.h"

#include "platform/text/Cp1252.h"
#include "platform/ui/DataControl.h"

#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <functional>
#include <utility>

namespace tolvana::ui {

namespace {

// Every change of a line edit's text passes its validator, whatever brought it; a text judged
// invalid is undone on the spot.
class Cp1252Validator : public QValidator
{
public:
    explicit Cp1252Validator(QObject *parent) : QValidator(parent) {}

    State validate(QString &input, int &position) const override
    {
        Q_UNUSED(position)
        if (text::isCp1252(input))
            return Acceptable;
        m_refused = input;
        return Invalid;
    }

    // The text refused last, once: a rejection for the length brings none.
    QString takeRefused() { return std::exchange(m_refused, QString()); }

private:
    mutable QString m_refused;
};

// The first character of the text that cannot be stored, named; empty when all can.
QString refusalOf(const QString &incoming)
{
    const qsizetype at = text::firstInvalidCp1252(incoming);
    return at < 0 ? QString() : text::EncodingError(incoming, at).message();
}

// Once the event being handled is over: a box opened in the middle of a key or a paste would
// run its own event loop there. `stillSo` is asked then.
void tellLater(QWidget *control, const QString &message, const std::function<bool()> &stillSo)
{
    QMetaObject::invokeMethod(
        control,
        [control, message, stillSo] {
            if (stillSo())
                showDataError(control->window(), message);
        },
        Qt::QueuedConnection);
}

} // namespace

bool acceptsCp1252Input(QWidget *control, const QString &incoming)
{
    const QString message = refusalOf(incoming);
    if (message.isEmpty())
        return true;
    tellLater(control, message, [] { return true; });
    return false;
}

void refuseNonCp1252Input(QLineEdit *edit)
{
    auto *validator = new Cp1252Validator(edit);
    edit->setValidator(validator);
    QObject::connect(edit, &QLineEdit::inputRejected, validator, [edit, validator] {
        const QString refused = validator->takeRefused();
        if (refused.isEmpty())
            return;
        // Qt reports a change of the user's before undoing it, and text the program sets as
        // rejected too, though it keeps that: only what was undone is worth a word.
        tellLater(edit, refusalOf(refused), [edit, refused] { return edit->text() != refused; });
    });
}

} // namespace tolvana::ui
