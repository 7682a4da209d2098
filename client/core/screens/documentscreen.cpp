/*
 * Lists documents page by page under a row of filters and loads the lines of the current document
 * into a second dataset. A page request takes its filters from addPageFilters; a change of the
 * current row sends linesRequest and ends in showLines, which keeps m_lines and m_linesNumber in
 * step. A reply can come back after the user has moved on, so isCurrent compares document numbers
 * before lines are shown. Saving an edited document or setting paid states loads page 1 again, and
 * printing merges the lines of several documents into one packet.
 */
#include "documentscreen.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "documentdialog.h"
#include "documentfields.h"
#include "forms/gridmodel.h"
#include "forms/recordviewer.h"
#include "messages.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

namespace {

// Draws the rows whose paid element reads the kind's paid value ("已付款", "已收款") on green.
class PaidRowDelegate : public QStyledItemDelegate
{
public:
    PaidRowDelegate(QTableView *grid, QString field, QString paid, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_grid(grid)
        , m_field(std::move(field))
        , m_paid(std::move(paid))
    {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call sets the background brush from the model, so the green has to be put in
        // after it.
        QStyledItemDelegate::initStyleOption(option, index);
        const DataSetModel *dataset = GridModel::datasetOf(m_grid);
        // The index counts rows of the grid while text() wants a row of the dataset, so the row is
        // mapped first.
        const int row = GridModel::datasetRow(m_grid, index.row());
        if (dataset && dataset->hasField(m_field) && dataset->text(row, m_field) == m_paid) {
            option->backgroundBrush = DocumentScreen::paidColour();
        }
    }

private:
    QTableView *m_grid;
    QString m_field;
    QString m_paid;
};

// Entry 0 is the "all" entry and an empty combo has index -1; both send "%" instead of a caption.
// So 全部仓库 at index 0 gives "%", and a warehouse at index 2 gives its own name.
QString filterValue(const QComboBox *combo)
{
    if (!combo || combo->currentIndex() <= 0)
        return QStringLiteral("%");
    return combo->currentText();
}

} // namespace

DocumentScreenConfig numberedDocuments(const QString &caption,
                                       int functionCode,
                                       const QString &number,
                                       EntryRegistry::Routine newEntry,
                                       EntryRegistry::Routine editEntry)
{
    // What is not set here keeps its default until the kind changes it: warehouse and date filters
    // on, no paid state, no print button, and the lines grid hidden.
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = caption;
    list.functionCode = functionCode;
    list.keyField = number;
    list.nameField = number;
    list.deleteFields = {number};
    list.newEntry = std::move(newEntry);
    list.editEntry = std::move(editEntry);
    config.numberField = number;
    config.headerFields = {number};
    config.linesNumberElement = number;
    config.hiddenLineFields = {Common::Docs::StockLine::Item};
    return config;
}

// Creates just the filters that the configuration asks for. The pointers of the others stay null,
// so methods that use them test them first, and callers of warehouseCombo() and dateCheck() have
// to do the same.
DocumentScreen::DocumentScreen(const DocumentScreenConfig &config, QWidget *parent)
    : ListScreen(config.list, parent)
    , m_doc(config)
    , m_lines(new DataSetModel(this))
    , m_linesGrid(new QTableView(this))
    , m_menu(new QMenu(this))
    , m_filters(new QHBoxLayout)
{
    QHBoxLayout *filters = m_filters;
    if (config.dateFilter) {
        m_dateCheck = new QCheckBox(QStringLiteral("日期："), this);
        m_dateCheck->setObjectName(QStringLiteral("Lab_Date"));
        m_first = new QDateEdit(this);
        m_first->setObjectName(QStringLiteral("frmDatePickerFirst"));
        m_first->setProperty("tag", 1);
        m_second = new QDateEdit(this);
        m_second->setObjectName(QStringLiteral("frmDatePickerSecond"));
        m_second->setProperty("tag", 2);
        for (QDateEdit *date : {m_first, m_second}) {
            date->setCalendarPopup(true);
            date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        }
        filters->addWidget(m_dateCheck);
        filters->addWidget(m_first);
        filters->addWidget(new QLabel(QStringLiteral("至"), this));
        filters->addWidget(m_second);
        connect(m_dateCheck, &QCheckBox::toggled, this, &DocumentScreen::updateDateEnabled);
    }
    if (config.warehouseFilter) {
        m_warehouse = new QComboBox(this);
        m_warehouse->setObjectName(QStringLiteral("ComboStorage"));
        filters->addWidget(new QLabel(QStringLiteral("仓库："), this));
        filters->addWidget(m_warehouse);
    }
    if (!config.paidElement.isEmpty()) {
        m_paid = new QComboBox(this);
        m_paid->setObjectName(QStringLiteral("UseCombobox"));
        filters->addWidget(m_paid);
    }
    // addFilter counts on this stretch being the last item of the row.
    filters->addStretch(1);
    m_layout->insertLayout(0, filters);

    if (!config.reportName.isEmpty()) {
        connect(addButton(QStringLiteral("BtnPrint"), QStringLiteral("打印")),
                &QPushButton::clicked,
                this,
                &DocumentScreen::print);
    }

    QTableView *headers = grid();
    // The connection belongs to the selection model the grid has now. A later setModel() on the
    // grid would bring in another one, and row changes would no longer reach loadDetails.
    connect(headers->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            &DocumentScreen::loadDetails);
    // The first paid value is the one drawn on green; 已付款 stands in when the configuration lists
    // none. A view does not own its delegate, so the screen is made its parent.
    if (!config.paidElement.isEmpty())
        headers->setItemDelegate(
            new PaidRowDelegate(headers,
                                config.paidElement,
                                config.paidValues.value(0, QStringLiteral("已付款")),
                                this));

    m_linesGrid->setObjectName(QStringLiteral("frmDBGridDetia"));
    auto *linesModel = attachGrid(m_linesGrid, m_lines);
    connect(m_linesGrid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            linesModel,
            &GridModel::sortByColumn);
    // A hidden lines grid still has its lines loaded, because lines() and the detail view of a
    // double click use them.
    m_linesGrid->setVisible(config.showLines);
    m_layout->insertWidget(m_layout->indexOf(headers) + 1, m_linesGrid, 1);

    m_menu->setObjectName(QStringLiteral("frmPopupMenu"));
    QAction *all = m_menu->addAction(QStringLiteral("全选"));
    all->setObjectName(QStringLiteral("ITEM_SelAll"));
    connect(all, &QAction::triggered, this, &DocumentScreen::selectAll);
    // The commands need exactly two values, since the tag is an index into paidValues. With
    // {"已付款", "未付款"}, tag 0 makes the item 设为已付款 and tag 1 the item 设为未付款.
    if (!config.paidElement.isEmpty() && config.paidValues.size() == 2) {
        m_menu->addSeparator();
        const char *const names[] = {"ITEM_SetUse", "ITEM_SetNoUse"};
        for (int tag = 0; tag < 2; ++tag) {
            QAction *item = m_menu->addAction(QStringLiteral("设为") + config.paidValues.at(tag));
            item->setObjectName(QString::fromLatin1(names[tag]));
            connect(item, &QAction::triggered, this, [this, tag] { setPaid(tag); });
        }
    }
    headers->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates. Mapping it by the grid itself
    // would shift the menu by the size of the headers.
    connect(headers, &QWidget::customContextMenuRequested, this, [this, headers](const QPoint &at) {
        m_menu->popup(headers->viewport()->mapToGlobal(at));
    });
    setupForm();
    // The check box has sent no toggled signal yet, so the pickers get their first state here.
    updateDateEnabled();
}

const QColor &DocumentScreen::paidColour()
{
    static const QColor green(0, 128, 0);
    return green;
}

void DocumentScreen::updateDateEnabled()
{
    if (!m_dateCheck)
        return;
    m_first->setEnabled(m_dateCheck->isChecked());
    m_second->setEnabled(m_dateCheck->isChecked());
}

void DocumentScreen::addFilter(const QString &label, QWidget *filter)
{
    // Before the stretch that ends the row.
    const int end = m_filters->count() - 1;
    // With five items in the row the stretch is at index 4: the label goes in at 4, the filter at
    // 5, and the stretch moves on to 6, so a further filter lands after this one.
    m_filters->insertWidget(end, new QLabel(label, this));
    m_filters->insertWidget(end + 1, filter);
}

void DocumentScreen::onShown()
{
    keyEdit()->clear();
    // The filters are filled before the page is loaded because the page request reads their
    // current entries.
    fillFilters();
    loadPage(1);
}

// Runs each time the screen is shown, so warehouse and paid state go back to their starting
// entries and warehouses added meanwhile appear.
void DocumentScreen::fillFilters()
{
    if (m_warehouse) {
        m_warehouse->clear();
        m_warehouse->addItem(QStringLiteral("全部仓库"));
        QStringList names;
        lookups().getStoreHouseNames(names);
        m_warehouse->addItems(names);
        m_warehouse->setCurrentIndex(0);
        const int preferred = m_warehouse->findText(clientState().defaultStorge);
        // findText answers -1 for a warehouse that is not listed, and 0 would be the "all" entry;
        // in both cases "all" stays selected.
        if (preferred > 0)
            m_warehouse->setCurrentIndex(preferred);
    }
    if (m_paid) {
        m_paid->clear();
        m_paid->addItem(QStringLiteral("全部"));
        m_paid->addItems(m_doc.paidValues);
        m_paid->setCurrentIndex(0);
    }
}

void DocumentScreen::addPageFilters(QString &request) const
{
    if (m_warehouse)
        ParamDoc::setParam(request, QStringLiteral("仓库"), filterValue(m_warehouse));
    if (m_paid)
        ParamDoc::setParam(request, m_doc.paidElement, filterValue(m_paid));
    if (m_dateCheck) {
        ParamDoc::setParam(request, Protocol::Element::SearchKey, QString());
        // Both dates are sent even when the range is switched off; 日期范围 carries whether the box is
        // checked.
        ParamDoc::setParam(request, QStringLiteral("日期范围"), m_dateCheck->isChecked());
        ParamDoc::setParam(request, QStringLiteral("开始日期"), m_first->date());
        ParamDoc::setParam(request, QStringLiteral("结束日期"), m_second->date());
    }
}

// Lines of a document from the old page must not stay beside the new one. The number is cleared
// along with them, so that linesNumber() does not name lines that are gone.
void DocumentScreen::beforePageLoad()
{
    m_lines->clear();
    m_linesNumber.clear();
}

void DocumentScreen::loadDetails()
{
    const int row = GridModel::currentRow(grid());
    // A list without lines, a screen that is not ready and a grid without a current row all end
    // here, before any request is sent.
    if (m_doc.linesNumberElement.isEmpty() || !isReady() || !dataset()->isActive() || row < 0)
        return;
    // The number identifies the document across the request, not the row: row 2 can hold another
    // document by the time the reply is there.
    const QString number = dataset()->text(row, m_doc.numberField);
    QString data;
    const bool ok = model().request(linesRequest(number), data);
    // The request ran the event loop: another document may have become current meanwhile.
    if (isCurrent(number))
        showLines(number, ok, data);
}

void DocumentScreen::reloadLines(const QString &number, const std::function<void(bool)> &done)
{
    // The reply can arrive after the screen is destroyed. The QPointer is null then, where a
    // captured this would dangle.
    const QPointer<DocumentScreen> screen(this);
    model().requestAsync(
        linesRequest(number), [screen, number, done](bool ok, const QString &data) {
            // isCurrent is asked first, so a late reply for another document leaves the shown
            // lines untouched and done gets false.
            if (screen)
                done(screen->isCurrent(number) && screen->showLines(number, ok, data));
        });
}

// Compares by number, so a document that moved from row 3 to row 0 in a reload still counts as
// current when the current row is on it.
bool DocumentScreen::isCurrent(const QString &number) const
{
    const int row = GridModel::currentRow(grid());
    return isReady() && dataset()->isActive() && row >= 0
           && dataset()->text(row, m_doc.numberField) == number;
}

bool DocumentScreen::showLines(const QString &number, bool ok, const QString &data)
{
    // A failed request and a text that does not load are treated alike: lines and number are
    // cleared together, so the previous document's lines do not stand under this one.
    if (!ok || !m_lines->loadXml(data)) {
        m_lines->clear();
        m_linesNumber.clear();
        return false;
    }
    m_linesNumber = number;
    for (const QString &field : std::as_const(m_doc.hiddenLineFields))
        hideField(field, m_lines);
    return true;
}

// Shared by loadDetails, reloadLines and loadPrintLines, so the elements a kind adds reach the
// screen and the printout alike.
QString DocumentScreen::linesRequest(const QString &number) const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, m_doc.list.functionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::Lines);
    ParamDoc::setParam(request, m_doc.linesNumberElement, number);
    addLinesRequestElements(request);
    return request;
}

