#pragma once

#include "entity/DataEntity.h"
#include "frames/DEFrame.h"
#include "platform/data/Field.h"
#include "platform/ui/DataEdit.h"

#include <QPointer>
#include <memory>

class QLineEdit;

// A code field of an entity that refers to another entity, the lookup entity (the person code of
// an enrolment): a code box, the description beside it, and in the description's place while
// the record is being edited a search box. The user types a code and presses Enter, or types the
// beginning of a description in the search box and presses Enter, or asks for the lookup window
// with Ctrl+Enter or a double click (OnLookup, which the entity window serves).
//
// The owner sets, before DataEntity: OnLookup, data field 1 (its description field), the lookup
// entity and its key and description field names, and data field 0 (its code field).
//
// While bound the frame hooks the owner entity's state changes (to swap the description and the
// search box) and the code field's text (a code of 0 reads as empty wherever it is shown). Each
// hook calls the handler it found first; the frame going, or unhooking, in any order against
// other frames on the same entity leaves no handler that reaches it.
class MOBRIN_EXPORT TDEDBLookupEditFrame : public TDEFrame
{
    Q_OBJECT
public:
    explicit TDEDBLookupEditFrame(QWidget *parent = nullptr);
    ~TDEDBLookupEditFrame() override;

    tolvana::ui::DataEdit *DBEdit1; // the code
    tolvana::ui::DataEdit *DBEdit2; // the description
    QLineEdit *Edit1;               // the search box

    TDataEntity *LookupDataEntity() const { return FLookEntity; }
    void SetLookupDataEntity(TDataEntity *Value) { FLookEntity = Value; }
    QString LookupKeyField() const { return FLookKey; }
    void SetLookupKeyField(const QString &Value) { FLookKey = Value; }
    QString LookupSearchField() const { return FLookSearch; }
    void SetLookupSearchField(const QString &Value) { FLookSearch = Value; }
    TFrameEvent OnLookup;

    void SetEntity(TDataEntity *Entity) override;
    void SetDataSource(tolvana::data::DataSource *Source) override;
    void SetDataField(int Index, const QString &Name) override;
    tolvana::data::Field *getField(int Index) const override;
    QString getDataField(int Index) const override;
    void setFieldColor(tolvana::ui::Colour Value) override;

    void DoLookup();
    // Completes the description typed in Edit from the lookup entity and takes its code.
    void Search(QLineEdit *Edit);

protected:
    void FrameResize() override;
    bool controlKeyDown(QWidget *Control, QKeyEvent *Key) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    struct StateLink;
    struct TextLink;
    void resolveCode();
    // Searching: the search box held text when the user left the code box.
    void DBEdit1Exit(bool Searching);
    void Edit1Exit();
    void DBEdit2Change();
    void DataSetChange();
    void hookState(TDataEntity *Entity);
    void unhookState();
    void hookText(tolvana::data::Field *Field);
    void unhookText();
    bool ownerEditing() const;
    void writeOwner(const QVariant &Code, const QVariant &Description);

    QPointer<TDataEntity> FLookEntity;
    QPointer<TDataEntity> FEntity;
    QString FLookKey;
    QString FLookSearch;
    std::shared_ptr<StateLink> FStateLink;
    std::shared_ptr<TextLink> FTextLink;
    int FMaxCode = 0;
    int FMaxDescription = 0;
};
