/*
 * Lists the report headers in a grid and lets the user add, edit, delete or make one the default.
 * Adding and editing run the header editor through DocumentSave::enter with a lambda that sends
 * its fields, while deleting and setting the default send values straight from the current row. A
 * successful command ends in loadList, so the grid shows what the model returns rather than a
 * local change. The default is not a column of the list: a row is recognised by comparing its
 * content with the option held in clientState, so that option has to be current when the grid
 * paints.
 */
#include "reportsetscreen.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "messages.h"
#include "paramdoc.h"
#include "protocol.h"
#include "registerfields.h"
#include "reportheadeditor.h"
#include "screens/documentdialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;
using namespace Common::Registers;

namespace Client {

namespace {

// Paints the default header's row on green before the cell itself.
class DefaultRowDelegate : public QStyledItemDelegate
{
public:
    explicit DefaultRowDelegate(ReportSetScreen *screen)
        : QStyledItemDelegate(screen)
        , m_screen(screen)
    {}

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The index counts rows as the grid shows them, while isDefaultRow expects a dataset row,
        // so the row is translated first.
        if (m_screen->isDefaultRow(GridModel::datasetRow(m_screen->grid(), index.row())))
            painter->fillRect(option.rect, QColor(0x00, 0x80, 0x00));
        // The base paints last; filling after it would cover the cell's text.
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    ReportSetScreen *m_screen;
};

} // namespace

ReportSetScreen::ReportSetScreen(QWidget *parent)
    : BasicDBForm(parent)
    , m_dataset(new DataSetModel(this))
    , m_grid(new QTableView(this))
{
    setObjectName(QStringLiteral("frmReportSet"));
    leaveInputUnguarded(); // a list
    setWindowTitle(QStringLiteral("自定义报表头"));
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    // attachGrid supplies m_gridModel, so it has to run before the connection below that uses it
    // as receiver.
    m_gridModel = attachGrid(m_grid, m_dataset);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setItemDelegate(new DefaultRowDelegate(this));
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            m_gridModel,
            &GridModel::sortByColumn);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const auto button
        = [this, buttons](const char *name, const char *caption, void (ReportSetScreen::*slot)()) {
              auto *b = new QPushButton(QString::fromUtf8(caption), this);
              b->setObjectName(QString::fromLatin1(name));
              // In a dialog Qt lets Enter press an auto-default button; with this off, Enter does
              // not start a command by that route.
              b->setAutoDefault(false);
              connect(b, &QPushButton::clicked, this, slot);
              buttons->addWidget(b);
          };
    button("BtnAdd", "新增", &ReportSetScreen::addRecord);
    button("BtnEdit", "修改", &ReportSetScreen::editRecord);
    button("BtnDel", "删除", &ReportSetScreen::deleteRecord);
    button("BtnSet", "设为默认打印", &ReportSetScreen::setDefault);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(520, 320);
    setupForm();
}

void ReportSetScreen::showEvent(QShowEvent *event)
{
    BasicDBForm::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Just the shows made by the program load the list.
    if (!event->spontaneous())
        loadList();
}

// A row outside the dataset is never the default. The whole content is compared without regard to
// case, so two headers with the same content are both painted green.
bool ReportSetScreen::isDefaultRow(int row) const
{
    if (row < 0 || row >= m_dataset->recordCount())
        return false;
    const QString head = ParamDoc::getParam(clientState().sysInfo, Option::ReportHead);
    return m_dataset->text(row, ReportHeader::Content).compare(head, Qt::CaseInsensitive) == 0;
}

void ReportSetScreen::loadList()
{
    // The sort is dropped before the request, so the reloaded rows appear in the order they
    // arrive.
    m_gridModel->clearSort();
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, ReportSetModel::FunctionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::List);
    // The content column is hidden only in the view; isDefaultRow, editRecord and setDefault still
    // read it from the dataset.
    if (m_model.requestInto(request, *m_dataset))
        hideField(ReportHeader::Content, m_dataset);
}

void ReportSetScreen::addRecord()
{
    const auto add = [this](const QString &params, QString &reply) {
        return m_model.add(params, reply);
    };
    QString params;
    if (DocumentSave::enter(this, newReportHead, params, add))
        loadList();
}

void ReportSetScreen::editRecord()
{
    const int row = GridModel::currentRow(m_grid);
    if (!m_dataset->isActive() || m_dataset->recordCount() == 0 || row < 0)
        return;
    // The id is taken before the editor opens and captured by value, so the save stays tied to
    // this row whatever happens to the selection.
    const QString number = m_dataset->text(row, ReportHeader::Id);
    QString params;
    ParamDoc::setParam(params, ReportHeader::Title, m_dataset->text(row, ReportHeader::Title));
    ParamDoc::setParam(params, ReportHeader::Content, m_dataset->text(row, ReportHeader::Content));
    // The editor reads back just the title and the content. The id is added to a copy of them,
    // because params is taken by value, and tells the model which header to change.
    const auto modify = [this, number](QString params, QString &reply) {
        ParamDoc::setParam(params, ReportHeader::Id, number);
        return m_model.modify(params, reply);
    };
    if (DocumentSave::enter(this, editReportHead, params, modify))
        loadList();
}

void ReportSetScreen::deleteRecord()
{
    if (!m_dataset->isActive())
        return;
    const int row = GridModel::currentRow(m_grid);
    if (m_dataset->recordCount() == 0 || row < 0) {
        Messages::info(this, QStringLiteral("未选定要删除的记录！"));
        return;
    }
    const QString title = m_dataset->text(row, ReportHeader::Title);
    if (Messages::ask(this,
                      QStringLiteral("确定要删除[ ") + title + QStringLiteral(" ]这条记录吗？"),
                      QMessageBox::Ok | QMessageBox::Cancel,
                      QMessageBox::Ok)
        != QMessageBox::Ok)
        return;
    // The title was read before the question, so the name the user confirmed is the one sent,
    // together with the row's id.
    QString params;
    ParamDoc::setParam(params, ReportHeader::Id, m_dataset->text(row, ReportHeader::Id));
    ParamDoc::setParam(params, ReportHeader::Title, title);
    QString reply;
    if (m_model.remove(params, reply))
        loadList();
    else
        Messages::info(this, reply);
}

// Sends the content of the row, not its id, as the default; this is the same value isDefaultRow
// compares. A refusal shows the reply and leaves the list as it is.
void ReportSetScreen::setDefault()
{
    if (!m_dataset->isActive())
        return;
    const int row = GridModel::currentRow(m_grid);
    if (m_dataset->recordCount() == 0 || row < 0) {
        Messages::info(this, QStringLiteral("未选定要设置的记录！"));
        return;
    }
    QString params;
    ParamDoc::setParam(params, Option::ReportHead, m_dataset->text(row, ReportHeader::Content));
    QString reply;
    if (!m_system.setDefaultReportHead(params, reply)) {
        Messages::info(this, reply);
        return;
    }
    // The system information is loaded again before the list, since the green row is chosen from
    // the option kept there. In the other order the new rows could be painted against the old
    // default.
    m_system.loadSysInfo();
    loadList();
    Messages::info(this, QStringLiteral("默认打印表头设置成功！"));
}

} // namespace Client
