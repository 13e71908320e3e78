// A receptionist's hands for the whole-day test: a Qt input plug-in that the test names in the
// environment of the real program (QT_QPA_GENERIC_PLUGINS), so the program as built, with its
// module files, runs unchanged while this drives it through its windows' actions and answers its
// dialogs. What it sees goes, one "key=value" line each, into the file TOLVANA_DIA_NOTAS; a dialog
// nobody expected is noted as "inesperado=..." and refused. TOLVANA_DIA_FASE names the part of the
// day this start plays. Each step waits for its own outcome (the dialog it expects answered, the
// window it opens shown, the row it writes listed), never for a fixed time: a minute at most, and
// an outcome that does not come by then is noted as "espera-agotada=<the step>".
#include "entity/BDDataForm.h"
#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "platform/data/Dataset.h"
#include "platform/data/Field.h"
#include "platform/report/PreviewWindow.h"
#include "platform/ui/Action.h"
#include "visual/window/DEBaseForm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

namespace {

using Answer = std::function<bool(QWidget *)>; // false: not the dialog it waits for
// Set once its answer has been given to the dialog it waited for.
using Answered = std::shared_ptr<bool>;

// How long a step waits for its outcome on a loaded machine.
constexpr int kMinute = 60000;

class Driver : public QObject
{
public:
    Driver()
    {
        m_fase = qEnvironmentVariable("TOLVANA_DIA_FASE");
        m_notas = qEnvironmentVariable("TOLVANA_DIA_NOTAS");
        m_fotos = qEnvironmentVariable("TOLVANA_DIA_FOTOS");
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this] { watch(); });
        poll->start(20);
        if (m_fase == QLatin1String("primera")) {
            // The first start: the connection's user and the creation of the database.
            expect([this](QWidget *w) { return connection(w); });
            expect([this](QWidget *w) { return press(w, "no se encuentra", "&Sí"); }, true);
        } else {
            expect([this](QWidget *w) { return login(w, "ana", "Clave.Uno"); }, true);
        }
    }

