#pragma once

#include "visual/InMemoryDataEntity.h"
#include "visual/tarsine_global.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class QIODevice;
class TValidatedDataEntity;

// The class functions of the validated entities, asked of a class descriptor: the broker's
// registry and the module kit's menu test hold descriptors, not instances.
class TARSINE_EXPORT TValidatedEntityClass
{
public:
    virtual ~TValidatedEntityClass();
    virtual int ValidParentCount() const = 0;
    virtual QString ValidParent(int Index) const = 0;
    virtual bool RequierePadre() const = 0;
};

// The descriptor of a validated class T: the entity core's descriptor plus T's own class functions.
// Class functions that call other class functions take the descriptor as their class (`Self`), so a
// subclass's overrides answer in them.
template <typename T>
class TValidatedClassOf final : public TEntityClassOf<T>, public TValidatedEntityClass
{
public:
    int ValidParentCount() const override { return T::ValidParentCount(); }
    QString ValidParent(int Index) const override { return T::ValidParent(Index); }
    bool RequierePadre() const override { return T::RequierePadre(*this); }
    void NewBrokeredInstance(TDataEntity *Entity, TEntityType EntityType) const override
    {
        T::NewBrokeredInstance(*this, Entity, EntityType);
    }
};

// The base of every business entity:
// - its valid parents, each with six statement lists run around the parent's insert, modify and
//   delete (before: 0 insert, 1 modify, 2 delete; after: 3, 4, 5);
// - `Validate`, run once the whole instance is in place, where a subclass sets its update
//   statements and registers its parent statements (every call may repeat them);
// - the binding of a child instance to each main or lookup instance the broker makes of a valid
//   parent, and the refusal of any other parent;
// - start and end events around opening, posting and deleting, and around scrolling;
// - reopening and refreshing that stay on the current record;
// - compound search fields whose value "A, B" searches A in one component and B in the other;
// - the table checks through the system catalogue, in short read-only transactions of their own.
//
// A subclass names its valid parents with static `ValidParentCount` and `ValidParent`, and may hide
// `RequierePadre(const TValidatedEntityClass &Self)` (an entity may have valid parents and still
// need none).
class TARSINE_EXPORT TValidatedDataEntity : public TInMemoryDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TValidatedDataEntity)
public:
    template <typename C> using ClassDescriptor = TValidatedClassOf<C>;

    explicit TValidatedDataEntity(QObject *Owner = nullptr);
    ~TValidatedDataEntity() override;

    // ---- Class functions
    static QString Clase() { return QStringLiteral("EntidadValidada"); }
    static int ValidParentCount() { return 0; }
    static QString ValidParent(int Index)
    {
        Q_UNUSED(Index)
        return QString();
    }
    static bool RequierePadre(const TValidatedEntityClass &Self)
    {
        return Self.ValidParentCount() > 0;
    }
    // When the broker makes a main or lookup instance of one of this class's valid parents, a child
    // instance of this class is bound to it.
    static void NewBrokeredInstance(const TValidatedEntityClass &Self, TDataEntity *Entity,
                                    TEntityType EntityType);
    using TInMemoryDataEntity::NewBrokeredInstance;
    // This instance's class functions.
    const TValidatedEntityClass &validatedClass() const;
    bool requierePadre() const { return validatedClass().RequierePadre(); }

    // ---- Valid parents and their statements
    int ParentClassCount() const { return static_cast<int>(FValidParents.size()); }
    // The valid parent at that index, empty when out of range.
    QString getVPClass(int Index) const;
    bool isValidParent(const QString &Clase) const;
    // Fills (or, with Reset, empties) the valid-parent table from the class functions; entries
    // already there keep their lists.
    virtual void setUpValidParents(bool Reset);
    // Copies the lines into the list of that parent, kind and side, or clears it when Statements is
    // null. Raises EEntityException for a parent that is not valid.
    void AddPrePosABM(const QString &ParentClase, const QStringList *Statements,
                      tolvana::data::UpdateKind Kind, bool Pre);
    // The registered lines (for a parent that is not valid: none).
    QStringList prePosABM(const QString &ParentClase, tolvana::data::UpdateKind Kind,
                          bool Pre) const;

    // Refuse a parent that is not valid with "La entidad "%s" no es un padre válido para "%s"".
    void AddUpdateParent(TRelatedDataEntity *Parent) override;
    void SetFilterParent(TRelatedDataEntity *Parent) override;
    // At most one update child per class: an older one of the same class is detached first.
    void AddChild(TRelatedDataEntity *Child, TEntityType Role) override;
    void SetUpPrePosABM() override;
    void ApplyParentPreUpdate(tolvana::data::UpdateKind UpdateKind) override;
    void ApplyParentPosUpdate(tolvana::data::UpdateKind UpdateKind) override;
    // The filter child of that class, or null.
    virtual TRelatedDataEntity *getChildEntity(const QString &Clase);
    // The filter child of that class, else one from the broker bound to this entity.
    virtual TDataEntity *getAChild(const QString &Clase);
    bool IsSuitableLookup(TDataEntity *Entity) override;

    // ---- Validation
    bool Validated() const { return FValidated; }
    void setValidated(bool Value) { FValidated = Value; }
    virtual void Validate();

    // ---- Opening, refreshing, searching
    // Stays on the current record. A failure leaves the entity closed: the user is not told, the
    // log hook is.
    void Open() override;
    void RefreshDataSet() override;
    // One scroll notification pair however many records the search passes.
    bool Locate(TFieldMatchList &Matches) override;
    bool Lookup(TFieldMatchList &Matches, TFieldMatchList &Results) override;

    // ---- Compound search fields
    virtual void SetUpDivisibles(QStringList &List);
    bool hasDivisibles() const { return !FDivisibles.isEmpty(); }
    // Conditions on a compound field become conditions on its components ("A, B": A on the first,
    // B on the second).
    void DividirCampos(TFieldMatchList &Matches);
    // Whether both components of a compound field are in the current sort order.
    bool FieldComponentsInSort(const QString &FieldName);

    // ---- Table checks
    // The table of the class's definition (its first CREATE TABLE).
    bool TableExists() override;
    bool TableExists(const QString &TableName);
    // The same check on the broker's database.
    bool TablaExiste(const QString &TableName);
    // Whether the table has that column; for the upgrade checks of TableDifferent.
    bool columnExists(const QString &TableName, const QString &ColumnName);
    // The name of the first table a definition creates; empty when there is none.
    static QString tableNameOf(const QStringList &Definition);

    // ---- Statement blocks
    // Reads the update statements and parent statements from a block; a block that does not read
    // as one leaves the entity read-only. False when that happened.
    virtual bool SetABMData(QIODevice &Stream);

    // ---- Events, all with the entity as sender
    TNotifyEvent OnValidate;
    TNotifyEvent OnPreParentUpdate;
    TNotifyEvent OnPosParentUpdate;
    TNotifyEvent getOnAction(int Index) const;
    void setOnAction(int Index, TNotifyEvent Handler);
    TNotifyEvent getScrollAction(int Index) const;
    void setScrollAction(int Index, TNotifyEvent Handler);
    TNotifyEvent OnActionStart() const { return getOnAction(0); }
    void setOnActionStart(TNotifyEvent Handler) { setOnAction(0, std::move(Handler)); }
    TNotifyEvent OnActionEnd() const { return getOnAction(1); }
    void setOnActionEnd(TNotifyEvent Handler) { setOnAction(1, std::move(Handler)); }
    TNotifyEvent OnScrollStart() const { return getScrollAction(0); }
    void setOnScrollStart(TNotifyEvent Handler) { setScrollAction(0, std::move(Handler)); }
    TNotifyEvent OnScrollEnd() const { return getScrollAction(1); }
    void setOnScrollEnd(TNotifyEvent Handler) { setScrollAction(1, std::move(Handler)); }
    // Action starts not yet matched by an end.
    int pendingActions() const { return FPendingActions; }