bool DocumentScreen::loadPrintLines(const QList<int> &rows, DataSetModel &out)
{
    DataPacket all;
    int numberField = -1;
    for (int row : rows) {
        const QString number = dataset()->text(row, m_doc.numberField);
        DataSetModel lines;
        // One failed request ends the run before out is set, so no report is made with the lines
        // of a document left out.
        if (!model().requestInto(linesRequest(number), lines))
            return false;
        const DataPacket &packet = lines.packet();
        // The first packet fixes the fields for all documents; a field that only a later packet
        // has is not carried over. The number is added first, and a field of the same name in the
        // packet is skipped whatever its case, so that it appears once.
        if (all.fields().isEmpty()) {
            all.addField(m_doc.numberField, DataPacket::FieldType::String);
            for (const DataPacket::Field &field : packet.fields()) {
                if (field.name.compare(m_doc.numberField, Qt::CaseInsensitive) != 0)
                    all.addField(field.name, field.type, field.width);
            }
            numberField = all.fieldIndex(m_doc.numberField);
        }
        for (const DataPacket::Row &line : packet.currentRows()) {
            QVariantList values;
            // Values are fetched by name because the added number field shifts the positions: a
            // packet with fields A and B becomes number, A, B. The number's slot is then
            // overwritten with the number of the document that was asked for, whether or not the
            // packet carried it.
            for (const DataPacket::Field &field : all.fields())
                values.append(packet.value(line, field.name));
            values[numberField] = number;
            all.appendRow(values);
        }
    }
    out.setPacket(all);
    return out.isActive();
}