private:
    // ---------------------------------------------------------------- notes

    void note(const QString &Key, const QString &Value)
    {
        QFile file(m_notas);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write((Key + u'=' + QString(Value).replace(u'\n', u' ') + u'\n').toUtf8());
    }

    void picture(QWidget *W, const QString &Name)
    {
        if (!m_fotos.isEmpty() && W)
            W->grab().save(m_fotos + u'/' + Name + QStringLiteral(".png"));
    }

    // Under a real window system, the whole screen as the user sees it, windows stacked as the
    // window manager keeps them.
    void screen(const QString &Name)
    {
        if (m_fotos.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        // Once the window manager has caught up and the windows are painted.
        waitFor([] { return false; }, 1000);
        QGuiApplication::primaryScreen()->grabWindow(0).save(m_fotos + u'/' + Name +
                                                             QStringLiteral(".png"));
    }

    // ---------------------------------------------------------------- dialogs

    // The next answer is tried on each dialog that opens; Optional: a dialog that may not come.
    // The flag it gives is set once the answer has been given.
    Answered expect(Answer A, bool Optional = false)
    {
        auto answered = std::make_shared<bool>(false);
        m_answers.push_back({[A = std::move(A), answered](QWidget *w) {
                                 const bool handled = A(w);
                                 *answered = *answered || handled;
                                 return handled;
                             },
                             Optional});
        return answered;
    }

    // Whether a dialog that must come is still to be answered.
    bool answerDue() const
    {
        return std::any_of(m_answers.begin(), m_answers.end(),
                           [](const auto &Expected) { return !Expected.second; });
    }

    // Waits until the dialog the answer is for has been answered.
    bool awaitAnswer(const QString &Step, const Answered &A)
    {
        return await(Step, [A] { return *A; });
    }

    static QString describe(QWidget *W)
    {
        if (auto *box = qobject_cast<TDialogoForm *>(W))
            return box->getMensaje();
        if (auto *box = qobject_cast<QMessageBox *>(W))
            return box->text();
        return QString::fromLatin1(W->metaObject()->className()) + u' ' + W->windowTitle();
    }

    static bool clickText(QWidget *W, const QString &Text)
    {
        for (QAbstractButton *b : W->findChildren<QAbstractButton *>())
            if (b->text() == Text && b->isVisible() && b->isEnabled()) {
                b->click();
                return true;
            }
        return false;
    }

    bool press(QWidget *W, const char *Contains, const char *Button)
    {
        auto *box = qobject_cast<TDialogoForm *>(W);
        if (!box || !box->getMensaje().contains(QString::fromUtf8(Contains), Qt::CaseInsensitive))
            return false;
        note(QStringLiteral("mensaje"), box->getMensaje());
        return clickText(W, QString::fromUtf8(Button));
    }

    bool connection(QWidget *W)
    {
        if (!qobject_cast<TBDDataForm *>(W))
            return false;
        W->findChild<QLineEdit *>(QStringLiteral("Usuario"))->setText(QStringLiteral("SYSDBA"));
        W->findChild<QLineEdit *>(QStringLiteral("Contrasena"))
            ->setText(QStringLiteral("masterkey"));
        for (QCheckBox *c : W->findChildren<QCheckBox *>())
            c->setChecked(true);
        return clickText(W, QStringLiteral("&Aceptar"));
    }

    bool login(QWidget *W, const char *User, const char *Password)
    {
        if (W->objectName() != QLatin1String("FormIngreso"))
            return false;
        W->findChild<QLineEdit *>(QStringLiteral("LabeledEdit1"))->setText(QLatin1String(User));
        W->findChild<QLineEdit *>(QStringLiteral("LabeledEdit2"))->setText(QLatin1String(Password));
        note(QStringLiteral("ingreso"), QLatin1String(User));
        return clickText(W, QStringLiteral("&Aceptar"));
    }

    // Types the file's name (and picks the filter, when given) and presses the chooser's button.
    bool fileChoice(QWidget *W, const QString &File, const QString &Filter = {})
    {
        auto *dialog = qobject_cast<QFileDialog *>(W);
        if (!dialog)
            return false;
        note(QStringLiteral("carpeta-archivo"), dialog->directory().absolutePath());
        if (!Filter.isEmpty())
            dialog->selectNameFilter(Filter);
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(File);
        note(QStringLiteral("elegido"), QFileInfo(dialog->selectedFiles().value(0)).fileName());
        QAbstractButton *accept = nullptr;
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>())
            for (QAbstractButton *b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    accept = b;
        if (accept)
            note(QStringLiteral("boton-archivo"), accept->text());
        if (accept && accept->isEnabled())
            accept->click();
        else
            QMetaObject::invokeMethod(dialog, "accept");
        return true;
    }

    bool password(QWidget *W, const char *Class, const QString &Password)
    {
        if (!W->inherits(Class))
            return false;
        W->findChild<QLineEdit *>()->setText(Password);
        return clickText(W, QStringLiteral("&Aceptar"));
    }

    void watch()
    {
        if (m_answering)
            return;
        // The day starts once the start-up is over: its dialogs answered and the main window on
        // the screen, ready for work.
        if (!m_started && mainWindow() && mainWindow()->isVisible() && mainWindow()->isEnabled() &&
            mainWindow()->windowHandle() && mainWindow()->windowHandle()->isExposed() &&
            !QApplication::activeModalWidget() && !answerDue()) {
            m_started = true;
            QTimer::singleShot(0, this, [this] { run(); });
        }
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == m_lastSeen)
            return;
        m_answering = true;
        bool handled = false;
        while (!handled && !m_answers.empty()) {
            auto [answer, optional] = m_answers.front();
            m_answers.pop_front();
            handled = answer(w);
            if (!handled && !optional) {
                m_answers.push_front({answer, optional});
                break;
            }
        }
        if (!handled) {
            note(QStringLiteral("inesperado"), describe(w));
            picture(w, QStringLiteral("dia-inesperado"));
            if (!clickText(w, QStringLiteral("&No")) && !clickText(w, QStringLiteral("&Aceptar")))
                QMetaObject::invokeMethod(w, "reject");
        }
        m_lastSeen = w;
        m_answering = false;
    }

    // ---------------------------------------------------------------- the program's windows

    static QMainWindow *mainWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("TMainForm"))
                return static_cast<QMainWindow *>(w);
        return nullptr;
    }

    static QAction *menuEntry(QMenu *Menu, const QString &Category)
    {
        for (QAction *a : Menu->actions()) {
            if (a->property("Category").toString() == Category)
                return a;
            if (a->menu())
                if (QAction *found = menuEntry(a->menu(), Category))
                    return found;
        }
        return nullptr;
    }

    // Waits for a step's outcome, a minute at most; one that does not come is noted.
    bool await(const QString &Step, const std::function<bool()> &Done)
    {
        if (waitFor(Done, kMinute))
            return true;
        note(QStringLiteral("espera-agotada"), Step);
        return false;
    }

    static bool waitFor(const std::function<bool()> &Done, int Ms)
    {
        QDeadlineTimer deadline(Ms);
        while (!Done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    static TDEBaseForm *shownForm(const QString &Clase)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TDEBaseForm *>(w);
                form && form->isVisible() && form->Clase() == Clase)
                return form;
        return nullptr;
    }

    TDEBaseForm *open(const QString &Clase)
    {
        QAction *entry = nullptr;
        for (QAction *top : mainWindow()->menuBar()->actions()) {
            if (top->property("Category").toString() == Clase)
                entry = top;
            else if (top->menu())
                entry = menuEntry(top->menu(), Clase);
            if (entry)
                break;
        }
        if (!entry) {
            note(QStringLiteral("sin-menu"), Clase);
            return nullptr;
        }
        entry->trigger();
        TDEBaseForm *form = nullptr;
        await(QStringLiteral("ventana ") + Clase,
              [&] { return (form = shownForm(Clase)) != nullptr; });
        return form;
    }

    TDEBaseForm *openChild(TDEBaseForm *Parent, const QString &Clase)
    {
        tolvana::ui::Action *action = Parent ? Parent->getChildFormAction(Clase) : nullptr;
        if (!action)
            return nullptr;
        action->execute();
        TDEBaseForm *form = nullptr;
        await(QStringLiteral("ventana hija ") + Clase,
              [&] { return (form = shownForm(Clase)) != nullptr; });
        return form;
    }

    // Adds one row through the window's entity actions, as the Agregar and Aceptar buttons do.
    bool add(TDEBaseForm *Form, const QList<QPair<const char *, QVariant>> &Values)
    {
        TDataEntity *e = Form ? Form->DataEntity() : nullptr;
        if (!e || !e->AAgregar->execute())
            return false;
        for (const auto &[name, value] : Values)
            e->Query->fieldByName(QLatin1String(name))->setValue(value);
        e->AAceptar->execute();
        QCoreApplication::processEvents();
        return e->Query->state() == tolvana::data::DatasetState::Browse;
    }

    static bool progressShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("TProgressForm") && w->isVisible())
                return true;
        return false;
    }

    // The rows the window's grid shows, once it has read them all.
    static int rows(TDEBaseForm *Form)
    {
        auto *grid = Form ? Form->findChild<QAbstractItemView *>() : nullptr;
        QAbstractItemModel *model = grid ? grid->model() : nullptr;
        if (!model)
            return -1;
        while (model->canFetchMore(QModelIndex()))
            model->fetchMore(QModelIndex());
        return model->rowCount();
    }

    void closeMain()
    {
        m_answers.clear();
        expect([this](QWidget *w) { return press(w, "¿Desea salir", "&Sí"); });
        mainWindow()->close();
    }

    // ---------------------------------------------------------------- reports and the system menu

    // The main window's menu entry with that caption, in any of its menus.
    static QAction *menuText(const QList<QAction *> &Actions, const QString &Text)
    {
        for (QAction *a : Actions) {
            if (a->text() == Text)
                return a;
            if (a->menu())
                if (QAction *found = menuText(a->menu()->actions(), Text))
                    return found;
        }
        return nullptr;
    }

    // Opens a dialog from the main window's menu, as a click on the entry does; its answer runs
    // while it is shown, and this returns once it has closed.
    bool fromMenu(const QString &Text)
    {
        QAction *entry = menuText(mainWindow()->menuBar()->actions(), Text);
        if (!entry) {
            note(QStringLiteral("sin-menu"), Text);
            return false;
        }
        entry->trigger();
        return true;
    }

    bool chooseReport(QWidget *W, const QString &Report, const QString &Picture)
    {
        if (W->objectName() != QLatin1String("SelReportForm"))
            return false;
        for (QRadioButton *r : W->findChildren<QRadioButton *>())
            if (r->text() == Report)
                r->setChecked(true);
        picture(W, Picture);
        return clickText(W, QStringLiteral("&Aceptar"));
    }

    static tolvana::report::PreviewWindow *preview(QWidget *W)
    {
        return qobject_cast<tolvana::report::PreviewWindow *>(W);
    }

    // Prints the window's report to a PDF through its preview's Guardar, as the receptionist
    // does: the name typed in the day's folder of reports, with the filter picked when given.
    // Notes the PDF written under Key (empty if none was).
    void printToPdf(TDEBaseForm *Form, const QString &Report, const QString &Key,
                    const QString &Typed, const QString &Filter = {},
                    const std::function<bool(QWidget *)> &Options = {})
    {
        const QString folder = QFileInfo(m_notas).absolutePath() + QStringLiteral("/informes");
        QDir().mkpath(folder);
        const QString pdf = folder + u'/' + Key + QStringLiteral(".pdf");
        // With a single report for the window there is nothing to choose.
        expect(
            [this, Report, Key](QWidget *w) {
                return chooseReport(w, Report, QStringLiteral("dia-elegir-informe-") + Key);
            },
            true);
        if (Options)
            expect(Options);
        expect([this, Key](QWidget *w) {
            auto *shown = preview(w);
            if (!shown)
                return false;
            picture(w, QStringLiteral("dia-") + Key);
            QTimer::singleShot(0, shown,
                               [shown] { shown->action(QStringLiteral("AGuardar"))->execute(); });
            return true;
        });
        expect([this, folder, Typed, Filter](QWidget *w) {
            return fileChoice(w, folder + u'/' + Typed, Filter);
        });
        const Answered left = expect([](QWidget *w) {
            auto *shown = preview(w);
            if (!shown)
                return false;
            QTimer::singleShot(0, shown,
                               [shown] { shown->action(QStringLiteral("ASalir"))->execute(); });
            return true;
        });
        if (TDataEntity *e = Form ? Form->DataEntity() : nullptr)
            e->AImprimir->execute();
        // Saved once the preview, asked to close after its Guardar, has gone.
        await(QStringLiteral("informe ") + Key, [left] {
            if (!*left)
                return false;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (preview(w) && w->isVisible())
                    return false;
            return true;
        });
        note(Key, QFileInfo::exists(pdf) ? pdf : QString());
    }

    // The configuration dialog opened and accepted, help asked for (not installed here) and the
    // about box opened and closed.
    void systemMenu()
    {
        const Answered configured = expect([this](QWidget *w) {
            if (w->objectName() != QLatin1String("ConfiguracionForm"))
                return false;
            picture(w, QStringLiteral("dia-configuracion"));
            note(QStringLiteral("configuracion"), w->windowTitle());
            return clickText(w, QStringLiteral("&Aceptar"));
        });
        if (fromMenu(QStringLiteral("&Configuración")))
            awaitAnswer(QStringLiteral("configuración"), configured);
        const Answered helped = expect([this](QWidget *w) {
            auto *box = qobject_cast<TDialogoForm *>(w);
            if (!box || !box->getMensaje().contains(QStringLiteral("archivo de ayuda")))
                return false;
            picture(w, QStringLiteral("dia-ayuda"));
            note(QStringLiteral("mensaje"), box->getMensaje());
            // Offered a download, it is declined: the day has no network.
            return clickText(w, QStringLiteral("&No")) || clickText(w, QStringLiteral("&Aceptar"));
        });
        if (fromMenu(QStringLiteral("&General")))
            awaitAnswer(QStringLiteral("ayuda"), helped);
        const Answered about = expect([this](QWidget *w) {
            if (!w->inherits("tolvana::shell::TAboutForm"))
                return false;
            picture(w, QStringLiteral("dia-acerca"));
            for (QLabel *l : w->findChildren<QLabel *>())
                if (!l->text().isEmpty()) {
                    note(QStringLiteral("acerca"), l->text());
                    break;
                }
            // Its second page names the modules the program loaded.
            if (auto *pages = w->findChild<QTabWidget *>()) {
                pages->setCurrentIndex(1);
                picture(w, QStringLiteral("dia-acerca-modulos"));
                if (auto *modulos = qobject_cast<QTextBrowser *>(pages->widget(1)))
                    note(QStringLiteral("acerca-modulos"),
                         modulos->toPlainText().split(u'\n', Qt::SkipEmptyParts).join(u'|'));
            }
            return clickText(w, QStringLiteral("&Cerrar"));
        });
        if (QAction *entry =
                menuText(mainWindow()->menuBar()->actions(), QStringLiteral("Acerca de Tolvana"))) {
            entry->trigger();
            awaitAnswer(QStringLiteral("acerca de"), about);
        } else {
            note(QStringLiteral("sin-menu"), QStringLiteral("Acerca de"));
        }
    }

    // ---------------------------------------------------------------- the day

    void run()
    {
        note(QStringLiteral("titulo"), mainWindow()->windowTitle());
        const QRect g = mainWindow()->geometry();
        note(QStringLiteral("posicion"), QStringLiteral("%1,%2").arg(g.x()).arg(g.y()));
        if (m_fase == QLatin1String("primera"))
            firstDay();
        else if (m_fase == QLatin1String("segunda")) {
            backups();
            systemMenu();
        }
        // Every dialog the day's work was to bring has come and been answered.
        await(QStringLiteral("diálogos del día"),
              [this] { return !answerDue() && !QApplication::activeModalWidget(); });
        // The windows still shown at the end of the day's work (the start-up's status box is not
        // one of them).
        QStringList shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown << QString::fromLatin1(w->metaObject()->className());
        shown.sort();
        note(QStringLiteral("visibles"), shown.join(u','));
        closeMain();
    }

    void firstDay()
    {
        TDEBaseForm *personas = open(QStringLiteral("Persona"));
        note(QStringLiteral("personas-abierta"),
             personas ? QStringLiteral("1") : QStringLiteral("0"));
        if (!personas)
            return;
        for (const auto &[dni, apellido, nombre] :
             {std::tuple{20111222, "Gómez", "Carlos"}, std::tuple{30222333, "Núñez", "Ana"},
              std::tuple{40333444, "Ruiz", "Luis"}})
            note(QStringLiteral("persona"),
                 add(personas, {{"dni", dni},
                                {"apellido", QString::fromUtf8(apellido)},
                                {"nombre", QString::fromUtf8(nombre)}})
                     ? QStringLiteral("ok")
                     : QStringLiteral("falla"));
        picture(personas, QStringLiteral("dia-personas"));
        const int instructor = 1;

        TDEBaseForm *prestaciones = open(QStringLiteral("Prestacion"));
        if (!prestaciones)
            return;
        note(QStringLiteral("prestacion"), add(prestaciones, {{"nombre", QStringLiteral("Pilates")},
                                                              {"precio", 4500},
                                                              {"porcentaje", 30},
                                                              {"instructor", instructor}})
                                               ? QStringLiteral("ok")
                                               : QStringLiteral("falla"));
        if (TDEBaseForm *horarios = openChild(prestaciones, QStringLiteral("HorarioPrestacion"))) {
            note(QStringLiteral("horario"),
                 add(horarios, {{"diasemana", 2},
                                {"inicio", QDateTime(QDate(1899, 12, 30), QTime(18, 0))},
                                {"fin", QDateTime(QDate(1899, 12, 30), QTime(19, 0))}})
                     ? QStringLiteral("ok")
                     : QStringLiteral("falla"));
            picture(horarios, QStringLiteral("dia-horarios"));
            horarios->close();
        }
        picture(prestaciones, QStringLiteral("dia-prestaciones"));

        // Ana enrols; her enrolments window shows her fee as soon as it opens.
        TDataEntity *p = personas->DataEntity();
        p->Query->locate(QStringLiteral("dni"), 30222333);
        if (TDEBaseForm *inscripciones = openChild(personas, QStringLiteral("Inscripcion"))) {
            note(QStringLiteral("inscripcion"),
                 add(inscripciones,
                     {{"prestacion", 1}, {"desde", QDateTime(QDate::currentDate(), QTime(0, 0))}})
                     ? QStringLiteral("ok")
                     : QStringLiteral("falla"));
            inscripciones->close();
            p->Query->locate(QStringLiteral("dni"), 40333444);
            p->Query->locate(QStringLiteral("dni"), 30222333);
            inscripciones = openChild(personas, QStringLiteral("Inscripcion"));
            if (auto *cuota = inscripciones
                                  ? inscripciones->findChild<QLabel *>(QStringLiteral("Label1"))
                                  : nullptr)
                note(QStringLiteral("cuota"), cuota->text());
            picture(inscripciones, QStringLiteral("dia-inscripciones"));
            if (inscripciones)
                inscripciones->close();
        }

        // The month's debtors, Ana among them, and then she pays at the desk.
        if (TDEBaseForm *movimientos = open(QStringLiteral("MovimientoCuenta"))) {
            // The name says the format.
            printToPdf(movimientos, QStringLiteral("Listado de Deudores"),
                       QStringLiteral("deudores"), QStringLiteral("deudores.pdf"), {},
                       [this](QWidget *w) {
                           if (w->objectName() != QLatin1String("FormOpcionesDeudores"))
                               return false;
                           picture(w, QStringLiteral("dia-opciones-deudores"));
                           return clickText(w, QStringLiteral("&Aceptar"));
                       });
            note(QStringLiteral("pago"),
                 add(movimientos,
                     {{"persona", 2}, {"fecha", QDateTime::currentDateTime()}, {"credito", 4500}})
                     ? QStringLiteral("ok")
                     : QStringLiteral("falla"));
            picture(movimientos, QStringLiteral("dia-movimientos"));
            movimientos->close();
        }

        // Her statement: the fee, her payment and what she owes now.
        p->Query->locate(QStringLiteral("dni"), 30222333);
        if (TDEBaseForm *cuenta = openChild(personas, QStringLiteral("MovimientoCuenta"))) {
            // The filter says the format of a name typed without an extension.
            printToPdf(cuenta, QStringLiteral("Estado de Cuenta"), QStringLiteral("estado"),
                       QStringLiteral("estado"), QStringLiteral("PDF (*.pdf)"));
            cuenta->close();
        } else {
            note(QStringLiteral("sin-hija"), QStringLiteral("MovimientoCuenta"));
        }

        // Ana becomes a user, an administrator (who alone may restore backups): from now on the
        // program asks who is at the desk.
        if (TDEBaseForm *usuarios = open(QStringLiteral("Usuario"))) {
            expect([this](QWidget *w) {
                return password(w, "TFormConfirmarClave", QStringLiteral("Clave.Uno"));
            });
            note(QStringLiteral("usuario"), add(usuarios, {{"persona", 2},
                                                           {"nombre", QStringLiteral("ana")},
                                                           {"clave", QStringLiteral("Clave.Uno")},
                                                           {"tipo", 32}})
                                                ? QStringLiteral("ok")
                                                : QStringLiteral("falla"));
            usuarios->close();
        }
    }

    QString newestBackup(const QString &Suffix)
    {
        const QDir bases(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tolvana/bases"));
        const QFileInfoList found = bases.entryInfoList({u'*' + Suffix}, QDir::Files, QDir::Time);
        return found.isEmpty() ? QString() : found.first().absoluteFilePath();
    }

    void backups()
    {
        TDEBaseForm *personas = open(QStringLiteral("Persona"));
        TDEBaseForm *prestaciones = open(QStringLiteral("Prestacion"));
        TDEBaseForm *copias = open(QStringLiteral("CopiaSeguridad"));
        if (!personas || !prestaciones || !copias)
            return;
        // After the restart, Ana's enrolments window shows her fee as it first opens, and follows
        // the persons window to another person.
        personas->DataEntity()->Query->locate(QStringLiteral("dni"), 30222333);
        if (TDEBaseForm *inscripciones = openChild(personas, QStringLiteral("Inscripcion"))) {
            auto *cuota = inscripciones->findChild<QLabel *>(QStringLiteral("Label1"));
            if (cuota)
                note(QStringLiteral("cuota-al-abrir"), cuota->text());
            // Each move shows the other person's fee.
            const auto follow = [&](int Dni, const char *Key) {
                const QString shown = cuota ? cuota->text() : QString();
                personas->DataEntity()->Query->locate(QStringLiteral("dni"), Dni);
                if (!cuota)
                    return;
                await(QStringLiteral("cuota tras ") + QLatin1String(Key),
                      [&] { return cuota->text() != shown; });
                note(QLatin1String(Key), cuota->text());
            };
            follow(20111222, "cuota-instructor");
            follow(30222333, "cuota-de-nuevo");
            picture(inscripciones, QStringLiteral("dia-inscripciones-al-abrir"));
            inscripciones->close();
        }
        // The window offers its restore only once no backup or restore is running.
        auto *restaurable = copias->findChild<tolvana::ui::Action *>(QStringLiteral("ARestaurar"));
        const auto offersRestore = [restaurable] {
            if (!restaurable)
                return false;
            restaurable->update();
            return restaurable->isEnabled();
        };
        const auto backup = [&](const QString &Clave, const QString &Suffix) {
            const auto files = [&Suffix] {
                return QDir(qEnvironmentVariable("XDG_DATA_HOME") +
                            QStringLiteral("/tolvana/bases"))
                    .entryList({u'*' + Suffix}, QDir::Files)
                    .size();
            };
            const qsizetype before = files();
            const int listed = rows(copias);
            add(copias, {{"Clave", Clave}, {"Comprimir", Clave.isEmpty() ? 1 : 0}});
            // Over once its file is written, its row listed, its progress window gone and the
            // window offers the restore again (the backup's worker has ended).
            const bool written = await(QStringLiteral("copia") + Suffix, [&] {
                return files() > before && rows(copias) > listed &&
                       !QApplication::activeModalWidget() && !progressShown() && offersRestore();
            });
            if (!written)
                note(QStringLiteral("copia-pendiente"),
                     QStringLiteral("archivos %1, filas %2, progreso %3, caja %4, restaurar %5")
                         .arg(files())
                         .arg(rows(copias))
                         .arg(progressShown())
                         .arg(QApplication::activeModalWidget() != nullptr)
                         .arg(offersRestore()));
            note(QStringLiteral("copia") + Suffix, written ? newestBackup(Suffix) : QString());
        };
        backup(QString(), QStringLiteral(".7bk"));
        backup(QStringLiteral("secreta"), QStringLiteral(".abk"));

        // A person added after the backups goes with the restore.
        add(personas, {{"dni", 50444555},
                       {"apellido", QStringLiteral("Zapata")},
                       {"nombre", QStringLiteral("Eva")}});
        note(QStringLiteral("personas-antes"), QString::number(rows(personas)));

        const auto restore = [&](const QString &File, const QString &Clave, const char *Outcome) {
            m_answers.clear();
            const auto confirm = [this](QWidget *w) {
                return press(w, "destructiva", "&Sí") ||
                       press(w, "anterior a la última copia", "&Sí");
            };
            expect([this, File](QWidget *w) { return fileChoice(w, File); });
            expect(confirm, true);
            if (!Clave.isEmpty())
                expect([this, Clave](QWidget *w) { return password(w, "TGetClaveForm", Clave); });
            expect(confirm, true);
            expect(confirm, true);
            const Answered told = expect([this, Outcome](QWidget *w) {
                const QString name = QStringLiteral("dia-restauracion-") +
                                     QLatin1String(*Outcome ? "correcta" : "clave-erronea");
                picture(w, name);
                screen(name + QStringLiteral("-pantalla"));
                // A progress window stays on top: none may be on show over the box.
                note(QStringLiteral("progreso-sobre-caja"),
                     progressShown() ? QStringLiteral("1") : QStringLiteral("0"));
                return press(w, Outcome, "&Aceptar");
            });
            copias->raise();
            // From the grid's menu, as a mouse user does.
            QAction *restaurar = nullptr;
            if (auto *menu = copias->findChild<QMenu *>(QStringLiteral("PMOrdenar")))
                for (QAction *a : menu->actions())
                    if (a->text().section(u'\t', 0, 0).remove(u'&') ==
                        QLatin1String("Restaurar Copia"))
                        restaurar = a;
            if (!restaurar) {
                note(QStringLiteral("sin-menu"), QStringLiteral("Restaurar Copia"));
                return;
            }
            // As a user sees it: the item stays greyed until the last backup's or restore's
            // state is gone from the menu, and a greyed item does nothing.
            await(QStringLiteral("menú Restaurar Copia"),
                  [&] { return offersRestore() && restaurar->isEnabled(); });
            restaurar->trigger();
            // Over once its outcome's box has been answered.
            awaitAnswer(QStringLiteral("restauración ") + QFileInfo(File).fileName(), told);
        };
        // A wrong password is refused and says why; the database stays as it was.
        restore(newestBackup(QStringLiteral(".abk")), QStringLiteral("otra"), "");
        note(QStringLiteral("personas-tras-clave-erronea"), QString::number(rows(personas)));
        restore(newestBackup(QStringLiteral(".7bk")), QString(), "restaur");
        note(QStringLiteral("personas-restauradas"), QString::number(rows(personas)));
        note(QStringLiteral("prestaciones-restauradas"), QString::number(rows(prestaciones)));
        picture(personas, QStringLiteral("dia-personas-restauradas"));
        personas->close();
        personas = open(QStringLiteral("Persona"));
        note(QStringLiteral("personas-reabiertas"), QString::number(rows(personas)));
        restore(newestBackup(QStringLiteral(".abk")), QStringLiteral("secreta"), "restaur");
        note(QStringLiteral("personas-restauradas-clave"), QString::number(rows(personas)));
    }

    QString m_fase, m_notas, m_fotos;
    std::deque<std::pair<Answer, bool>> m_answers;
    QPointer<QWidget> m_lastSeen;
    bool m_answering = false;
    bool m_started = false;
};

} // namespace

class DayDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "DayDriver.json")
public:
    QObject *create(const QString &, const QString &) override { return new Driver; }
};

#include "DayDriver.moc"
