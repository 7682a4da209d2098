/*
 * Shows one kind of record as a searchable, paged table with commands to add, edit and delete.
 * Pages come in through loadPage, which builds a request from the search key and the record
 * offset, lets m_model fill m_dataset, and then works out the page numbers and the status line. A
 * saved entry or a finished round of deletions leads to a reload of page 1 instead of a change to
 * the rows in place. Subclasses steer the cycle through addPageFilters, beforePageLoad and
 * afterPageLoad, while the configuration supplies the function code, field lists and entry
 * routines.
 */
#include "listscreen.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "documentdialog.h"
#include "forms/gridmodel.h"
#include "forms/recordviewer.h"
#include "messages.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "widgets/panelex.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

namespace {

// The placeholders take the record count, the current page and the page count, in that order.
const QString StatusFormat = QStringLiteral(" 总记录：%1 条  当前页/总页数：%2/%3");
// The server's database cut a full page and the list goes on: only the rows up to this page's
// end are known.
const QString OpenStatusFormat = QStringLiteral(" 总记录：%1 条以上  当前页：%2");

} // namespace

// Members are initialised in the order of their declaration, so m_panel must stay declared before
// m_pageEdit, and m_key before m_lastTool, since the later ones use them.
ListScreen::ListScreen(const ListScreenConfig &config, QWidget *parent)
    : BasicDBFormEx(parent)
    , m_config(config)
    , m_model(std::make_unique<CommandModel>(config.functionCode))
    , m_dataset(new DataSetModel(this))
    , m_key(new QLineEdit(this))
    , m_grid(new QTableView(this))
    , m_panel(new PanelEx(this))
    , m_pageEdit(new QLineEdit(QStringLiteral("0"), m_panel))
    , m_status(new QStatusBar(this))
    , m_lastTool(m_key)
{
    setWindowTitle(config.caption);
    m_key->setObjectName(QStringLiteral("edKey"));
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    m_panel->setObjectName(QStringLiteral("frmPanel"));
    m_pageEdit->setObjectName(QStringLiteral("EDIT_Page"));
    m_status->setObjectName(QStringLiteral("frmStatusBar"));
    m_status->setSizeGripEnabled(false);

    // Must exist before the first addButton call, which appends to it.
    m_toolbar = new QHBoxLayout;
    auto *keyLabel = new QLabel(QStringLiteral("关键字："), this);
    keyLabel->setObjectName(QStringLiteral("Lab_Key"));
    m_toolbar->addWidget(keyLabel);
    m_toolbar->addWidget(m_key);
    connect(addButton(QStringLiteral("BtnQuery"), QStringLiteral("查询")),
            &QPushButton::clicked,
            this,
            &ListScreen::query);
    if (config.commands) {
        connect(addButton(QStringLiteral("BtnAdd"), QStringLiteral("新增")),
                &QPushButton::clicked,
                this,
                &ListScreen::addRecord);
        connect(addButton(QStringLiteral("BtnEdit"), QStringLiteral("修改")),
                &QPushButton::clicked,
                this,
                &ListScreen::editRecord);
        connect(addButton(QStringLiteral("BtnDel"), QStringLiteral("删除")),
                &QPushButton::clicked,
                this,
                &ListScreen::deleteRecords);
    }

    // The sort connection below and clearSort in loadPage both need the model returned here.
    m_gridModel = attachGrid(m_grid, m_dataset);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            m_gridModel,
            &GridModel::sortByColumn);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { onDoubleClick(); });

    m_panel->setTransparent(true);
    auto *pageBar = new QHBoxLayout(m_panel);
    pageBar->setContentsMargins(0, 0, 0, 0);
    // The position in these arrays is also the tag that pageButton switches on, so names, captions
    // and that switch must keep the same order.
    const char *const names[] = {"BtnFirst", "BtnPrevious", "BtnNext", "BtnLast", "BtnJump"};
    const char *const captions[] = {"首页", "上一页", "下一页", "尾页", "跳转"};
    pageBar->addStretch(1);
    for (int tag = 0; tag < 5; ++tag) {
        if (tag == 4)
            pageBar->addWidget(m_pageEdit);
        auto *button = new QPushButton(QString::fromUtf8(captions[tag]), m_panel);
        button->setObjectName(QString::fromLatin1(names[tag]));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, tag] { pageButton(tag); });
        pageBar->addWidget(button);
        if (tag == 3)
            setTabOrder(button, m_pageEdit); // the page number stands between 尾页 and 跳转
    }
    m_pageEdit->setMaximumWidth(60);

    m_layout = new QVBoxLayout(this);
    m_layout->addLayout(m_toolbar);
    m_layout->addWidget(m_grid, 1);
    m_layout->addWidget(m_panel);
    m_layout->addWidget(m_status);
    resize(config.size);
    setupForm();
    connect(m_pageEdit, &QLineEdit::editingFinished, this, [this] {
        BasicForm::normalizeIntegerEdit(m_pageEdit);
    });
}

