#include "formulascreen.h"

#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "formulaeditor.h"
#include "formulafields.h"
#include "formulaheader.h"
#include "lookupreplies.h"
#include "paramdoc.h"
#include "protocol.h"
#include "screens/pickers.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

using namespace Common;
using namespace Common::Formulas;

namespace Client {

namespace {

DocumentScreenConfig formulaScreenConfig(bool history)
{
    DocumentScreenConfig config
        = formulaRows(history ? QStringLiteral("历史配方管理") : QStringLiteral("配方管理"),
                      FormulaEditor::FunctionCode,
                      Formula::Id);
    ListScreenConfig &list = config.list;
    list.editFields.append(Formula::Date);
    list.deleteFields = {Formula::Id, Formula::Code};
    if (!history)
        list.newEntry = newFinished;
    list.editEntry = editFinished;
    config.hiddenLineFields.append(Common::Docs::LineRows::LineNumber);
    return config;
}

} // namespace

DocumentScreenConfig formulaRows(const QString &caption, int functionCode, const Field &key)
{
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = caption;
    list.functionCode = functionCode;
    list.keyField = key;
    list.nameField = Formula::Code;
    list.hiddenFields = {key, Formula::Customer};
    list.editFields = {key};
    list.editFields.append(fieldNames(FormulaHeader::rowElements()));
    list.size = QSize(800, 520);
    config.numberField = key;
    config.linesNumberElement = key;
    config.hiddenLineFields = {Common::Formulas::FormulaLine::Item};
    config.warehouseFilter = false;
    return config;
}

FormulaScreen::FormulaScreen(bool history, QWidget *parent)
    : DocumentScreen(formulaScreenConfig(history), parent)
    , m_history(history)
    , m_kind(new QComboBox(this))
    , m_report(new QComboBox(this))
{
    setObjectName(history ? QStringLiteral("frmHisFinished") : QStringLiteral("frmFinished"));
    setWindowTitle(config().caption);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("客户："), this));
    if (history) {
        m_customerCombo = new QComboBox(this);
        m_customerCombo->setObjectName(QStringLiteral("ComboCustmer"));
        filters->addWidget(m_customerCombo);
    } else {
        m_customerEdit = new QLineEdit(this);
        m_customerEdit->setObjectName(QStringLiteral("Edit_Custmer"));
        m_customerEdit->installEventFilter(this);
        filters->addWidget(m_customerEdit);
    }
    m_kind->setObjectName(QStringLiteral("ComboBoxFenLei"));
    m_report->setObjectName(QStringLiteral("frmComboBox"));
    filters->addWidget(m_kind);
    filters->addStretch(1);
    filters->addWidget(m_report);
    m_layout->insertLayout(0, filters);

    connect(addToolButton(QStringLiteral("BtnPrint"), QStringLiteral("打印")),
            &QPushButton::clicked,
            this,
            &FormulaScreen::printFormulas);
    if (history) {
        if (auto *add = findChild<QPushButton *>(QStringLiteral("BtnAdd")))
            add->hide();
        if (auto *edit = findChild<QPushButton *>(QStringLiteral("BtnEdit")))
            edit->setText(QStringLiteral("恢复"));
    } else {
        connect(addToolButton(QStringLiteral("BtnHistory"), QStringLiteral("历史配方")),
                &QPushButton::clicked,
                this,
                &FormulaScreen::showHistory);
    }
}

void FormulaScreen::onShown()
{
    m_kind->clear();
    m_kind->addItem(QStringLiteral("全部"));
    m_kind->addItems(FormulaHeader::kinds());
    m_report->clear();
    m_report->addItems(
        {QStringLiteral("配方报表"), QStringLiteral("配方单"), QStringLiteral("配方标签")});
    if (m_history) {
        m_customerCombo->clear();
        m_customerCombo->addItem(QStringLiteral("全部客户"));
        QStringList names;
        lookups().getCustomerNames(names);
        m_customerCombo->addItems(names);
    } else {
        m_report->addItem(QStringLiteral("配方记录卡"));
        m_customerEdit->clear();
    }
    DocumentScreen::onShown();
}

bool FormulaScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_customerEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QString customer;
            if (selectCustomer(customer, m_customerEdit->text()))
                m_customerEdit->setText(
                    ParamDoc::getParam(customer, Common::Lookups::Customer::Name));
            return true;
        }
    }
    return DocumentScreen::eventFilter(watched, event);
}

void FormulaScreen::addPageFilters(QString &request) const
{
    DocumentScreen::addPageFilters(request);
    QString customer = QStringLiteral("%");
    if (m_customerEdit && !m_customerEdit->text().isEmpty())
        customer = m_customerEdit->text();
    if (m_customerCombo && m_customerCombo->currentIndex() > 0)
        customer = m_customerCombo->currentText();
    ParamDoc::setParam(request, FormulaFilter::CustomerName, customer);
    ParamDoc::setParam(request,
                       FormulaFilter::Category,
                       m_kind->currentIndex() > 0 ? m_kind->currentText() : QStringLiteral("%"));
    ParamDoc::setParam(request,
                       Protocol::Element::Operation,
                       m_history ? Protocol::FormulaOp::History : Protocol::Op::List);
}

void FormulaScreen::editRecord()
{
    // Only one formula is changed at a time: several selected rows change none.
    if (GridModel::selectedRows(grid()).size() != 1)
        return;
    ListScreen::editRecord();
}

void FormulaScreen::printFormulas()
{
    if (!dataset()->isActive())
        return;
    if (m_history) {
        // The versions of the current formula, with its lines.
        grid()->setUpdatesEnabled(false);
        const auto enable = qScopeGuard([this] { grid()->setUpdatesEnabled(true); });
        model().print(dataset(), lines()->isActive() ? lines() : nullptr, m_report->currentText());
        return;
    }
    // The selected formulas (the whole page when none is selected), each with its own lines.
    QList<int> rows = GridModel::selectedRows(grid());
    const QString filter = selectedRowsFilter(grid(), Formula::Code);
    if (rows.isEmpty()) {
        for (int row = 0; row < dataset()->recordCount(); ++row)
            rows.append(row);
    }
    printDocuments(m_report->currentText(), rows, filter);
}

void FormulaScreen::showHistory()
{
    static QPointer<FormulaScreen> history;
    if (!history)
        history = new FormulaScreen(true);
    history->show();
    history->raise();
}

} // namespace Client
