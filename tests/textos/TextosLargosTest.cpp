// Every text the tables accept, at its longest and with accented letters, shown, looked up and
// printed by the five module files as the program loads them.
#include "entity/RelatedDataEntity.h"
#include "platform/crypto/Hash.h"
#include "platform/data/Query.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/Renderer.h"
#include "platform/report/Report.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "shell/ErrorLog.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/usuarios/Teclado.h"
#include "visual/CurrentUser.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/ReportBroker.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"
#include "visual/window/FormLookup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <sys/stat.h>

namespace tolvana::test {
namespace {

const char *const kModulos[] = {"cuentas", "personas", "prestaciones", "resguardos", "usuarios"};

// The text a column is filled with: its name and accented letters (the euro sign too, one byte
// as stored), over and over, up to Length characters. No blanks, so nothing trims it.
QString texto(const QString &Columna, int Length)
{
    const QString pattern = Columna.toLower() + QStringLiteral("ñÁéÍóÚü€");
    QString out;
    while (out.size() < Length)
        out += pattern;
    return out.left(Length);
}

// The full name of every person of the database: surname and first name at their 40 characters.
const QString kNombreCompleto = texto("APELLIDO", 40) + ", " + texto("NOMBRE", 40);

// Every text a prepared report prints, rich text as its plain form.
QString textos(const report::PreparedReport &Prepared)
{
    QStringList out;
    for (const report::PreparedPage &page : Prepared.pages)
        for (const report::PreparedItem &item : page.items)
            if (item.kind == report::ItemKind::Text)
                out << item.text;
    return out.join('\n');
}

TDataEntity *padre(TDataEntity *E)
{
    auto *related = qobject_cast<TRelatedDataEntity *>(E);
    return related ? related->ParentEntity() : nullptr;
}

class TextosLargosTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        setUsuarioActual(kUsuarioNoIdentificado);
        setEsAdministrador(false);
        sys::setLogHook([this](const QString &Context, const QString &Message) {
            appendLogEntry(exceptionLogText(Context, Message), m_logFolder);
        });
    }
    void TearDown() override
    {
        sys::setLogHook({});
        ShellFixture::TearDown();
        if (TDEFormBroker *forms = FormBroker()) {
            forms->setImages(nullptr);
            forms->SetPrefStore(nullptr);
        }
        ReportBroker()->setChooser({});
        setUsuarioActual(kUsuarioNoIdentificado);
        setEsAdministrador(false);
    }
    // The built module files in a folder of their own: a file once loaded stays loaded, so each
    // start of the program needs copies of its own.
    void modulos(const QString &Carpeta)
    {
        m_moduleFolder = m_scratch->path() + "/" + Carpeta;
        QDir().mkpath(m_moduleFolder);
        for (const char *name : kModulos) {
            const QString target = m_moduleFolder + "/" + name + ".qpk";
            const QString built = QString(TOLVANA_MODULES_DIR) + "/" + name + ".qpk";
            ASSERT_TRUE(QFile::copy(built, target)) << built.toStdString();
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
        }
    }
    QVariant leer(const QString &Sql)
    {
        transaction().commitRetaining();
        return scalar(Sql);
    }
    // Every text column of every table the modules made (blobs too), filled to its declared
    // size; the password is a password.
    void llenarTextos()
    {
        struct Columna
        {
            QString tabla, nombre;
            int tipo, largo;
        };
        QList<Columna> columnas;
        {
            db::Statement st(database(), transaction());
            st.prepare("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), "
                       "F.RDB$FIELD_TYPE, COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) "
                       "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                       "RF.RDB$FIELD_SOURCE JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = "
                       "RF.RDB$RELATION_NAME WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND "
                       "R.RDB$VIEW_BLR IS NULL AND F.RDB$FIELD_TYPE IN (14, 37, 261)");
            st.execute();
            while (st.fetch())
                columnas.append({st.value(0).toString(), st.value(1).toString(),
                                 st.value(2).toInt(), st.value(3).toInt()});
            st.closeCursor();
        }
        QStringList vistas;
        for (const Columna &c : columnas) {
            if (c.tabla == "USUARIOS" && c.nombre == "CLAVE")
                continue;
            vistas << c.tabla + "." + c.nombre;
            db::Statement st(database(), transaction());
            st.prepare(QStringLiteral("UPDATE %1 SET %2 = :v").arg(c.tabla, c.nombre));
            st.setParameter("v", texto(c.nombre, c.tipo == 261 ? 3000 : c.largo));
            st.execute();
        }
        transaction().commitRetaining();
        // The columns the test means to reach are among them.
        for (const char *c :
             {"PERSONA.APELLIDO", "PERSONA.CORREO", "PERSONA.DOMICILIO", "PRESTACION.NOMBRE",
              "USUARIOS.NOMBRE", "COPIASEGURIDAD.IDENTIFICADOR", "MOVIMIENTOCUENTA.CONCEPTO"})
            EXPECT_TRUE(vistas.contains(c)) << c << " " << vistas.join(",").toStdString();
    }