protected:
    void DataModuleCreate() override;
    virtual void QueryBeforeOpen(tolvana::data::Dataset &DataSet);
    void QueryBeforePost(tolvana::data::Dataset &DataSet) override;
    void QueryBeforeDelete(tolvana::data::Dataset &DataSet) override;
    void QueryAfterOpen(tolvana::data::Dataset &DataSet) override;
    void QueryAfterPost(tolvana::data::Dataset &DataSet) override;
    void QueryAfterDelete(tolvana::data::Dataset &DataSet) override;

private:
    struct ScrollHook;
    struct TParentStatements
    {
        QString clase;
        std::array<QStringList, 6> lists;
    };
    const TParentStatements *findParent(const QString &Clase) const;
    void refuseInvalid(TRelatedDataEntity *Parent) const;
    void actionStart();
    void actionEnd();
    void settleActions();
    void scrollStart(tolvana::data::Dataset &DataSet);
    void scrollEnd(tolvana::data::Dataset &DataSet);
    void childScrolled(TDataEntity *Child);
    void hookScroll(int Index);
    void unhookScroll(int Index);
    bool catalogueHas(tolvana::db::Database &Database, const QString &Sql,
                      const QStringList &Values);

    bool FValidated = false;
    std::vector<TParentStatements> FValidParents;
    QStringList FDivisibles;
    std::array<TNotifyEvent, 4> FActions;
    // Filter children that reported their scroll since all of them last did.
    QSet<const TDataEntity *> FChildrenScrolled;
    std::array<tolvana::data::Dataset::Handler, 2> FOldScrollEvent;
    std::array<QPointer<tolvana::data::Dataset>, 2> FScrollDataSet;
    tolvana::data::Dataset::Handler FBaseBeforeOpen;
    int FPendingActions = 0;
    bool FSettleQueued = false;
};

// The text of a refused parent: its `Clase`, then the entity's own.
TARSINE_EXPORT QString InvalidParentMessage(const QString &ParentClase, const QString &Clase);
