#include "formulacopyscreen.h"

#include "forms/gridmodel.h"
#include "formulacopydialog.h"
#include "formulaeditor.h"
#include "paramdoc.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace {

DocumentScreenConfig copyScreenConfig()
{
    DocumentScreenConfig config;
    ListScreenConfig &list = config.list;
    list.caption = QStringLiteral("配方副本管理");
    list.functionCode = FormulaCopyDialog::FunctionCode;
    list.keyField = QStringLiteral("序号");
    list.nameField = QStringLiteral("色粉编号");
    list.hiddenFields = {QStringLiteral("序号"), QStringLiteral("客户")};
    for (const char *field : {"序号",
                              "色粉编号",
                              "颜色",
                              "用料",
                              "类别",
                              "分类",
                              "环保",
                              "国际色号",
                              "客户名称",
                              "产品编号",
                              "产品名称",
                              "实际称重",
                              "份重",
                              "配料比例",
                              "配色师傅",
                              "配色场地",
                              "多媒体",
                              "备注"})
        list.editFields.append(QString::fromUtf8(field));
    list.deleteFields = {QStringLiteral("序号")};
    list.size = QSize(800, 520);
    list.editEntry = [](QString &document) {
        return restoreFinishedCopy(document);
    };
    config.numberField = QStringLiteral("序号");
    config.linesNumberElement = QStringLiteral("序号");
    config.hiddenLineFields = {QStringLiteral("物料编号")};
    config.warehouseFilter = false;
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
    m_kind->addItems(FormulaEditor::kinds());
    DocumentScreen::onShown();
}

void FormulaCopyScreen::addPageFilters(QString &request) const
{
    DocumentScreen::addPageFilters(request);
    ParamDoc::setParam(request,
                       QStringLiteral("客户"),
                       m_customer->currentIndex() > 0 ? m_customer->currentText()
                                                      : QStringLiteral("%"));
    ParamDoc::setParam(request,
                       QStringLiteral("分类"),
                       m_kind->currentIndex() > 0 ? m_kind->currentText() : QStringLiteral("%"));
}

void FormulaCopyScreen::editRecord()
{
    // Only one copy is restored at a time: several selected rows restore none.
    if (GridModel::selectedRows(grid()).size() != 1)
        return;
    ListScreen::editRecord();
}
