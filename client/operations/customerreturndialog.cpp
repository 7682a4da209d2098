#include "customerreturndialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "deliveryfields.h"
#include "deliverylinepicker.h"
#include "forms/gridmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

using namespace DeliveryFields;

namespace {

const QString Number = QStringLiteral("退货单号");
const QString Customer = QStringLiteral("客户");
const QString Portion = QStringLiteral("份");

DocumentDialogConfig customerReturnConfig()
{
    DocumentDialogConfig config;
    config.functionCode = CustomerReturnDialog::FunctionCode;
    config.linesElement = QStringLiteral("退货明细");
    config.numberElement = Number;
    config.numberMessage = QStringLiteral("退货单号不能为空！");
    config.size = QSize(640, 450);
    DocumentField number = documentField(Number, "Edit_No", "退货单号：", DocumentField::Number);
    DocumentField customer = customerField(Customer, "Edit_Custmer", "客户：");
    DocumentField remark
        = documentField(QStringLiteral("备注"), "Edit_ReMark", "备注：", DocumentField::Edit, 64);
    DocumentField date
        = documentField(QStringLiteral("退货日期"), "frmDateTime", "日期：", DocumentField::Date);
    config.fields = {number, customer, remark, date};
    return config;
}

} // namespace

CustomerReturnDialog::CustomerReturnDialog(const QString &caption, QWidget *parent)
    : DocumentDialog(customerReturnConfig(), parent)
    , m_article(new QLineEdit(this))
    , m_delivery(new QLineEdit(this))
    , m_quantity(new QLineEdit(this))
    , m_unit(new QComboBox(this))
    , m_operation(new QComboBox(this))
{
    setWindowTitle(caption);
    m_article->setObjectName(QStringLiteral("Edit_Number"));
    m_delivery->setObjectName(QStringLiteral("Edit_Quote"));
    m_delivery->setReadOnly(true);
    m_delivery->setEnabled(false);
    m_quantity->setObjectName(QStringLiteral("Edit_Quantity"));
    m_unit->setObjectName(QStringLiteral("Edit_Unit"));
    m_operation->setObjectName(QStringLiteral("Edit_Select"));
    m_operation->addItems({QStringLiteral("直接报废"), QStringLiteral("退回仓库")});
    m_operation->setCurrentIndex(0);

    QPushButton *find = LineEditor::finder(this, "BtnFind");
    const auto [add, change, remove]
        = makeLineCommands([this](bool editing) { addLine(editing); }, m_article);
    connect(find, &QPushButton::clicked, this, &CustomerReturnDialog::pickDeliveryLine);
    connect(linesGrid(), &QTableView::clicked, this, &CustomerReturnDialog::lineSelected);

    QGridLayout *area = lineArea();
    area->addWidget(new QLabel(QStringLiteral("货号："), this), 0, 0);
    area->addWidget(m_article, 0, 1);
    area->addWidget(find, 0, 2);
    area->addWidget(new QLabel(QStringLiteral("送货单号："), this), 0, 3);
    area->addWidget(m_delivery, 0, 4);
    area->addWidget(new QLabel(QStringLiteral("数量："), this), 1, 0);
    area->addWidget(m_quantity, 1, 1);
    area->addWidget(m_unit, 1, 2);
    area->addWidget(new QLabel(QStringLiteral("操作："), this), 1, 3);
    area->addWidget(m_operation, 1, 4);
    area->addWidget(add, 2, 2);
    area->addWidget(change, 2, 3);
    area->addWidget(remove, 2, 4);
    finishSetup();

    QStringList units = unitNames();
    units.append(Portion);
    m_unit->addItems(units);
    m_unit->setCurrentIndex(0);
    if (!clientState().gramIsBase)
        m_unit->setCurrentIndex(m_unit->findText(clientState().baseUnit));
}

void CustomerReturnDialog::afterLinesLoaded()
{
    lines()->hideFields(
        {QStringLiteral("物料编号"), QStringLiteral("送货单号"), QStringLiteral("单价")});
}

