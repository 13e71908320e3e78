#pragma once

#include "visual/tarsine_global.h"

#include <QMetaObject>
#include <QString>

class QWidget;
class TFRBaseReport;

// The class-level identity of a report class: what the report broker files and creates. Each
// report class declares `TOLVANA_REPORT(Class)` in its body and defines
// `TOLVANA_REPORT_CLASS(Class)` in its .cpp; its class functions are static members hiding the
// inherited ones:
//     static QString ClaseEntidad() { return "MovimientoCuenta"; }
//     static QString Nombre() { return "Movimientos"; }
class TARSINE_EXPORT TReportClass
{
public:
    virtual ~TReportClass();
    // The entity name the class serves; the broker files it under that name.
    virtual QString ClaseEntidad() const = 0;
    virtual double Version() const = 0;
    // The report name shown in choices.
    virtual QString Nombre() const = 0;
    virtual TFRBaseReport *Create(QWidget *Owner) const = 0;
    virtual const QMetaObject *metaObject() const = 0;
};

// A class reference: the descriptor of TFRBaseReport or a descendant.
using TDEReportClass = const TReportClass *;

template <typename T> class TReportClassOf : public TReportClass
{
public:
    QString ClaseEntidad() const override { return T::ClaseEntidad(); }
    double Version() const override { return T::Version(); }
    QString Nombre() const override { return T::Nombre(); }
    TFRBaseReport *Create(QWidget *Owner) const override { return new T(Owner); }
    const QMetaObject *metaObject() const override { return &T::staticMetaObject; }
};

#define TOLVANA_REPORT(Class)                                                                      \
public:                                                                                            \
    static TDEReportClass classRef();                                                              \
    TDEReportClass reportClass() const override                                                    \
    {                                                                                              \
        return Class::classRef();                                                                  \
    }                                                                                              \
                                                                                                   \
private:

#define TOLVANA_REPORT_CLASS(Class)                                                                \
    TDEReportClass Class::classRef()                                                               \
    {                                                                                              \
        static const TReportClassOf<Class> descriptor;                                             \
        return &descriptor;                                                                        \
    }
