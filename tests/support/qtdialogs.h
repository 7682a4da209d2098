#pragma once

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTest>
#include <QTreeView>

// What Qt's own dialogs show a user, read from their widgets.
namespace QtDialogs {

// The size and the modification date that a file dialog's detail view shows for the file at path,
// once the file's time is set to modified; empty when the dialog has not listed the file within
// five seconds.
inline QStringList fileDetails(const QString &path, const QDateTime &modified)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(modified, QFileDevice::FileModificationTime))
        return {};
    file.close();
    const QFileInfo info(path);
    QFileDialog dialog(nullptr, QString(), info.absolutePath());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    const auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    for (int wait = 0; view && wait < 100; ++wait) {
        const QAbstractItemModel *model = view->model();
        const QModelIndex folder = view->rootIndex();
        for (int row = 0; row < model->rowCount(folder); ++row) {
            if (model->index(row, 0, folder).data().toString() == info.fileName())
                return {model->index(row, 1, folder).data().toString(),
                        model->index(row, 3, folder).data().toString()};
        }
        QTest::qWait(50);
    }
    return {};
}

} // namespace QtDialogs
