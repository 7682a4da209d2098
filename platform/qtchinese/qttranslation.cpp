#include "qttranslation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTreeView>

namespace QtChinese {

namespace {

// Texts of Qt's file dialogs that its Chinese translation lacks (the kind of a folder).
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context,
                      const char *sourceText,
                      const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        if (qstrcmp(sourceText, "Folder") == 0)
            return QStringLiteral("文件夹");
        if (qstrcmp(sourceText, "Drive") == 0)
            return QStringLiteral("驱动器");
        if (qstrcmp(sourceText, "Unknown") == 0)
            return QStringLiteral("未知");
        return QString();
    }

    bool isEmpty() const override { return false; }
};

// A file dialog's files with their sizes and modification dates in the program's locale. Qt's
// file model writes them in the machine's (QLocale::system(), which takes LC_TIME or LANG once,
// while the application is made, so it cannot be changed afterwards).
class ChineseFileDetails : public QIdentityProxyModel
{
public:
    enum Column { SizeColumn = 1, DateColumn = 3 };

    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (!files || role != Qt::DisplayRole)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        if (index.column() == DateColumn)
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        if (index.column() == SizeColumn && !files->isDir(file))
            return QLocale().formattedDataSize(files->size(file));
        return QIdentityProxyModel::data(index, role);
    }

    // The widest text of a column, for its width.
    static QString widest(Column column)
    {
        return column == DateColumn ? QLocale().toString(
                   QDateTime(QDate(2026, 12, 28), QTime(20, 58)), QLocale::ShortFormat)
                                    : QLocale().formattedDataSize(1023 * 1024 - 1);
    }
};

// Gives every file dialog that draws its own views the details above as it is first shown
// (whether it draws them is known only then), their columns as wide as their widest text.
class FileDialogDetails : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog
            = event->type() == QEvent::Show ? qobject_cast<QFileDialog *>(watched) : nullptr;
        if (!dialog || dialog->proxyModel())
            return false;
        auto *details = new ChineseFileDetails(dialog);
        // A native dialog takes no model.
        dialog->setProxyModel(details);
        if (dialog->proxyModel() != details) {
            delete details;
            return false;
        }
        if (auto *view = dialog->findChild<QTreeView *>()) {
            QHeaderView *header = view->header();
            for (const auto column :
                 {ChineseFileDetails::SizeColumn, ChineseFileDetails::DateColumn}) {
                // The text, and the margins of a cell and of the sort arrow.
                const int width
                    = view->fontMetrics().horizontalAdvance(ChineseFileDetails::widest(column))
                      + 24;
                header->resizeSection(column, std::max(header->sectionSize(column), width));
            }
        }
        return false;
    }
};

} // namespace

bool install(QCoreApplication *application)
{
    // Once per process: every program and every window that needs the texts may ask.
    static const bool installed = [application] {
        // Month and day names, and dates written by Qt's widgets, in Chinese; numbers stay as
        // the program writes them, without group separators.
        QLocale chinese(QLocale::Chinese, QLocale::China);
        chinese.setNumberOptions(QLocale::OmitGroupSeparator);
        QLocale::setDefault(chinese);
        application->installEventFilter(new FileDialogDetails(application));
        auto *translator = new QTranslator(application);
        if (!translator->load(chinese,
                              QStringLiteral("qtbase"),
                              QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete translator;
            return false;
        }
        return QCoreApplication::installTranslator(translator)
               && QCoreApplication::installTranslator(new MissingQtTexts(application));
    }();
    return installed;
}

} // namespace QtChinese
