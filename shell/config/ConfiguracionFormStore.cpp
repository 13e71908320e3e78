// The configuration dialog's settings: filled from the store, written back on accept.
#include "entity/DataEntityClass.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "entity/EntityDataBase.h"
#include "platform/config/Folders.h"
#include "platform/config/IConfigManager.h"
#include "platform/data/DataError.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Action.h"
#include "shell/config/ConfigInformeFrame.h"
#include "shell/config/ConfiguracionForm.h"
#include "shell/config/DatabaseField.h"
#include "shell/config/HeaderEditor.h"
#include "shell/config/ShellSeams.h"
#include "shell/config/ShellSettings.h"
#include "visual/config/ConfiguracionModuloForm.h"
#include "visual/window/WindowPrefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHideEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

namespace {

namespace keys = ShellSettings;
using tolvana::ui::Colour;

const QString kContext = QStringLiteral("TConfiguracionForm");

// Searches the broker's classes one by one for the entity. Without a broker, or when no class
// matches, the entity's own name serves as the caption, so the frame still has a title.
QString entityCaption(const QString &Entity)
{
    TEntityBroker *broker = CurrentEntityBroker();
    for (int i = 0; broker && i < broker->ClassCount(); ++i)
        if (const TDataEntityClass *cls = broker->GetClass(i); cls && cls->Clase() == Entity)
            return cls->Nombre(true);
    return Entity;
}

// The entities whose report the user may fix: those with more than one.
QStringList entitiesWithChoice()
{
    // Both functions may be unset, and the result is then empty. BuildReportFrames relies on this:
    // it calls reportNames without a check, but only for entities listed here.
    const TReportChoices &choices = reportChoices();
    QStringList result;
    if (!choices.entityNames || !choices.reportNames)
        return result;
    for (const QString &entity : choices.entityNames())
        if (choices.reportNames(entity).size() > 1)
            result << entity;
    return result;
}

} // namespace

// Without a store each setting reads as empty, so databasesFolder still works and gives its
// default folder.
QString TConfiguracionForm::value(const QString &Path) const
{
    return FConfig ? FConfig->getString(Path) : QString();
}

// Does not check FConfig as value does; the caller must know that a store is set, as AceptarClick
// and hideEvent do.
void TConfiguracionForm::save(const QString &Path, const QString &Value)
{
    FConfig->saveString(Path, Value);
}

QString TConfiguracionForm::databasesFolder() const
{
    QString folder = value(QStringLiteral("DBDir/Directorio"));
    if (folder.isEmpty())
        folder = getUsersFolder() + QStringLiteral("bases");
    return QDir::cleanPath(folder);
}

// Asks the tab widget instead of keeping a list, so the answer follows what the modules have
// docked or taken back. inherits compares class names and accepts derived classes; the callers'
// static_cast to TConfiguracionModuloForm rests on that test.
QList<QWidget *> TConfiguracionForm::modulePages() const
{
    QList<QWidget *> pages;
    for (int i = 0; i < PageControl1->count(); ++i)
        if (QWidget *page = PageControl1->widget(i); page->inherits("TConfiguracionModuloForm"))
            pages << page;
    return pages;
}

// Loading replaces edits that were not accepted. A null store leaves the controls as they are, and
// accepting then just closes the dialog.
void TConfiguracionForm::SetConfigManager(tolvana::config::IConfigManager *Store)
{
    FConfig = Store;
    if (!FConfig)
        return;
    CBMenu->setChecked(keys::readTrue(value(keys::MenuVisible)));
    CBBarra->setChecked(keys::readTrue(value(keys::BarraVisible)));
    CBBotones->setChecked(keys::readTrue(value(keys::BotonVisible)));
    // setChecked emits no clicked signal, so the rule has to be applied by hand. If the store has
    // the menu, the tool bar and the buttons all off, CBBotones ends up ticked.
    keepButtonsReachable();

    Edit1->setText(value(keys::DB));
    Edit2->setText(value(keys::Proxy));
    const QString port = value(keys::ProxyPort).trimmed();
    // A value that readPort refuses leaves the field blank, so the mask never takes in part of it.
    MaskEdit1->setText(keys::readPort(port) ? port : QString());
    (keys::readAccess(value(keys::Acceso)) == 1 ? RBProxy : RBDirecto)->setChecked(true);
    CBBarraTexto->setChecked(keys::readNotFalse(value(keys::TBATVisible)));
    CBResaltar->setChecked(keys::readTrue(value(keys::ResaltarDBC)));
    Colour highlight = keys::defaultHighlight();
    // Setting the default again means the result does not depend on what a failed readColour left
    // in its argument.
    if (!keys::readColour(value(keys::ResaltarCon), highlight))
        highlight = keys::defaultHighlight();
    setHighlightColour(highlight);

    loadFieldFont();
    LoadReportConfig();

    // Its size and place as it was left; with no place stored it opens centred when shown.
    auto stored = [this](const char *item) {
        // The object name is the first part of the path, as in "ConfiguracionForm/Left". hideEvent
        // writes the same paths, so renaming the object would lose the stored place.
        return tolvana::window::readInteger(value(objectName() + u'/' + QLatin1String(item)));
    };
    const auto left = stored("Left"), top = stored("Top");
    const QRect bounds = geometry();
    const QSize size(stored("Width").value_or(bounds.width()),
                     stored("Height").value_or(bounds.height()));
    // Tests whether a value is present, so a stored 0 counts as a place. One coordinate is enough:
    // with Left 40 and no Top, the dialog goes to x = 40 at its present y. With only a size
    // stored, FPlaced is not set here and showEvent may still centre the dialog.
    if (left || top) {
        setGeometry(QRect(QPoint(left.value_or(bounds.x()), top.value_or(bounds.y())), size));
        FPlaced = true;
    } else {
        resize(size);
    }
}

