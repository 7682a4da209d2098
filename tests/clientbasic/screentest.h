#pragma once

// Helpers of the basic screen tests: the shared client session (a real server per database kind
// with the default warehouse and unit and "system" logged in) and the grid helpers.
#include "clientsession.h"
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "paramdoc.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace ScreenTest {

using Fixture::child;
using Fixture::click;
using Fixture::findRow;
using Fixture::kinds;
using Fixture::shown;
using Fixture::type;
using Fixture::waitForSteps;

inline QString comboText(QWidget *parent, const char *name)
{
    auto *combo = child<QComboBox>(parent, name);
    return combo ? combo->currentText() : QString();
}

// The controls that a red "*" marks: the nearest box to the left of each visible "*", named.
inline QStringList requiredMarks(QWidget *dialog)
{
    QStringList marked;
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    for (QLabel *star : labels) {
        if (star->text() != QStringLiteral("*") || !star->isVisible())
            continue;
        const QRect mark(star->mapTo(dialog, QPoint(0, 0)), star->size());
        QWidget *nearest = nullptr;
        int gap = INT_MAX;
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w))
                continue;
            if (w->objectName().isEmpty() || !w->isVisible())
                continue;
            const QRect box(w->mapTo(dialog, QPoint(0, 0)), w->size());
            const int distance = mark.left() - box.right();
            if (box.top() <= mark.center().y() && mark.center().y() <= box.bottom() && distance >= 0
                && distance < gap) {
                nearest = w;
                gap = distance;
            }
        }
        if (nearest && dialog->rect().contains(mark))
            marked.append(nearest->objectName());
    }
    marked.sort();
    return marked;
}

inline void selectRow(QTableView *grid, int row)
{
    grid->setCurrentIndex(grid->model()->index(row, 0));
}

// The default warehouse and unit that every database starts with.
inline bool seed(const QString &connection)
{
    using Fixture::exec;
    return exec(connection, QStringLiteral("DELETE FROM 仓库资料"))
           && exec(connection,
                   QStringLiteral("INSERT INTO 仓库资料 (仓库名, isDefault) VALUES ('主仓库', 1)"))
           && exec(connection, QStringLiteral("DELETE FROM 计量单位"))
           && exec(
               connection,
               QStringLiteral("INSERT INTO 计量单位 (名称, 比率, isDefault) VALUES ('克', 1, 1)"));
}

// The server of the current row's database kind, started and seeded on first use; logs in.
class Sessions
{
public:
    Session *use()
    {
        QFETCH(QString, kind);
        return Fixture::use(kind, seed);
    }
};

} // namespace ScreenTest
