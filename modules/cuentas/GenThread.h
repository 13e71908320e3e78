#pragma once

#include "platform/db/Database.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The accounts module's worker: one thread that runs the long jobs (instructor payments, the
// inactivation, the month's fee run) one at a time, in the order they were asked for.
//
// Each job runs on the worker's own attachment to the database the program had open when the job
// was asked for, on an unpooled persons entity of the broker's current class; once the job has
// committed, the windows are told once per changed class. A job that fails is written to the
// error log, rolled back, and the worker goes on with the next one. While no job is waiting the
// worker holds no attachment, so a change of database or a restore finds it detached; a restore
// stops it all the same (detenerTrabajador) and starts it again afterwards.
class TGenThread : public QThread
{
    Q_OBJECT
public:
    // The messages, with what the persons entity runs for each.
    enum Mensaje : int {
        WM_PAGOS = 1025,     // CalcularPagos(month)
        WM_INACTIVAR = 1026, // Inactivar(months)
        WM_CUOTAS = 1027,    // CalcularCuotas(month)
    };
    struct Conexion
    {
        QString nombre;
        tolvana::db::ConnectionParameters parametros;
    };

    explicit TGenThread(QObject *Parent = nullptr);
    // Stops and joins the thread.
    ~TGenThread() override;

    // Queues a job for the database the entity broker has open now; false when there is none.
    // GUI thread.
    bool PostThreadMessage(int Mensaje, int Parametro);
    // The same, and `Hecho` runs on the GUI thread once the job has committed (never when it
    // failed or was stopped); `Fallo`, when it failed, was stopped or never ran.
    bool PostThreadMessage(int Mensaje, int Parametro, std::function<void()> Hecho,
                           std::function<void()> Fallo = {});
    // Queues a job for that database. Any thread.
    void PostThreadMessage(int Mensaje, int Parametro, const Conexion &Base,
                           std::function<void()> Hecho = {}, std::function<void()> Fallo = {});

    // Ends the thread after the person the running job is on (the jobs still waiting are
    // dropped, each written to the error log) and waits for it, handling the GUI thread's events
    // meanwhile: the job may be waiting for the GUI thread.
    void detener();
    // The end at exit: no job is taken any more; the month's runs (the fee run and the
    // inactivation, which the next start carries on) stop after their current person, while the
    // instructors' payments a user's entry asked for are finished, for at most Msecs; then
    // detener.
    void terminar(int Msecs);
    // Waits, handling events, until no job runs or waits; false when Msecs passed first.
    bool esperarInactivo(int Msecs);

    // Whether the running job was asked to stop; the runs look at it between persons.
    static bool interrumpido();

protected:
    void run() override;

private:
    struct Trabajo
    {
        int mensaje = 0;
        int parametro = 0;
        Conexion base;
        std::function<void()> hecho;
        std::function<void()> fallo;
    };
    // Whether the next start carries the job on by itself (the month's runs).
    static bool reanudable(int Mensaje);
    void descartar(const Trabajo &T, const QString &Motivo);
    struct Sesion;
    void ejecutar(const Trabajo &T, Sesion &S);

    mutable std::mutex FMutex;
    std::condition_variable FAviso;
    std::deque<Trabajo> FCola;
    bool FDetener = false;
    // terminar: the month's runs are no longer taken.
    bool FCerrando = false;
    int FActual = 0;
    std::atomic<bool> FInterrumpir{false};
    bool FOcupado = false;
};

namespace cuentas {

// The module's one worker, or none.
TGenThread *trabajador();
// Makes and starts the worker when there is none.
void iniciarTrabajador();
// Stops, joins and frees the worker; a restore calls it before it closes the database and
// iniciarTrabajador once it has reopened one.
void detenerTrabajador();
// The same at exit, after finishing the payments still waiting (TGenThread::terminar).
void terminarTrabajador();
// Joins the restores (see visual/program/RestorePause.h): a running worker is stopped before the
// database is replaced and started again afterwards; one that was not running stays so. Answers
// the id to leave with.
int unirseARestauraciones();

} // namespace cuentas