// rows decides whose lines are fetched and filter which headers are printed, so the two have to
// name the same documents.
void DocumentScreen::printDocuments(const QString &reportName,
                                    const QList<int> &rows,
                                    const QString &filter)
{
    if (!dataset()->isActive())
        return;
    grid()->setUpdatesEnabled(false);
    // Turns painting of the grid on again on every way out, including the early return for lists
    // without lines and a failed loading of the lines.
    const auto enable = qScopeGuard([this] { grid()->setUpdatesEnabled(true); });
    if (m_doc.linesNumberElement.isEmpty()) {
        model().print(dataset(), nullptr, reportName, false, filter);
        return;
    }
    DataSetModel printLines;
    // The number field is passed as well because it is what the header rows and the merged lines
    // have in common.
    if (loadPrintLines(rows, printLines))
        model().print(dataset(), &printLines, reportName, false, filter, m_doc.numberField);
}

void DocumentScreen::editRecord()
{
    const QList<int> selected = GridModel::selectedRows(grid());
    const int row = GridModel::currentRow(grid());
    // With several rows selected it would be open which document is meant, so the command does
    // nothing unless exactly one is.
    if (!config().editEntry || !dataset()->isActive() || dataset()->recordCount() == 0
        || selected.size() != 1 || row < 0) {
        return;
    }
    QString document;
    // Just the configured header fields reach the entry routine, so headerFields has to include
    // the document number, as numberedDocuments sees to.
    for (const QString &field : std::as_const(m_doc.headerFields))
        ParamDoc::setParam(document, field, dataset()->text(row, field));
    const auto modify = [this](const QString &document, QString &reply) {
        return model().modify(document, reply);
    };
    // enter shows a refusal itself, so nothing is reported here. After a cancel or a refusal the
    // list keeps its page and selection.
    if (DocumentSave::enter(this, config().editEntry, document, modify))
        loadPage(1);
}