// The page box finishes its editing when the window that holds it goes, after the members here.
ListScreen::~ListScreen()
{
    // Removes every connection from the box to this screen, including the lambda, because this is
    // its context object.
    m_pageEdit->disconnect(this);
}

QPushButton *ListScreen::addButton(const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    m_toolbar->addWidget(button);
    // Chains the tab order: the first button follows m_key and each later one follows the button
    // added before it, so buttons a subclass adds come after the built-in ones.
    setTabOrder(m_lastTool, button);
    m_lastTool = button;
    return button;
}

void ListScreen::showEvent(QShowEvent *event)
{
    BasicDBFormEx::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps the user's page and search key.
    if (!event->spontaneous())
        onShown();
}

void ListScreen::onShown()
{
    // Cleared before the load because pageRequest reads this box; otherwise the page would still
    // be filtered by the last search.
    m_key->clear();
    loadPage(1);
}

void ListScreen::onDoubleClick()
{
    showRecordView(m_grid);
}

void ListScreen::addPageFilters(QString &) const {}

QString ListScreen::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, m_config.functionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::List);
    addPageFilters(request);
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(m_key->text()));
    // The offset counts records from 0: at 24 rows a page, page 1 starts at 0 and page 3 at 48,
    // while page 0 gives -24.
    ParamDoc::setParam(
        request, Protocol::Element::RecordOffset, (page - 1) * clientState().pageSize);
    return request;
}

void ListScreen::loadPage(int page)
{
    // A column sort belongs to the rows now loaded, so it is dropped before they are replaced,
    // even if the request then fails.
    m_gridModel->clearSort();
    const QString request = pageRequest(page);
    beforePageLoad();
    int count = 0;
    bool exact = true;
    // On failure the counts, the current page and the status line keep the values of the last
    // successful load.
    if (!m_model->requestPage(request, *m_dataset, count, &exact))
        return;
    m_recordCount = count;
    m_countExact = exact;
    for (const QString &field : std::as_const(m_config.hiddenFields))
        hideField(field, m_dataset);
    // Runs before the page numbers are worked out: an override sees the new recordCount(), but
    // pageCount() and currentPage() still from the load before.
    afterPageLoad();
    const int size = clientState().pageSize;
    // Rounds up: 49 records at 24 a page make 2 full pages and a remainder, so 3 pages, while 48
    // make 2.
    m_pageCount = m_recordCount / size + (m_recordCount % size > 0 ? 1 : 0);
    // With 3 pages, a request for page 7 is recorded as 3. The outer max comes last so that an
    // empty list, with 0 pages, still gives page 1.
    m_currentPage = std::max(1, std::min(page, m_pageCount));
    showPageStatus();
}

void ListScreen::showPageStatus()
{
    if (!m_countExact) {
        // Adds the full pages before this one to the rows on it: page 3 with 10 rows, at 24 a
        // page, gives 2 * 24 + 10 = 58.
        const int known = (m_currentPage - 1) * clientState().pageSize + m_dataset->recordCount();
        m_status->showMessage(OpenStatusFormat.arg(known).arg(m_currentPage));
        return;
    }
    m_status->showMessage(StatusFormat.arg(0).arg(0).arg(0));
    if (m_recordCount > 0)
        m_status->showMessage(StatusFormat.arg(m_recordCount).arg(m_currentPage).arg(m_pageCount));
}

