#include "formulaattachments.h"

#include "clientutil.h"
#include "dialogrunner.h"
#include "forms/progressdialog.h"
#include "messages.h"
#include "models/othermodel.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Client {

namespace {

constexpr int PathRole = Qt::UserRole + 1;

} // namespace

FormulaAttachments::FormulaAttachments(const QString &folder, const QString &list, QWidget *parent)
    : BasicForm(parent)
    , m_folder(folder)
    , m_list(list)
    , m_model(std::make_unique<OtherModel>())
    , m_view(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("文件信息"));
    m_view->setObjectName(QStringLiteral("frmListView"));
    m_view->setColumnCount(2);
    m_view->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("名称")});
    m_view->setRootIsDecorated(false);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_view, &QTreeWidget::itemDoubleClicked, this, &FormulaAttachments::openSelected);

    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *add = button("BtnAdd", "添加");
    QPushButton *remove = button("BtnDelete", "删除");
    QPushButton *clear = button("BtnClear", "清空");
    QPushButton *open = button("BtnOpen", "查看");
    QPushButton *save = button("BtnSave", "提交");
    connect(add, &QPushButton::clicked, this, [this] {
        addFiles(QFileDialog::getOpenFileNames(
            this, QString(), QString(), QStringLiteral("所有文件(*.*) (*.*)")));
    });
    connect(remove, &QPushButton::clicked, this, &FormulaAttachments::removeSelected);
    connect(clear, &QPushButton::clicked, this, &FormulaAttachments::clearAll);
    connect(open, &QPushButton::clicked, this, &FormulaAttachments::openSelected);
    connect(save, &QPushButton::clicked, this, &FormulaAttachments::submit);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {add, remove, clear, open})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(save);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(420, 320);

    QString names = list;
    names.replace(QLatin1Char('|'), QLatin1Char('\n'));
    for (const QString &name : names.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        auto *item = new QTreeWidgetItem(m_view);
        item->setText(1, name);
    }
    renumber();
    setupForm();
}

FormulaAttachments::~FormulaAttachments() = default;

void FormulaAttachments::renumber()
{
    for (int i = 0; i < m_view->topLevelItemCount(); ++i)
        m_view->topLevelItem(i)->setText(0, QString::number(i + 1));
}

QStringList FormulaAttachments::names() const
{
    QStringList list;
    for (int i = 0; i < m_view->topLevelItemCount(); ++i)
        list.append(m_view->topLevelItem(i)->text(1));
    return list;
}

void FormulaAttachments::addFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (names().contains(name, Qt::CaseInsensitive)) {
            Messages::info(this, QStringLiteral("文件已存在！"));
            return;
        }
        auto *item = new QTreeWidgetItem(m_view);
        item->setText(1, name);
        item->setData(1, PathRole, path);
        renumber();
    }
}

void FormulaAttachments::removeSelected()
{
    const QList<QTreeWidgetItem *> selected = m_view->selectedItems();
    if (selected.isEmpty())
        return;
    delete selected.first();
    renumber();
}

void FormulaAttachments::clearAll()
{
    m_view->clear();
}

void FormulaAttachments::openSelected()
{
    const QList<QTreeWidgetItem *> selected = m_view->selectedItems();
    if (selected.isEmpty())
        return;
    QString path = selected.first()->data(1, PathRole).toString();
    if (path.isEmpty())
        path = m_model->getAttachment(m_folder, selected.first()->text(1));
    if (!path.isEmpty() && QFileInfo::exists(path))
        ClientUtil::shellOpen(path, false);
}

void FormulaAttachments::submit()
{
    runWithProgress(QStringLiteral("文件上传"),
                    QString(),
                    [this](const QString &,
                           const ProgressDialog::ProgressFn &progress,
                           const ProgressDialog::FinishFn &finish) {
                        QStringList list;
                        const int count = m_view->topLevelItemCount();
                        for (int i = 0; i < count; ++i) {
                            QTreeWidgetItem *item = m_view->topLevelItem(i);
                            const QString path = item->data(1, PathRole).toString();
                            if (!path.isEmpty() && QFileInfo::exists(path)) {
                                progress(
                                    count, i + 1, QStringLiteral("正在上传文件：") + item->text(1));
                                // A name the server already holds keeps its stored file.
                                m_model->sendAttachment(m_folder, path);
                            }
                            list.append(item->text(1));
                        }
                        m_list = list.join(QLatin1Char('|'));
                        finish();
                    });
    m_accepted = true;
    accept();
}

bool showAttachments(const QString &folder, QString &list)
{
    FormulaAttachments dialog(folder, list, QApplication::activeWindow());
    DialogRunner::exec(&dialog);
    list = dialog.listText();
    return dialog.accepted();
}

} // namespace Client