    QList<QPointer<TDEBaseForm>> m_vistas;

    // Shows the window, moves through its rows, pictures it, and does the same with each of its
    // child and lookup windows (to Depth levels).
    void recorrer(TDEBaseForm *Form, const QString &Nombre, int Depth)
    {
        ASSERT_TRUE(Form) << Nombre.toStdString();
        SCOPED_TRACE(Nombre.toStdString());
        if (!m_vistas.contains(Form))
            m_vistas << Form;
        Form->show();
        QCoreApplication::processEvents();
        TDataEntity *e = Form->DataEntity();
        ASSERT_TRUE(e);
        if (!e->Query->isActive())
            e->Open();
        ASSERT_TRUE(e->Query->isActive());
        for (e->Query->first(); !e->Query->eof(); e->Query->next())
            QCoreApplication::processEvents();
        e->Query->first();
        QCoreApplication::processEvents();
        Form->grab().save(screenshotPath("textos-largos-" + Nombre + ".png"));
        if (Depth <= 0)
            return;
        for (TChildFormData *child : Form->FormsActions()) {
            child->Accion()->execute();
            QCoreApplication::processEvents();
            if (TDEBaseForm *w = child->Pantalla())
                recorrer(w, Nombre + "-" + w->DataEntity()->clase(), Depth - 1);
        }
        for (int i = 0; i < Form->getLFCount(); ++i)
            if (TDEBaseForm *w = Form->getLForm(i)->getForm(lmChild))
                recorrer(w, Nombre + "-busca-" + w->DataEntity()->clase(), Depth - 1);
    }

    QList<QAction *> hojas(QWidget *Level)
    {
        QList<QAction *> out;
        for (QAction *a : Level->actions()) {
            if (a->isSeparator() || a == m_main->sistemaItem())
                continue;
            if (a->menu())
                out += hojas(a->menu());
            else
                out << a;
        }
        return out;
    }

    // Every report registered for the window's entity, and the generic listing, prepared and
    // saved as PDF; what each one prints, by name.
    QMap<QString, QString> informes(TDEBaseForm *Form, const QString &Nombre)
    {
        QMap<QString, QString> out;
        TDataEntity *e = Form->DataEntity();
        const QString clase = e->clase();
        QStringList nombres = ReportBroker()->reportNames(clase);
        for (const QString &n : nombres) {
            // The statement is of one person: only for a person's movements.
            if (n == "Estado de Cuenta" && !padre(e))
                continue;
            SCOPED_TRACE((Nombre + " " + n).toStdString());
            ReportBroker()->setDefault(clase, n);
            std::unique_ptr<TFRBaseReport> r(ReportBroker()->getReport(clase, ruSelect));
            EXPECT_TRUE(r);
            if (!r)
                continue;
            EXPECT_NO_THROW(r->SetEntity(e));
            EXPECT_TRUE(r->prepareReport()) << r->Reporte()->lastError().toStdString();
            QString error;
            EXPECT_TRUE(report::exportPdf(
                r->Reporte()->prepared(),
                screenshotPath("textos-largos-" + Nombre + "-" + n + ".pdf"), &error))
                << error.toStdString();
            out[n] = textos(r->Reporte()->prepared());
        }
        TFRBaseReport generico;
        EXPECT_NO_THROW(generico.SetEntity(e));
        EXPECT_TRUE(generico.prepareReport()) << generico.Reporte()->lastError().toStdString();
        EXPECT_TRUE(report::exportPdf(generico.Reporte()->prepared(),
                                      screenshotPath("textos-largos-" + Nombre + "-listado.pdf")));
        out["listado"] = textos(generico.Reporte()->prepared());
        return out;
    }
};

