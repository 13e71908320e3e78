/*
 * Runs queued jobs one at a time on a worker thread and tells the GUI thread how they ended.
 * PostThreadMessage puts a job in FCola and wakes run, which hands it to ejecutar; that opens or
 * reuses the attachment in Sesion, invokes the persons entity's method by name, commits and queues
 * Hecho or Fallo on qApp. FMutex guards the queue and the plain state fields, while the atomic
 * FInterrumpir is what a running job reads without the lock. The functions in cuentas hold the
 * module's one worker and tie it to exit and restores.
 */
#include "modules/cuentas/GenThread.h"

#include "entity/DataEntity.h"
#include "entity/EntityBroker.h"
#include "entity/WorkerEntities.h"
#include "modules/cuentas/MesCuentas.h"
#include "platform/data/DataError.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"
#include "visual/program/RestorePause.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <memory>

using namespace tolvana;

namespace {

// The names are looked up through the meta-object, so they must match the Q_INVOKABLE methods of
// the persons entity exactly. For an unknown message the answer is null, and ejecutar then returns
// without calling either callback.
const char *metodo(int Mensaje)
{
    switch (Mensaje) {
    case TGenThread::WM_PAGOS:
        return "CalcularPagos";
    case TGenThread::WM_INACTIVAR:
        return "Inactivar";
    case TGenThread::WM_CUOTAS:
        return "CalcularCuotas";
    default:
        return nullptr;
    }
}

// Lets the static interrumpido find the flag of the worker it is called on. It stays null on other
// threads, so the same calculation run on the GUI thread is never seen as stopped.
thread_local const std::atomic<bool> *t_detener = nullptr;

} // namespace

// What the worker holds between jobs of one batch: its attachment and its persons entity.
struct TGenThread::Sesion
{
    std::unique_ptr<db::Database> base;
    std::unique_ptr<db::Transaction> transaccion;
    std::unique_ptr<TDataEntity> personas;
    void soltar()
    {
        // The entity's statements go before the transaction, and both before the attachment.
        personas.reset();
        transaccion.reset();
        if (base)
            base->close();
        base.reset();
    }
};

TGenThread::TGenThread(QObject *Parent) : QThread(Parent) {}

TGenThread::~TGenThread()
{
    // The join has to happen here, while the mutex, the queue and the flags that run uses still
    // exist; destroying a QThread that is still running is fatal.
    detener();
}

bool TGenThread::PostThreadMessage(int Mensaje, int Parametro)
{
    // The explicit empty function selects the overload with callbacks; without it this method
    // would call itself.
    return PostThreadMessage(Mensaje, Parametro, std::function<void()>());
}

bool TGenThread::PostThreadMessage(int Mensaje, int Parametro, std::function<void()> Hecho,
                                   std::function<void()> Fallo)
{
    TEntityBroker *broker = CurrentEntityBroker();
    db::Database *base = broker ? broker->DataBase() : nullptr;
    if (!base || !base->isOpen())
        return false;
    // The name and parameters are copied into the job, so the worker opens its own attachment and
    // does not touch the program's Database object. True means only that a database was open: a
    // job refused by a stopping worker is reported through Fallo.
    PostThreadMessage(Mensaje, Parametro, Conexion{base->name(), base->parameters()},
                      std::move(Hecho), std::move(Fallo));
    return true;
}

void TGenThread::PostThreadMessage(int Mensaje, int Parametro, const Conexion &Base,
                                   std::function<void()> Hecho, std::function<void()> Fallo)
{
    Trabajo trabajo{Mensaje, Parametro, Base, std::move(Hecho), std::move(Fallo)};
    {
        std::lock_guard lock(FMutex);
        if (!FDetener && !(FCerrando && reanudable(Mensaje))) {
            FCola.push_back(std::move(trabajo));
            // Message 0 marks the job as handed over to the queue. The mark is read after the lock
            // is released, so a refused job is logged and reported without holding FMutex.
            trabajo.mensaje = 0;
        }
    }
    if (trabajo.mensaje != 0) {
        descartar(trabajo, QStringLiteral("no se hizo: el trabajador se detuvo"));
        return;
    }
    FAviso.notify_all();
}

bool TGenThread::reanudable(int Mensaje)
{
    return Mensaje == WM_CUOTAS || Mensaje == WM_INACTIVAR;
}