// Starts from the present font, so a missing name, size or colour keeps the current one. The four
// styles are set each time, from what readPlatformBoolean makes of the stored text.
void TConfiguracionForm::loadFieldFont()
{
    CBFuente->setChecked(keys::readPlatformBoolean(value(keys::UsarFPO)));
    QFont font = fieldFont();
    Colour colour = FFontColour;
    const QString name = value(keys::REFPO + QStringLiteral("Name"));
    if (!name.isEmpty())
        font.setFamily(name);
    if (const auto size = tolvana::window::readInteger(value(keys::REFPO + QStringLiteral("Size")));
        size && *size > 0)
        font.setPointSize(*size);
    if (const auto stored =
            tolvana::window::readInteger(value(keys::REFPO + QStringLiteral("Color"))))
        colour = Colour(*stored);
    auto style = [this](const char *item) {
        return keys::readPlatformBoolean(value(keys::REFPO + QLatin1String(item)));
    };
    font.setBold(style("Bold"));
    font.setItalic(style("Italic"));
    font.setUnderline(style("Underline"));
    font.setStrikeOut(style("StrikeOut"));
    setFieldFont(font, colour);
}

// Written whether or not CBFuente is ticked, so the font is remembered while it is not in use.
void TConfiguracionForm::saveFieldFont()
{
    const QFont font = fieldFont();
    save(keys::UsarFPO, keys::writeMinusOneZero(CBFuente->isChecked()));
    save(keys::REFPO + QStringLiteral("Name"), font.family());
    // pointSize is -1 for a font sized in pixels; loadFieldFont passes over such a value.
    save(keys::REFPO + QStringLiteral("Size"), QString::number(font.pointSize()));
    save(keys::REFPO + QStringLiteral("Color"), QString::number(FFontColour.stored()));
    save(keys::REFPO + QStringLiteral("Bold"), keys::writeMinusOneZero(font.bold()));
    save(keys::REFPO + QStringLiteral("Italic"), keys::writeMinusOneZero(font.italic()));
    save(keys::REFPO + QStringLiteral("Underline"), keys::writeMinusOneZero(font.underline()));
    save(keys::REFPO + QStringLiteral("StrikeOut"), keys::writeMinusOneZero(font.strikeOut()));
}

void TConfiguracionForm::BuildReportFrames()
{
    // Deleting a frame also takes it out of the page and its layout. The list is emptied straight
    // after, before anything can follow its dangling pointers.
    qDeleteAll(FFrames);
    FFrames.clear();
    auto *layout = static_cast<QVBoxLayout *>(TabInformes->layout());
    const TReportChoices &choices = reportChoices();
    for (const QString &entity : entitiesWithChoice()) {
        auto *frame = new TConfigInformeFrame(entity, entityCaption(entity),
                                              choices.reportNames(entity), TabInformes);
        layout->addWidget(frame);
        FFrames << frame;
    }
    // The header first, the choices under it.
    layout->removeWidget(GBCabecera);
    // The stretch is given again because removeWidget dropped it together with the layout item.
    layout->insertWidget(0, GBCabecera, 1);
    LoadReportConfig();
}

// Goes through the entities and not through the frames, so setDefault receives the stored choices
// even before a frame is built. An empty string stands for no fixed report. The header editor is
// refilled too, which drops header text not yet saved.
void TConfiguracionForm::LoadReportConfig()
{
    const TReportChoices &choices = reportChoices();
    for (const QString &entity : entitiesWithChoice()) {
        const QString report = value(keys::Informes + entity);
        if (choices.setDefault)
            choices.setDefault(entity, report);
        for (TConfigInformeFrame *frame : std::as_const(FFrames))
            if (frame->entityName() == entity)
                frame->loadChoice(report);
    }
    Cabecera->setRtf(keys::unpackHeader(value(keys::Personalizada)));
}