QString ListScreen::statusText() const
{
    return m_status->currentMessage();
}

void ListScreen::pageButton(int tag)
{
    switch (tag) {
    case 0:
        loadPage(1);
        break;
    case 1:
        // No bounds are checked here; loadPage limits only the page number it records after the
        // answer has come.
        loadPage(m_currentPage - 1);
        break;
    case 2:
        loadPage(m_currentPage + 1);
        break;
    case 3:
        // The last page as the latest load computed it, which is 0 for an empty list.
        loadPage(m_pageCount);
        break;
    case 4:
        loadPage(NumberText::toIntDef(m_pageEdit->text().trimmed(), 1));
        break;
    default:
        break;
    }
}

void ListScreen::query()
{
    loadPage(1);
}

void ListScreen::addRecord()
{
    if (!m_config.newEntry)
        return;
    QString document;
    const auto add = [this](const QString &document, QString &reply) {
        return m_model->add(document, reply);
    };
    // A false answer ends the chain of entries; after a true one the queued call below starts
    // again with an empty document.
    if (!DocumentSave::enter(this, m_config.newEntry, document, add))
        return;
    loadPage(1);
    // The dialog opens again for the next record once this click has been handled.
    QMetaObject::invokeMethod(this, &ListScreen::addRecord, Qt::QueuedConnection);
}

void ListScreen::editRecord()
{
    const int row = GridModel::currentRow(m_grid);
    if (!m_config.editEntry || !m_dataset->isActive() || m_dataset->recordCount() == 0 || row < 0)
        return;
    // Read before the dialog opens and captured by value, so the change goes to the record that
    // was picked, even if the grid's rows change meanwhile.
    const QString key = m_dataset->text(row, m_config.keyField);
    QString document;
    for (const QString &field : std::as_const(m_config.editFields))
        ParamDoc::setParam(document, field, m_dataset->text(row, field));
    // Takes the document by value because the key goes only into the copy that is sent. A
    // read-back such as EntryDialog's holds just the dialog's own fields, so the key has to be
    // added here.
    const auto modify = [this, key](QString document, QString &reply) {
        ParamDoc::setParam(document, m_config.keyField, key);
        return m_model->modify(document, reply);
    };
    if (DocumentSave::enter(this, m_config.editEntry, document, modify))
        loadPage(1);
}

void ListScreen::deleteRecords()
{
    if (!m_dataset->isActive())
        return;
    const QList<int> rows = GridModel::selectedRows(m_grid);
    if (m_dataset->recordCount() == 0 || rows.isEmpty()) {
        Messages::info(this, QStringLiteral("未选定要删除的记录！"));
        return;
    }
    // Read every selected record first: a reload would change the rows under the loop.
    QList<QString> documents;
    QStringList names;
    for (int row : rows) {
        QString document;
        for (const QString &field : std::as_const(m_config.deleteFields))
            ParamDoc::setParam(document, field, m_dataset->text(row, field));
        documents.append(document);
        names.append(m_dataset->text(row, m_config.nameField));
    }
    for (int i = 0; i < documents.size(); ++i) {
        const QMessageBox::StandardButton answer
            = Messages::ask(this,
                            QStringLiteral("确定要删除[ ") + names.at(i)
                                + QStringLiteral(" ]这条记录吗？或者取消删除过程？"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                            QMessageBox::Yes);
        // Leaves the loop but not the method: records confirmed earlier have already been sent for
        // deletion, so the reload below must still run.
        if (answer == QMessageBox::Cancel)
            break;
        if (answer != QMessageBox::Yes)
            continue;
        QString reply;
        // A refused deletion shows its reply and the loop goes on with the next record.
        if (!m_model->remove(documents.at(i), reply))
            Messages::info(this, reply);
    }
    // The selection is by row, and after the reload the same rows may hold other records.
    m_grid->clearSelection();
    loadPage(1);
}

} // namespace Client