void TGenThread::descartar(const Trabajo &T, const QString &Motivo)
{
    // The month's runs are carried on by the next start; anything else is worth a line.
    if (!reanudable(T.mensaje))
        if (const char *nombre = metodo(T.mensaje))
            sys::logFailure(
                QStringLiteral("Cuentas: %1(%2)").arg(QString::fromLatin1(nombre)).arg(T.parametro),
                Motivo);
    if (T.fallo)
        QMetaObject::invokeMethod(qApp, T.fallo, Qt::QueuedConnection);
}

void TGenThread::terminar(int Msecs)
{
    // The month's runs are taken out under the lock and discarded after it. Payments keep their
    // place in the queue, and a payment already running is not interrupted.
    std::deque<Trabajo> reanudables;
    {
        std::lock_guard lock(FMutex);
        FCerrando = true;
        for (auto it = FCola.begin(); it != FCola.end();)
            if (reanudable(it->mensaje)) {
                reanudables.push_back(std::move(*it));
                it = FCola.erase(it);
            } else {
                ++it;
            }
        if (FOcupado && reanudable(FActual))
            FInterrumpir = true;
    }
    for (const Trabajo &t : reanudables)
        descartar(t, QString());
    // Without a running thread nothing would empty the queue, and the wait would last the whole of
    // Msecs. Its result is not needed: detener follows either way and drops whatever is still
    // waiting.
    if (isRunning())
        esperarInactivo(Msecs);
    detener();
}

