#pragma once

#include "entity/EntityTypes.h"
#include "entity/quorel_global.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

class QObject;
class TDataEntity;

// The class-level identity of an entity class, the currency of the broker's registry. C++ has no
// class references, so each entity class gives one descriptor object that answers its class
// functions and makes instances.
//
// Every entity class declares `TOLVANA_ENTITY(Class)` in its body and defines
// `TOLVANA_ENTITY_CLASS(Class)` in its .cpp (so the descriptor exists once in the process, in the
// module that holds the class). Its class functions are static members that hide the inherited
// ones:
//     static QString Clase() { return "Persona"; }
//     static double Version() { return TEntidadPersona::Version() + 0.1; }
class QUOREL_EXPORT TDataEntityClass
{
public:
    virtual ~TDataEntityClass();
    virtual QString Clase() const = 0;
    virtual QString Nombre(bool IncluirAcc) const = 0;
    virtual bool Abstracta() const = 0;
    virtual double Version() const = 0;
    virtual void getCreateSQL(QStringList &List) const = 0;
    virtual int LookupCount() const = 0;
    virtual void NewBrokeredInstance(TDataEntity *Entity, TEntityType EntityType) const = 0;
    // Makes an instance and runs its set-up with the whole class in place (two-phase construction).
    virtual TDataEntity *Create(QObject *Owner) const = 0;
    virtual const QMetaObject *metaObject() const = 0;

    // Versions compare as whole tenths, so an inherited 1.0 + 0.1 equals 1.1.
    static int versionTenths(double version);
};

// The descriptor of class T, answering through T's static class functions.
template <typename T> class TEntityClassOf : public TDataEntityClass
{
public:
    QString Clase() const override { return T::Clase(); }
    QString Nombre(bool IncluirAcc) const override { return T::Nombre(IncluirAcc); }
    bool Abstracta() const override { return T::Abstracta(); }
    double Version() const override { return T::Version(); }
    void getCreateSQL(QStringList &List) const override { T::getCreateSQL(List); }
    int LookupCount() const override { return T::LookupCount(); }
    void NewBrokeredInstance(TDataEntity *Entity, TEntityType EntityType) const override
    {
        T::NewBrokeredInstance(Entity, EntityType);
    }
    TDataEntity *Create(QObject *Owner) const override;
    const QMetaObject *metaObject() const override { return &T::staticMetaObject; }
};

// The descriptor type of class T: the one its family names in its body
// (`template<typename C> using ClassDescriptor = ...;`, for class functions of its own), else
// TEntityClassOf<T>.
template <typename T> struct TEntityDescriptor
{
    using type = TEntityClassOf<T>;
};
template <typename T>
requires requires
{
    typename T::template ClassDescriptor<T>;
}
struct TEntityDescriptor<T>
{
    using type = typename T::template ClassDescriptor<T>;
};

// In the class body: the descriptor accessors.
#define TOLVANA_ENTITY(Class)                                                                      \
public:                                                                                            \
    static const TDataEntityClass &classRef();                                                     \
    const TDataEntityClass &entityClass() const override                                           \
    {                                                                                              \
        return Class::classRef();                                                                  \
    }                                                                                              \
                                                                                                   \
private:

// In the class's .cpp: the one descriptor of the class.
#define TOLVANA_ENTITY_CLASS(Class)                                                                \
    const TDataEntityClass &Class::classRef()                                                      \
    {                                                                                              \
        static const typename TEntityDescriptor<Class>::type descriptor;                           \
        return descriptor;                                                                         \
    }
