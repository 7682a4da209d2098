#include "formulacopyscreen.h"

#include "forms/gridmodel.h"
#include "formulacopydialog.h"
#include "formulafields.h"
#include "formulaheader.h"
#include "formulascreen.h"
#include "paramdoc.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

using namespace Common;
using namespace Common::Formulas;

namespace Client {

namespace {

DocumentScreenConfig copyScreenConfig()
{
    DocumentScreenConfig config = formulaRows(
        QStringLiteral("配方副本管理"), FormulaCopyDialog::FunctionCode, FormulaCopy::Id);
    config.list.deleteFields = {FormulaCopy::Id};
    config.list.editEntry = [](QString &document, DocumentSave *) {
        return restoreFinishedCopy(document);
    };
    config.reportName = QStringLiteral("配方报表");
    return config;
}

} // namespace

FormulaCopyScreen::FormulaCopyScreen(QWidget *parent)
    : DocumentScreen(copyScreenConfig(), parent)
    , m_customer(new QComboBox(this))
    , m_kind(new QComboBox(this))
{
    setObjectName(QStringLiteral("frmFinishedCopy"));
    setWindowTitle(config().caption);
    m_customer->setObjectName(QStringLiteral("ComboCustmer"));
    m_customer->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_kind->setObjectName(QStringLiteral("ComboBoxFenLei"));
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("客户："), this));
    filters->addWidget(m_customer);
    filters->addWidget(m_kind);
    filters->addStretch(1);
    m_layout->insertLayout(0, filters);
    if (auto *add = findChild<QPushButton *>(QStringLiteral("BtnAdd")))
        add->hide();
    if (auto *edit = findChild<QPushButton *>(QStringLiteral("BtnEdit")))
        edit->setText(QStringLiteral("恢复"));
}

void FormulaCopyScreen::onShown()
{
    m_customer->clear();
    m_customer->addItem(QStringLiteral("全部客户"));
    QStringList names;
    lookups().getCustomerNames(names);
    m_customer->addItems(names);
    m_kind->clear();
    m_kind->addItem(QStringLiteral("全部"));
    m_kind->addItems(FormulaHeader::kinds());
    DocumentScreen::onShown();
}

void FormulaCopyScreen::addPageFilters(QString &request) const
{
    DocumentScreen::addPageFilters(request);
    ParamDoc::setParam(request,
                       FormulaFilter::CustomerName,
                       m_customer->currentIndex() > 0 ? m_customer->currentText()
                                                      : QStringLiteral("%"));
    ParamDoc::setParam(request,
                       FormulaFilter::Category,
                       m_kind->currentIndex() > 0 ? m_kind->currentText() : QStringLiteral("%"));
}

void FormulaCopyScreen::editRecord()
{
    // Only one copy is restored at a time: several selected rows restore none.
    if (GridModel::selectedRows(grid()).size() != 1)
        return;
    ListScreen::editRecord();
}

} // namespace Client