void TGenThread::detener()
{
    std::deque<Trabajo> descartados;
    {
        std::lock_guard lock(FMutex);
        FDetener = true;
        // Emptying the queue and setting FDetener under one lock means that no job can slip in
        // between: later posts see the flag and are refused.
        descartados.swap(FCola);
        FInterrumpir = true;
    }
    FAviso.notify_all();
    for (const Trabajo &t : descartados)
        descartar(t, QStringLiteral("no se hizo: el trabajador se detuvo"));
    if (!isRunning())
        return;
    // The join is cut into 20 ms slices so that calls the job has queued for the GUI thread get
    // handled in between; a plain wait could leave both threads waiting for each other. User input
    // stays excluded meanwhile.
    while (!wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The job's last queued notifications.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TGenThread::esperarInactivo(int Msecs)
{
    QDeadlineTimer deadline(Msecs);
    for (;;) {
        {
            std::lock_guard lock(FMutex);
            // run takes a job and sets FOcupado under the same lock, so there is no moment when a
            // job taken from the queue looks like idleness.
            if (FCola.empty() && !FOcupado)
                break;
        }
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

bool TGenThread::interrumpido()
{
    return t_detener && t_detener->load();
}

void TGenThread::run()
{
    t_detener = &FInterrumpir;
    Sesion sesion;
    for (;;) {
        Trabajo trabajo;
        {
            std::unique_lock lock(FMutex);
            // The condition is checked before sleeping and after each wake, so a notification sent
            // while a job was running is not lost.
            FAviso.wait(lock, [this] { return FDetener || !FCola.empty(); });
            if (FDetener)
                break;
            trabajo = std::move(FCola.front());
            FCola.pop_front();
            FOcupado = true;
            FActual = trabajo.mensaje;
            // A stop asked for the job before took effect on that one.
            FInterrumpir = FDetener;
        }
        ejecutar(trabajo, sesion);
        bool vacia;
        {
            std::lock_guard lock(FMutex);
            // Looked at while FOcupado is still set, so whoever waits in esperarInactivo finds the
            // attachment already released. A job posted just after this look only costs opening a
            // new one.
            vacia = FCola.empty();
        }
        // Nothing waits: the attachment goes, so nothing of this thread holds the database.
        if (vacia)
            sesion.soltar();
        {
            std::lock_guard lock(FMutex);
            FOcupado = false;
        }
    }
    sesion.soltar();
    t_detener = nullptr;
}

void TGenThread::ejecutar(const Trabajo &T, Sesion &S)
{
    const char *nombre = metodo(T.mensaje);
    if (!nombre)
        return;
    try {
        // Declared first, so it ends last: the windows hear of the job once it has committed.
        TWorkerJob job;
        // Consecutive jobs for the same database name share the attachment and the entity; another
        // name drops both before the new database is opened.
        if (S.base && S.base->name() != T.base.nombre)
            S.soltar();
        if (!S.base) {
            S.base = std::make_unique<db::Database>(T.base.nombre, T.base.parametros);
            S.base->open();
            S.transaccion = std::make_unique<db::Transaction>(*S.base);
            S.transaccion->start();
        }
        if (!S.personas) {
            TEntityBroker *broker = CurrentEntityBroker();
            if (broker)
                S.personas = broker->newUnpooledEntity(QStringLiteral("Persona"), S.base.get(),
                                                       S.transaccion.get());
            if (!S.personas)
                throw sys::Error(QStringLiteral("No hay una clase de personas para el trabajo"));
        }
        // Nothing runs on tables that are not there yet (a new database before its classes made
        // them): the job waits for the next chance.
        if (!cuentas::tablasListas(*S.base, *S.transaccion)) {
            S.transaccion->commitRetaining();
            descartar(T, QStringLiteral("no se hizo: la base de datos todavía no tiene las "
                                        "tablas de cuentas"));
            return;
        }
        // The direct connection runs the method here on the worker thread and lets its exceptions
        // reach the catch below. A false answer means that the entity's class has no such method.
        if (!QMetaObject::invokeMethod(S.personas.get(), nombre, Qt::DirectConnection,
                                       Q_ARG(int, T.parametro)))
            throw sys::Error(QStringLiteral("La clase %1 no hace %2")
                                 .arg(QString::fromLatin1(S.personas->metaObject()->className()),
                                      QString::fromLatin1(nombre)));
        // What a stopped run did stays (each person with his computed month), but the run is
        // not done: the next chance carries it on.
        S.transaccion->commitRetaining();
        // Checked after the commit, so the work done is kept in both cases. A stop asked for just
        // as the run ended also counts as stopped, and Fallo runs instead of Hecho.
        if (FInterrumpir.load()) {
            descartar(T, QStringLiteral("detenido antes de terminar"));
            return;
        }
        if (T.hecho)
            QMetaObject::invokeMethod(qApp, T.hecho, Qt::QueuedConnection);
    } catch (...) {
        const data::Refusal refusal = data::currentRefusal();
        sys::logFailure(
            QStringLiteral("Cuentas: %1(%2)").arg(QString::fromLatin1(nombre)).arg(T.parametro),
            refusal.silent ? QStringLiteral("cancelado") : refusal.message);
        // What the job left uncommitted goes, and the next job starts on a fresh attachment.
        try {
            // A rollback that fails, for instance on a lost connection, must not hide the first
            // error or end the thread; the session is dropped next anyway.
            if (S.transaccion && S.transaccion->isActive())
                S.transaccion->rollback();
        } catch (...) {
        }
        S.soltar();
        if (T.fallo)
            QMetaObject::invokeMethod(qApp, T.fallo, Qt::QueuedConnection);
    }
}

namespace cuentas {

namespace {
QPointer<TGenThread> g_trabajador;
}

TGenThread *trabajador()
{
    return g_trabajador.data();
}

void iniciarTrabajador()
{
    if (g_trabajador)
        return;
    g_trabajador = new TGenThread;
    g_trabajador->start();
}

void detenerTrabajador()
{
    TGenThread *worker = g_trabajador.data();
    // Cleared before the delete because the destructor handles events while it joins, and code run
    // from those events must not find a worker that is going away.
    g_trabajador = nullptr;
    delete worker;
}

void terminarTrabajador()
{
    // Long enough for the payments of a gym's instructors; the program does not hang on a
    // database that stopped answering.
    constexpr int kEsperaAlSalir = 60000;
    // After terminar the thread has ended, so the detener in the destructor has nothing left to
    // wait for.
    if (TGenThread *worker = g_trabajador.data())
        worker->terminar(kEsperaAlSalir);
    detenerTrabajador();
}

int unirseARestauraciones()
{
    // Shared by both callbacks: the first notes whether a worker existed, the second starts one
    // only in that case. The second ignores its argument, so the worker comes back whatever value
    // it is given.
    auto reanudar = std::make_shared<bool>(false);
    return tolvana::restorepause::add(
        [reanudar] {
            *reanudar = !g_trabajador.isNull();
            detenerTrabajador();
        },
        [reanudar](bool) {
            if (*reanudar)
                iniciarTrabajador();
        });
}

} // namespace cuentas