void DocumentScreen::setPaid(int tag)
{
    if (m_doc.paidValues.size() != 2 || tag < 0 || tag > 1 || !dataset()->isActive())
        return;
    const QString value = m_doc.paidValues.at(tag);
    const QList<int> rows = GridModel::selectedRows(grid());
    if (dataset()->recordCount() == 0 || rows.isEmpty()) {
        Messages::info(this, QStringLiteral("未选定要设置的记录！"));
        return;
    }
    if (!Messages::question(
            this, QStringLiteral("确定要将当前选中的记录设为") + value + QStringLiteral("吗？"))) {
        return;
    }
    QStringList numbers;
    // The numbers are gathered before the first request, so the sending does not depend on the
    // rows staying where they are.
    for (int row : rows)
        numbers.append(dataset()->text(row, m_doc.numberField));
    for (const QString &number : std::as_const(numbers)) {
        QString document;
        ParamDoc::setParam(document, m_doc.numberField, number);
        ParamDoc::setParam(document, m_doc.paidElement, value);
        QString reply;
        // A refusal is shown and the loop goes on: of three documents the second can be refused
        // and the third still be sent. The page is therefore loaded again in any case.
        if (!model().setPaid(document, reply))
            Messages::info(this, reply);
    }
    grid()->clearSelection();
    loadPage(1);
}

void DocumentScreen::selectAll()
{
    if (dataset()->isActive())
        grid()->selectAll();
}

void DocumentScreen::print()
{
    QList<int> rows;
    // Takes every row of the loaded page, which is what the empty filter below stands for;
    // documents on other pages are not printed.
    for (int row = 0; row < dataset()->recordCount(); ++row)
        rows.append(row);
    printDocuments(m_doc.reportName, rows, QString());
}

void DocumentScreen::onDoubleClick()
{
    showRecordDetailView(grid(), m_linesGrid);
}

} // namespace Client
