/*
 * Shows the user log in a sortable grid, with a search key, a date range and buttons that delete
 * entries. The query button, the showing of the window and both delete routines lead to queryLog,
 * which builds a request from the input fields and refills m_dataset; the grid sees the rows
 * through m_gridModel. Once past their checks, the delete routines query again whatever the user
 * answered, so the grid follows the server. They do nothing while the dataset is inactive.
 */
#include "userlogscreen.h"

#include "clientutil.h"
#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "protocol.h"
#include "registerreplies.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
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

// Whole days since 30 December 1899, the date form the log search takes.
double dayNumber(const QDate &date)
{
    // For example, 1 January 1900 gives 2 and 1 January 2000 gives 36526. The result is a double
    // so that a part of a day can be added to it.
    return double(QDate(1899, 12, 30).daysTo(date));
}

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Inside a dialog, push buttons are auto-default unless told otherwise, and Enter in an input
    // field could then press one of them; two of these buttons delete entries.
    b->setAutoDefault(false);
    return b;
}

} // namespace

UserLogScreen::UserLogScreen(QWidget *parent)
    : BasicDBFormEx(parent)
    , m_dataset(new DataSetModel(this))
    , m_key(new QLineEdit(this))
    , m_first(new QDateEdit(this))
    , m_second(new QDateEdit(this))
    , m_grid(new QTableView(this))
    , m_status(new QStatusBar(this))
{
    setObjectName(QStringLiteral("frmUserLog"));
    setWindowTitle(QStringLiteral("用户日志"));
    m_key->setObjectName(QStringLiteral("edKey"));
    m_first->setObjectName(QStringLiteral("frmDatePickerFirst"));
    m_first->setProperty("tag", 1);
    m_first->setCalendarPopup(true);
    m_second->setObjectName(QStringLiteral("frmDatePickerSecond"));
    m_second->setProperty("tag", 2);
    m_second->setCalendarPopup(true);
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    m_status->setObjectName(QStringLiteral("frmStatusBar"));
    m_status->setSizeGripEnabled(false);
    // Has to come before the connect below, which uses the returned model as its receiver; the
    // member has no value until then.
    m_gridModel = attachGrid(m_grid, m_dataset);
    releaseWhenClosed(m_dataset);
    // Ctrl and Shift select several rows, and deleteLogs works through the whole selection.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            m_gridModel,
            &GridModel::sortByColumn);

    auto *toolbar = new QHBoxLayout;
    toolbar->addWidget(new QLabel(QStringLiteral("关键字："), this));
    toolbar->addWidget(m_key);
    QPushButton *query = button(this, "BtnQuery", "查询");
    connect(query, &QPushButton::clicked, this, &UserLogScreen::queryLog);
    setTabOrder(m_key, query); // beside the key, not after the grid
    toolbar->addWidget(query);
    toolbar->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    toolbar->addWidget(m_first);
    toolbar->addWidget(m_second);
    toolbar->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *remove = button(this, "BtnDelete", "删除日志");
    QPushButton *clear = button(this, "BtnClear", "清除所有日志");
    connect(remove, &QPushButton::clicked, this, &UserLogScreen::deleteLogs);
    connect(clear, &QPushButton::clicked, this, &UserLogScreen::clearLogs);
    buttons->addWidget(remove);
    buttons->addWidget(clear);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    resize(700, 460);
    setupForm();
}

void UserLogScreen::showEvent(QShowEvent *event)
{
    BasicDBFormEx::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The search key and the loaded rows are kept then; only a show from the program
    // starts afresh.
    if (event->spontaneous())
        return;
    m_key->clear();
    queryLog();
}

QString UserLogScreen::statusText() const
{
    return m_status->currentMessage();
}

void UserLogScreen::queryLog()
{
    // Drops the sorting chosen by a click on a header, so the new rows appear in the order in
    // which the server sends them.
    m_gridModel->clearSort();
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::System);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::SystemOp::SearchUserLog);
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(m_key->text()));
    ParamDoc::setParam(request, QStringLiteral("开始日期"), dayNumber(m_first->date()));
    ParamDoc::setParam(request, QStringLiteral("结束日期"), dayNumber(m_second->date()) + 0.9);
    // After a failed request the status line keeps the count of the last successful query.
    if (!m_model.requestInto(request, *m_dataset))
        return;
    m_status->showMessage(QStringLiteral("记录总数：%1").arg(m_dataset->recordCount()));
}

void UserLogScreen::deleteLogs()
{
    if (!m_dataset->isActive())
        return;
    const QList<int> rows = GridModel::selectedRows(m_grid);
    if (m_dataset->recordCount() == 0 || rows.isEmpty()) {
        Messages::info(this, QStringLiteral("未选定要删除的记录！"));
        return;
    }
    if (Messages::ask(this,
                      QStringLiteral("确定要删除这些选定的记录吗？"),
                      QMessageBox::Ok | QMessageBox::Cancel,
                      QMessageBox::Ok)
        == QMessageBox::Ok) {
        QStringList numbers;
        // Turns row positions into log numbers before the first delete call. From here on the
        // entries are addressed by number alone, so the loop does not depend on what happens to
        // the grid meanwhile.
        for (int row : rows)
            numbers.append(m_dataset->text(row, Common::Registers::UserLog::Number));
        for (const QString &number : std::as_const(numbers)) {
            QString doc;
            ParamDoc::setParam(doc, Common::Registers::UserLog::Number, number);
            QString reply;
            // A failed delete does not end the loop. With three entries selected and the second
            // refused, the first and third are still sent, and one message appears.
            if (!m_model.deleteLog(doc, reply))
                Messages::info(this, reply);
        }
    }
    // Also reached after Cancel: the selection is dropped and the list loaded again.
    m_grid->clearSelection();
    queryLog();
}

void UserLogScreen::clearLogs()
{
    // The test looks at the loaded rows, so a search that found nothing ends here without a
    // question or a message.
    if (!m_dataset->isActive() || m_dataset->recordCount() == 0)
        return;
    if (Messages::ask(this,
                      QStringLiteral("确定要清除所有记录吗？"),
                      QMessageBox::Ok | QMessageBox::Cancel,
                      QMessageBox::Ok)
        == QMessageBox::Ok) {
        QString reply;
        // The call takes neither the key nor the dates, so the search shown in the grid does not
        // narrow what is cleared.
        if (!m_model.clearLog(reply))
            Messages::info(this, reply);
    }
    queryLog();
}

} // namespace Client