bool CustomerReturnDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_operation && LineEditor::isEnterPress(event)) {
        addLine(false);
        return true;
    }
    if (watched == m_quantity && event->type() == QEvent::FocusOut)
        normalizeFloatEdit(m_quantity);
    return DocumentDialog::eventFilter(watched, event);
}

bool CustomerReturnDialog::checkLine()
{
    // The note number is set by the picker only; the box cannot take the focus.
    return LineEditor::requireText(m_article) && !m_delivery->text().trimmed().isEmpty()
           && LineEditor::requirePositive(m_quantity);
}

void CustomerReturnDialog::addLine(bool editing)
{
    if (!lineComplete(checkLine()))
        return;
    QString found;
    if (!model().findDeliveryLine(m_delivery->text(), m_article->text(), found)) {
        refuse(nullptr, QStringLiteral("货号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    if (!lineUnique(found, editing))
        return;
    if (model().findReturnedDeliveryLine(found, edit(Number)->text())) {
        refuse(nullptr, QStringLiteral("明细资料已经存在于其它退货单更新不成功！"));
        return;
    }
    const double quantity = numberOf(m_quantity->text());
    QString unitName = m_unit->currentText();
    double net = quantity;
    if (unitName.compare(Portion, Qt::CaseInsensitive) == 0) {
        QString formula;
        if (param(found, "类型") != QStringLiteral("配方"))
            unitName = clientState().baseUnit;
        else if (model().findFinished(m_article->text(), true, formula))
            net = quantity * numberOf(param(formula, "份重"));
    } else {
        net = quantity * unitRatio(unitName, 1.0);
    }
    const QVariantMap values{
        {QStringLiteral("送货单号"), m_delivery->text()},
        {QStringLiteral("物料编号"), param(found, "物料编号")},
        {QStringLiteral("货号"), m_article->text()},
        {QStringLiteral("颜色"), param(found, "颜色")},
        {QStringLiteral("类型"), param(found, "类型")},
        {QStringLiteral("仓库"), param(found, "仓库")},
        {QStringLiteral("数量"), quantity},
        {QStringLiteral("单位"), unitName},
        {QStringLiteral("单价"), numberOf(param(found, "单价"))},
        {QStringLiteral("操作"), m_operation->currentText()},
        {QStringLiteral("净重"), net},
    };
    storeLine(values, editing);
}

void CustomerReturnDialog::lineSelected()
{
    const int row = singleSelectedLine();
    if (row < 0)
        return;
    m_article->setText(lines()->text(row, QStringLiteral("货号")));
    m_quantity->setText(lines()->text(row, QStringLiteral("数量")));
    m_unit->setCurrentIndex(m_unit->findText(lines()->text(row, QStringLiteral("单位"))));
    m_delivery->setText(lines()->text(row, QStringLiteral("送货单号")));
    m_operation->setCurrentIndex(m_operation->findText(lines()->text(row, QStringLiteral("操作"))));
}

void CustomerReturnDialog::pickDeliveryLine()
{
    QString row;
    if (!selectDelivery(row))
        return;
    m_article->setText(param(row, "货号"));
    m_delivery->setText(param(row, "送货单号"));
    m_quantity->setFocus();
}

bool CustomerReturnDialog::checkInput()
{
    if (!DocumentDialog::checkInput())
        return false;
    if (!hasLines())
        return refuse(m_article, QStringLiteral("明细不能为空！"));
    if (!model().customerExists(combo(Customer)->currentText()))
        return refuse(combo(Customer), QStringLiteral("客户名称不正确！"));
    return true;
}

bool newCustomerReturn(QString &document)
{
    CustomerReturnDialog dialog(QStringLiteral("新增退货单"), QApplication::activeWindow());
    return runDocumentDialog(dialog, document, false);
}

bool editCustomerReturn(QString &document)
{
    CustomerReturnDialog dialog(QStringLiteral("修改退货单"), QApplication::activeWindow());
    return runDocumentDialogByPartyName(dialog, document, Customer, QStringLiteral("客户名称"));
}
