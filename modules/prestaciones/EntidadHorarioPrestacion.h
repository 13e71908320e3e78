#pragma once

#include "visual/ValidatedDataEntity.h"

#include <QDateTime>

// The weekly timetable of one service: rows of a day of the week (1 = Sunday to 7 = Saturday), a
// start and an end, of which only the time of day counts. Always the child of a service. A stored
// row's day and start are its key: they are read-only, and a slot is moved by deleting its row
// and adding another.
class TEntidadHorarioPrestacion : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadHorarioPrestacion)
public:
    explicit TEntidadHorarioPrestacion(QObject *Owner = nullptr);

    static QString Clase() { return QStringLiteral("HorarioPrestacion"); }
    static QString Nombre(bool IncluirAcc)
    {
        return IncluirAcc ? QStringLiteral("&Horarios") : QStringLiteral("Horarios");
    }
    static bool Abstracta() { return false; }
    static int ValidParentCount() { return 1; }
    static QString ValidParent(int Index)
    {
        return Index == 0 ? QStringLiteral("Prestacion") : QString();
    }
    static void getCreateSQL(QStringList &List);

    // The day of the week as the table keeps it: 1 = Sunday.
    static int diaSemana(QDate Fecha);
    // The long name of that day from the program's day names; empty outside 1 to 7.
    static QString nombreDia(int DiaSemana);
    // "HH:nn" of a stored time.
    static QString hora(const QDateTime &Valor);
    // A new slot's start: the reading's date plus its time of day rounded to the whole hour
    // (halves to the even hour), so from 23:30 on it is the next day's midnight.
    static QDateTime inicioNuevo(const QDateTime &Ahora);

    int SortGroupsCount() override { return 1; }
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
    bool ValidFilterParent(const TDataEntityClass &Class) override;
    // The day's name and the times read the row alone: a child instance keeps them.
    void CleanCalculatedFields() override;
    void Validate() override;
    // The enrolments show the services' timetables and prices: they read them again.
    void DoEntityChanged() override;

protected:
    void QueryAfterInsert(tolvana::data::Dataset &DataSet) override;
    void QueryBeforePost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterPost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterCancel(tolvana::data::Dataset &DataSet) override;
    void QueryAfterOpen(tolvana::data::Dataset &DataSet) override;

private:
    void calcFields(tolvana::data::Dataset &DataSet);
    void keysEditable(tolvana::data::Dataset &DataSet, bool Editable);
    void refuse(const QString &Message);
};
