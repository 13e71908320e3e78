#pragma once

#include "platform/platform_global.h"

#include <QIcon>
#include <QList>
#include <QObject>

namespace tolvana::ui {

// Images reached by index, as actions name theirs (Action::imageIndex()).
class TOLVANA_PLATFORM_EXPORT ImageList : public QObject
{
    Q_OBJECT

public:
    explicit ImageList(QObject *parent = nullptr);

    int count() const { return static_cast<int>(m_icons.size()); }
    // A null icon out of range: an action with no image (-1) shows none.
    QIcon icon(int index) const;
    void add(const QIcon &icon);
    void clear();

Q_SIGNALS:
    void changed();

private:
    QList<QIcon> m_icons;
};

// Indexes of the standard images, in the order the entity windows' actions name them.
namespace standardimage {
enum Index {
    Add = 0,
    Modify = 1,
    Delete = 2,
    Accept = 3,
    Cancel = 4,
    Sort = 5,
    Search = 6,
    Select = 7,
    Exit = 8,
    Filter = 9,
    First = 10,
    Previous = 11,
    Next = 12,
    Print = 13,
};
} // namespace standardimage

// The program's one list of standard action images (see standardimage::Index), made on first use
// once the application object exists and freed with it; null while there is no QApplication.
// GUI thread only.
TOLVANA_PLATFORM_EXPORT ImageList *standardActionImages();

} // namespace tolvana::ui