// A frame without a choice writes an empty string over the earlier report. The reload at the end
// is what passes the new choices on to setDefault.
void TConfiguracionForm::saveReportConfig()
{
    for (TConfigInformeFrame *frame : std::as_const(FFrames))
        save(keys::Informes + frame->entityName(), frame->choice());
    const QByteArray header = Cabecera->rtf();
    save(keys::Personalizada, header.isEmpty() ? QString() : keys::packHeader(header));
    LoadReportConfig();
}

// Checks the database name first, then writes the settings, lets the module pages save theirs, and
// calls FOnConfChange last, so the handler finds the store and the controls already updated.
void TConfiguracionForm::AceptarClick()
{
    if (FConfig) {
        // The program cannot run without a database: the dialog stays until one is named, and
        // nothing of it is written meanwhile.
        if (storedDatabaseName(Edit1->text(), databasesFolder()).isEmpty()) {
            ShowMessage(QStringLiteral("Debe especificar un contenido para Base de datos"));
            PageControl1->setCurrentIndex(0);
            Edit1->setFocus();
            return;
        }
        save(keys::MenuVisible, keys::writeTrueFalse(CBMenu->isChecked()));
        save(keys::BarraVisible, keys::writeTrueFalse(CBBarra->isChecked()));
        save(keys::BotonVisible, keys::writeTrueFalse(CBBotones->isChecked()));

        // The field takes the stored form before saving, so the saved name and the credentials key
        // below come from the same text.
        Edit1->setText(storedDatabaseName(Edit1->text(), databasesFolder()));
        save(keys::DB, Edit1->text());
        // Removes the credentials under this database's key. The tick itself is not saved and
        // showEvent sets it again, so forgetting them has to be asked for each time.
        if (!CBConservar->isChecked() && !Edit1->text().isEmpty()) {
            const QString credentials = TEntityDataBase::credentialsKey(Edit1->text());
            FConfig->remove(credentials + QStringLiteral("/DBuser"));
            FConfig->remove(credentials + QStringLiteral("/DBuser2"));
        }

        save(keys::Proxy, Edit2->text());
        // text leaves out the mask's blanks, so an empty field is stored as an empty string.
        save(keys::ProxyPort, MaskEdit1->text());
        save(keys::Acceso, QString::number(acceso()));
        save(keys::TBATVisible, keys::writeTrueFalse(CBBarraTexto->isChecked()));
        save(keys::ResaltarDBC, keys::writeTrueFalse(CBResaltar->isChecked()));
        save(keys::ResaltarCon, keys::writeColour(FHighlight));
        saveFieldFont();

        for (QWidget *page : modulePages()) {
            try {
                static_cast<TConfiguracionModuloForm *>(page)->AAceptar->execute();
            } catch (const std::exception &) {
                // One module's settings failing must not cost the others theirs.
                tolvana::sys::logFailure(kContext, tolvana::data::currentRefusal().message);
            }
        }
        // Whichever tab is shown: choices made on "&Informes" are not lost by accepting from
        // another tab.
        saveReportConfig();
        if (FOnConfChange)
            FOnConfChange(this);
    }
    // Closing hides the dialog, and hideEvent then stores its place and size.
    accept();
}

void TConfiguracionForm::CancelarClick()
{
    reject();
}

void TConfiguracionForm::reject()
{
    // Esc and closing the window cancel as the button does.
    for (QWidget *page : modulePages())
        static_cast<TConfiguracionModuloForm *>(page)->ACancelar->execute();
    // Comes last, so the module pages cancel while the dialog is still open.
    QDialog::reject();
}

void TConfiguracionForm::showEvent(QShowEvent *event)
{
    CBConservar->setChecked(true);
    // Before it reaches the screen: the first time, centred over the main window.
    if (!FPlaced && !event->spontaneous())
        adjustPosition(FCentredOver && FCentredOver->isVisible() ? FCentredOver.data() : nullptr);
    QDialog::showEvent(event);
}

// Reached after accepting and after cancelling alike, so the place is kept in both cases. Hiding
// by the window system, as on minimising, is left out.
void TConfiguracionForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    // From now on it opens where it was left.
    FPlaced = true;
    // Tells QDialog that the position was set on purpose; otherwise its own showEvent would centre
    // the dialog again.
    setAttribute(Qt::WA_Moved);
    if (!FConfig)
        return;
    // An exception must not leave an event handler and unwind through Qt, so a failed save is
    // logged and the dialog still closes.
    try {
        // geometry leaves out the window frame, and SetConfigManager restores with setGeometry,
        // which does the same, so the place does not drift by the frame's width.
        const QRect bounds = geometry();
        save(objectName() + QStringLiteral("/Left"), QString::number(bounds.x()));
        save(objectName() + QStringLiteral("/Top"), QString::number(bounds.y()));
        save(objectName() + QStringLiteral("/Width"), QString::number(bounds.width()));
        save(objectName() + QStringLiteral("/Height"), QString::number(bounds.height()));
    } catch (const std::exception &) {
        tolvana::sys::logFailure(kContext, tolvana::data::currentRefusal().message);
    }
}
