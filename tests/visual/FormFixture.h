#pragma once

#include "tests/entity/EntityFixture.h"
#include "visual/ValidatedDataEntity.h"
#include "visual/window/FormBroker.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class TDEBaseForm;

// Services, their schedules (a child of the service) and enrolments (a child of the service too,
// with a service lookup and a schedule lookup that depends on it).
class TFxPrestacion : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TFxPrestacion)
public:
    explicit TFxPrestacion(QObject *owner = nullptr);
    static QString Clase() { return QStringLiteral("Prestacion"); }
    static QString Nombre(bool) { return QStringLiteral("Prestaciones"); }
    static bool Abstracta() { return false; }
    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
};

class TFxHorario : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TFxHorario)
public:
    explicit TFxHorario(QObject *owner = nullptr);
    static QString Clase() { return QStringLiteral("Horario"); }
    static QString Nombre(bool) { return QStringLiteral("Horarios"); }
    static bool Abstracta() { return false; }
    static int ValidParentCount() { return 1; }
    static QString ValidParent(int Index) { return Index == 0 ? "Prestacion" : ""; }
    bool ValidFilterParent(const TDataEntityClass &Class) override
    {
        return Class.Clase() == "Prestacion";
    }
    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<tolvana::data::Field *> &List) override;
};

class TFxInscripcion : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TFxInscripcion)
public:
    explicit TFxInscripcion(QObject *owner = nullptr);
    static QString Clase() { return QStringLiteral("Inscripcion"); }
    static QString Nombre(bool) { return QStringLiteral("Inscripciones"); }
    static bool Abstracta() { return false; }
    static int ValidParentCount() { return 1; }
    static QString ValidParent(int Index) { return Index == 0 ? "Prestacion" : ""; }
    bool ValidFilterParent(const TDataEntityClass &Class) override
    {
        return Class.Clase() == "Prestacion";
    }
    static int LookupCount() { return 2; }
    void LookupData(int Index, tolvana::data::Field *&Code, tolvana::data::Field *&Description,
                    QString &Clase, QString &Key, QString &Name, int &DependsOn) override;
};

namespace tolvana::test {

// The three entities' tables with a few rows, the entity broker knowing the three classes, and a
// form broker of the test's own installed as the program's.
class FormFixture : public EntityFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs each step on the next window shown modally, as the user would act on it.
    void onModalWindows(QList<std::function<void(TDEBaseForm *)>> Steps);
    // What the steps left undone (a window they waited for that never came).
    int pendingModalSteps() const { return FSteps.size(); }
    // In a modal window: makes the record with that key current and selects it.
    static void pickRow(TDEBaseForm *Form, const char *KeyField, int Key);
    static void cancel(TDEBaseForm *Form);

    TDEFormBroker forms;

private:
    QList<std::function<void(TDEBaseForm *)>> FSteps;
    // Watches for modal windows while the test lives, and no longer.
    std::unique_ptr<QTimer> FWatch;
};

} // namespace tolvana::test
