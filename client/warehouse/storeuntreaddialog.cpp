#include "storeuntreaddialog.h"

#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "receiptlinepicker.h"
#include "screens/lineeditor.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

const QString Number = QStringLiteral("退货单号");
const QString Supplier = QStringLiteral("供应商");

DocumentDialogConfig storeUntreadConfig()
{
    DocumentDialogConfig config;
    config.functionCode = StoreUntreadDialog::FunctionCode;
    config.linesElement = QStringLiteral("退货明细");
    config.numberElement = Number;
    config.numberMessage = QStringLiteral("退货单号不能为空！");
    config.size = QSize(624, 445);
    DocumentField number = documentField(Number, "Edit_No", "退货单号：", DocumentField::Number);
    DocumentField supplier = supplierField(Supplier, "Edit_Supplier", "供应商：");
    DocumentField remark
        = documentField(QStringLiteral("备注"), "Edit_ReMark", "备注：", DocumentField::Edit, 64);
    DocumentField date
        = documentField(QStringLiteral("退货日期"), "frmDateTime", "日期：", DocumentField::Date);
    config.fields = {number, supplier, remark, date};
    return config;
}

using LineEditor::numberOf;
using LineEditor::param;

} // namespace

StoreUntreadDialog::StoreUntreadDialog(const QString &caption, QWidget *parent)
    : DocumentDialog(storeUntreadConfig(), parent)
    , m_article(new QLineEdit(this))
    , m_quantity(new QLineEdit(this))
    , m_unit(new QComboBox(this))
{
    setWindowTitle(caption);
    m_article->setObjectName(QStringLiteral("Edit_Number"));
    NumberBox::fit(m_article);
    m_quantity->setObjectName(QStringLiteral("Edit_Quantity"));
    m_unit->setObjectName(QStringLiteral("Edit_Unit"));

    QPushButton *find = LineEditor::finder(this, "BtnFind");
    const auto [add, change, remove]
        = makeLineCommands([this](bool editing) { addLine(editing); }, m_article);
    connect(find, &QPushButton::clicked, this, &StoreUntreadDialog::pickReceiptLine);
    connect(linesGrid(), &QTableView::clicked, this, &StoreUntreadDialog::lineSelected);

    QGridLayout *area = lineArea();
    area->addWidget(new QLabel(QStringLiteral("货号："), this), 0, 0);
    area->addWidget(m_article, 0, 1);
    area->addWidget(find, 0, 2);
    area->addWidget(new QLabel(QStringLiteral("数量："), this), 0, 3);
    area->addWidget(m_quantity, 0, 4);
    area->addWidget(m_unit, 0, 5);
    area->addWidget(add, 1, 3);
    area->addWidget(change, 1, 4);
    area->addWidget(remove, 1, 5);
    finishSetup();

    const QStringList units = unitNames();
    m_unit->addItems(units);
    m_unit->setCurrentIndex(units.isEmpty() ? -1 : 0);
}

void StoreUntreadDialog::setReceiptNumber(const QString &number)
{
    m_receipt = number;
    m_article->setToolTip(number);
}

void StoreUntreadDialog::afterLinesLoaded()
{
    lines()->hideFields({QStringLiteral("物料编号"),
                         QStringLiteral("进仓单号"),
                         QStringLiteral("单价"),
                         QStringLiteral("分类")});
}

bool StoreUntreadDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_unit && LineEditor::isEnterPress(event)) {
        // Adds the line; the focus goes back to the article for the next line.
        addLine(false);
        m_article->setFocus();
        return true;
    }
    if (watched == m_quantity && event->type() == QEvent::FocusOut)
        normalizeFloatEdit(m_quantity);
    return DocumentDialog::eventFilter(watched, event);
}

bool StoreUntreadDialog::checkLine()
{
    return LineEditor::requireText(m_article) && LineEditor::requirePositive(m_quantity);
}

void StoreUntreadDialog::addLine(bool editing)
{
    if (!lineComplete(checkLine()))
        return;
    QString found;
    if (!model().findPurchaseLine(m_receipt, m_article->text(), found)) {
        refuse(nullptr, QStringLiteral("货号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    if (!lineUnique(found, editing))
        return;
    if (model().findReturnedPurchaseLine(found, edit(Number)->text())) {
        refuse(nullptr, QStringLiteral("明细资料已经存在于其它退货单更新不成功！"));
        return;
    }
    double ratio = 0;
    if (!lineUnitRatio(m_unit->currentText(), ratio))
        return;
    const double quantity = numberOf(m_quantity->text());
    const double net = quantity * ratio;
    const QVariantMap values{
        {QStringLiteral("进仓单号"), m_receipt},
        {QStringLiteral("物料编号"), param(found, "物料编号")},
        {QStringLiteral("货号"), m_article->text()},
        {QStringLiteral("颜色"), param(found, "颜色")},
        {QStringLiteral("类型"), param(found, "类型")},
        {QStringLiteral("原货号"), param(found, "原货号")},
        {QStringLiteral("仓库"), param(found, "仓库")},
        {QStringLiteral("数量"), quantity},
        {QStringLiteral("单位"), m_unit->currentText()},
        {QStringLiteral("单价"), numberOf(param(found, "单价"))},
        {QStringLiteral("净重"), net},
    };
    storeLine(values, editing);
}

void StoreUntreadDialog::lineSelected()
{
    const int row = singleSelectedLine();
    if (row < 0)
        return;
    m_article->setText(lines()->text(row, QStringLiteral("货号")));
    m_quantity->setText(lines()->text(row, QStringLiteral("数量")));
    m_unit->setCurrentIndex(m_unit->findText(lines()->text(row, QStringLiteral("单位"))));
    setReceiptNumber(lines()->text(row, QStringLiteral("进仓单号")));
}

void StoreUntreadDialog::pickReceiptLine()
{
    QString row;
    if (!selectPurchase(row))
        return;
    m_article->setText(param(row, "货号"));
    setReceiptNumber(param(row, "进仓单号"));
    m_quantity->setFocus();
}

bool StoreUntreadDialog::checkInput()
{
    if (!DocumentDialog::checkInput())
        return false;
    if (!hasLines())
        return refuse(m_article, QStringLiteral("明细不能为空！"));
    if (!model().supplierExists(combo(Supplier)->currentText()))
        return refuse(combo(Supplier), QStringLiteral("供应商名称不正确！"));
    return true;
}

bool newStoreUntread(QString &document)
{
    StoreUntreadDialog dialog(QStringLiteral("新增退货单"), QApplication::activeWindow());
    return runDocumentDialog(dialog, document, false);
}

bool editStoreUntread(QString &document)
{
    StoreUntreadDialog dialog(QStringLiteral("修改退货单"), QApplication::activeWindow());
    return runDocumentDialogByPartyName(dialog, document, Supplier, QStringLiteral("供应商名称"));
}