TEST_F(TextosLargosTest, EveryTextAtItsLongestIsShownLookedUpAndPrinted)
{
    // A first start makes every module's tables.
    modulos("primero");
    startMain();
    destroyMain();
    asked.clear();

    exec("INSERT INTO Persona (numero, dni, activa) VALUES (1, 1, 1)");
    exec("INSERT INTO Persona (numero, dni, activa) VALUES (2, 2, 1)");
    exec("INSERT INTO Persona (numero, dni, activa) VALUES (3, 3, 1)");
    exec("INSERT INTO Prestacion (numero, nombre, precio, porcentaje, instructor) VALUES (10, "
         "'x', 100, 30, 2)");
    exec("INSERT INTO HorarioPrestacion (prestacion, diasemana, inicio, fin) VALUES (10, 2, "
         "'2024-01-01 10:00', '2024-01-01 11:00')");
    exec("INSERT INTO Inscripcion (persona, prestacion, desde, precio, porcentaje, cuenta) "
         "VALUES (1, 10, '2024-03-01', 100, 30, 3)");
    exec("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, debito, cobrado, "
         "usuario) VALUES (1, '2024-03-01 10:00', 1, 0, 50, 0, 1)");
    exec("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, debito, cobrado, "
         "usuario) VALUES (2, '2024-03-02 11:00', 3, 10, 100, 0, 1)");
    exec("SET GENERATOR scMovimientoCuenta TO 10");
    exec("INSERT INTO Usuarios (persona, nombre, clave, tipo) VALUES (1, 'x', '" +
         QString::fromLatin1(crypto::md5Text("secreto").toHex().toUpper()) + "', 32)");
    exec("INSERT INTO CopiaSeguridad (Numero, Fecha, Identificador, Comprimir) VALUES (1, "
         "CURRENT_TIMESTAMP, 'x', 0)");
    transaction().commitRetaining();
    llenarTextos();
    transaction().commit();
    transaction().start();

    // The second start: the user at his longest name logs in, and the month's fees run.
    modulos("segundo");
    Teclado teclado;
    teclado.ingresar(texto("NOMBRE", 60), "secreto");
    TMainForm &main = startMain();
    EXPECT_EQ(teclado.vistos, QStringList{"Identificarse"});
    EXPECT_EQ(usuarioActual(), 1);
    EXPECT_TRUE(main.windowTitle().endsWith(" [" + kNombreCompleto + "]"))
        << main.windowTitle().toStdString();
    QDeadlineTimer deadline(60000);
    while (leer("SELECT COUNT(*) FROM Calculo WHERE persona = 1").toInt() == 0 &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GT(leer("SELECT COUNT(*) FROM MovimientoCuenta WHERE automatico IS NOT NULL").toInt(),
              0);

    // Every module window from the menu, with its child and lookup windows, and their reports.
    QMap<QString, QString> impreso;
    const QList<QAction *> entradas = hojas(main.menuBar());
    EXPECT_GE(entradas.size(), 5);
    for (QAction *entrada : entradas) {
        const QString nombre = entrada->text().remove('&');
        SCOPED_TRACE(nombre.toStdString());
        EXPECT_NO_THROW(main.ExecuteModuleAction(entrada));
        auto *form = qobject_cast<TDEBaseForm *>(main.windowOf(entrada));
        recorrer(form, nombre, 2);
    }
    for (const QPointer<TDEBaseForm> &form : QList<QPointer<TDEBaseForm>>(m_vistas)) {
        if (!form)
            continue;
        const QString nombre = form->windowTitle() + "-" + QString::number(m_vistas.indexOf(form));
        const QMap<QString, QString> hechos = informes(form, nombre);
        for (auto it = hechos.begin(); it != hechos.end(); ++it)
            impreso[nombre + "/" + it.key()] += it.value();
    }

    // The names appear, cut where their field is shorter.
    const QString nombre60 = kNombreCompleto.left(60), nombre80 = kNombreCompleto.left(80);
    struct Visto
    {
        const char *what, *clase, *padre; // padre: "" for a window of the menu
        const char *dataset, *field;
        QString expected;
    };
    const Visto vistos[] = {
        {"a movement's owner", "MovimientoCuenta", "", "QLookup", "NombrePersona", nombre60},
        {"a person's movement's owner", "MovimientoCuenta", "Persona", "QLookup", "NombrePersona",
         nombre60},
        {"who entered a movement", "MovimientoCuenta", "", "QLookup", "NombreUsuario", nombre80},
        {"who entered a person's movement", "MovimientoCuenta", "Persona", "QLookup",
         "NombreUsuario", nombre80},
        {"a service's instructor", "Prestacion", "", "QLookup", "NombreInstructor", nombre60},
        {"a user's person", "Usuario", "", "QLookup", "NombrePersona", nombre80},
        {"a person's service", "Inscripcion", "Persona", "Query", "NombrePrestacion",
         texto("NOMBRE", 60)},
        {"an enrolment's paying account", "Inscripcion", "Persona", "Query", "NombreCuenta",
         nombre80},
        {"a service's enrolled person", "Inscripcion", "Prestacion", "Query", "NombrePersona",
         nombre60},
        {"a person's full name", "Persona", "", "Query", "NombreCompleto", kNombreCompleto},
    };
    for (const Visto &v : vistos) {
        SCOPED_TRACE(v.what);
        bool found = false;
        for (const QPointer<TDEBaseForm> &form : m_vistas) {
            TDataEntity *e = form ? form->DataEntity() : nullptr;
            if (!e || e->clase() != v.clase ||
                (padre(e) ? padre(e)->clase() : QString()) != QString(v.padre))
                continue;
            // The first person's or service's rows, with their descriptions, as the window
            // shows them once it is the active one.
            if (padre(e))
                padre(e)->Query->first();
            e->setShowLookups(true);
            if (e->clase() != "MovimientoCuenta" || !e->Query->locate("Numero", 1))
                e->Query->first();
            QCoreApplication::processEvents();
            data::Dataset *ds = QString(v.dataset) == "QLookup"
                                    ? static_cast<data::Dataset *>(e->QLookup)
                                    : static_cast<data::Dataset *>(e->Query);
            data::Field *f = ds->findField(v.field);
            ASSERT_TRUE(f) << v.field;
            EXPECT_EQ(f->displayText(), v.expected) << form->windowTitle().toStdString();
            // The movements window says who entered the movement.
            if (QString(v.field) == "NombreUsuario") {
                if (auto *registro = form->findChild<QLabel *>("DBText2")) {
                    EXPECT_EQ(registro->text(), nombre80);
                }
            }
            found = true;
        }
        EXPECT_TRUE(found);
    }

    // A person's code typed into a movement writes the person's name into the lookup, cut.
    for (const QPointer<TDEBaseForm> &form : m_vistas) {
        TDataEntity *e = form ? form->DataEntity() : nullptr;
        if (!e || e->clase() != "MovimientoCuenta" || padre(e))
            continue;
        e->setShowLookups(true);
        ASSERT_TRUE(e->Query->locate("Numero", 2));
        e->Query->edit();
        EXPECT_NO_THROW(e->Query->fieldByName("persona")->setValue(1));
        EXPECT_EQ(e->QLookup->fieldByName("NombrePersona")->displayText(), nombre60);
        e->Query->cancel();
    }

    // What the reports print: the name or address cut, and not one character more.
    const QString correo = texto("CORREO", 120);
    struct Impreso
    {
        const char *report;
        QString expected, longer;
    };
    const Impreso impresos[] = {
        {"Listado de Deudores", nombre60, kNombreCompleto.left(61)},
        {"Listado de Deudores", "Correo electrónico: " + correo.left(60),
         "Correo electrónico: " + correo.left(61)},
        {"Estado de Cuenta", " - " + nombre60, kNombreCompleto.left(61)},
        {"Movimientos Cuenta", " - " + nombre60, kNombreCompleto.left(61)},
        {"Horarios", " - " + nombre60, kNombreCompleto.left(61)},
    };
    for (const Impreso &i : impresos) {
        SCOPED_TRACE(i.report);
        bool found = false;
        for (auto it = impreso.begin(); it != impreso.end(); ++it) {
            if (!it.key().endsWith(QString("/") + i.report))
                continue;
            const QString text = QString(it.value()).remove('\n');
            found = found || text.contains(i.expected);
            EXPECT_FALSE(text.contains(i.longer)) << it.key().toStdString();
        }
        EXPECT_TRUE(found) << i.expected.toStdString();
    }

    EXPECT_TRUE(asked.isEmpty()) << asked.join("|").toStdString();
    destroyMain();
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

// The sort orders each module's entities offer, as the module files loaded by the program give
// them: each group names its own fields, and the statement sorts by them alone.
TEST_F(TextosLargosTest, EachEntitySortsByItsOwnGroupsOfFields)
{
    modulos("ordenes");
    TMainForm &main = startMain();
    struct Orden
    {
        QString caption, orderBy;
    };
    const QList<std::pair<QString, QList<Orden>>> casos = {
        {"Persona", {{"D.N.I.", "dni"}, {"Apellido, Nombre", "apellido,nombre"}}},
        {"Prestacion", {{"Número", "numero"}, {"Nombre", "nombre"}}},
        {"HorarioPrestacion", {{"Día, Inicio", "diasemana,inicio"}}},
        {"Inscripcion",
         {{"Inscripto, Prestación", "persona,prestacion"},
          {"Prestación, Precio", "prestacion,precio"}}},
        {"MovimientoCuenta", {{"Número", "Numero"}, {"Propietario, Fecha", "persona,Fecha"}}},
        {"Usuario", {{"Nombre de Usuario", "nombre"}}},
        {"CopiaSeguridad", {{"Fecha", "Fecha"}}},
    };
    for (const auto &[clase, ordenes] : casos) {
        SCOPED_TRACE(clase.toStdString());
        TDataEntity *entity = m_broker->getEntity(clase, etOther);
        ASSERT_TRUE(entity);
        ASSERT_EQ(entity->SortGroupCount(), ordenes.size());
        for (int g = 0; g < ordenes.size(); ++g) {
            EXPECT_EQ(entity->GetSortAction(g)->caption(), ordenes[g].caption);
            entity->setSortGroup(g);
            EXPECT_EQ(entity->Query->sql().last().trimmed().toLower(),
                      "order by " + ordenes[g].orderBy.toLower());
        }
        m_broker->releaseEntity(entity);
    }
    // The persons window's sort menu offers those orders.
    QAction *personas = main.findModuleAction("Persona");
    ASSERT_TRUE(personas);
    main.ExecuteModuleAction(personas);
    auto *form = qobject_cast<TDEBaseForm *>(main.windowOf(personas));
    ASSERT_TRUE(form);
    QStringList menu;
    for (QAction *a : form->MIOrdenar->actions())
        menu << a->text();
    EXPECT_EQ(menu, (QStringList{"D.N.I.", "Apellido, Nombre"}));
    form->grab().save(screenshotPath("personas-ordenes.png"));
    destroyMain();
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();
}

} // namespace
} // namespace tolvana::test
