#include "supplierquotedialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "forms/gridmodel.h"
#include "screens/lineeditor.h"
#include "screens/pickers.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

const QString Number = QStringLiteral("报价单号");
const QString Supplier = QStringLiteral("供应商");
const QString Attn = QStringLiteral("attn");
const QString Remark = QStringLiteral("备注");

// Raw materials.
constexpr int RawMaterials = 1002;

DocumentDialogConfig supplierQuoteConfig()
{
    DocumentDialogConfig config;
    config.functionCode = SupplierQuoteDialog::FunctionCode;
    config.linesElement = QStringLiteral("报价明细");
    config.numberElement = Number;
    config.numberMessage = QStringLiteral("报价单号不能为空！");
    config.size = QSize(688, 449);
    DocumentField number = documentField(Number, "Edit_No", "报价单号：", DocumentField::Number);
    DocumentField supplier = supplierField(Supplier, "Edit_Custmer", "供应商：");
    supplier.fixedOnEdit = true;
    DocumentField attn = documentField(Attn, "Edit_CPNum", "attn：", DocumentField::Edit, 64);
    DocumentField fm
        = documentField(QStringLiteral("fm"), "Edit_CPName", "fm：", DocumentField::Edit, 64);
    DocumentField remark = documentField(Remark, "Edit_ReMark", "备注：", DocumentField::Edit, 64);
    DocumentField date
        = documentField(QStringLiteral("报价日期"), "frmDateTime", "日期：", DocumentField::Date);
    config.fields = {number, supplier, attn, fm, remark, date};
    return config;
}

using LineEditor::numberOf;
using LineEditor::param;

} // namespace

SupplierQuoteDialog::SupplierQuoteDialog(const QString &caption, QWidget *parent)
    : DocumentDialog(supplierQuoteConfig(), parent)
    , m_article(new QLineEdit(this))
    , m_price(new QLineEdit(this))
    , m_unit(new QComboBox(this))
{
    setWindowTitle(caption);
    m_article->setObjectName(QStringLiteral("Edit_Number"));
    NumberBox::fit(m_article);
    m_price->setObjectName(QStringLiteral("Edit_Price"));
    m_unit->setObjectName(QStringLiteral("Edit_Other"));
    if (auto *number = findChild<QPushButton *>(QStringLiteral("BtnSelFirst")))
        number->setObjectName(QStringLiteral("BtnAuto"));

    QPushButton *find = LineEditor::finder(this, "BtnFind");
    const auto [add, change, remove]
        = makeLineCommands([this](bool editing) { addLine(editing); }, m_article);
    connect(find, &QPushButton::clicked, this, &SupplierQuoteDialog::pickArticle);
    connect(linesGrid(), &QTableView::clicked, this, &SupplierQuoteDialog::lineSelected);
    connect(combo(Supplier), &QComboBox::activated, this, [this](int index) {
        supplierChosen(combo(Supplier)->itemText(index));
    });

    QGridLayout *area = lineArea();
    area->addWidget(new QLabel(QStringLiteral("货号："), this), 0, 0);
    area->addWidget(m_article, 0, 1);
    area->addWidget(find, 0, 2);
    area->addWidget(new QLabel(QStringLiteral("单价："), this), 0, 3);
    area->addWidget(m_price, 0, 4);
    area->addWidget(new QLabel(QStringLiteral("单位："), this), 0, 5);
    area->addWidget(m_unit, 0, 6);
    area->addWidget(add, 1, 4);
    area->addWidget(change, 1, 5);
    area->addWidget(remove, 1, 6);
    finishSetup();

    edit(QStringLiteral("fm"))->setText(clientState().lastUser);
    const QStringList units = unitNames();
    m_unit->addItems(units);
    m_unit->setCurrentIndex(units.isEmpty() ? -1 : 0);
}

void SupplierQuoteDialog::afterLinesLoaded()
{
    hideField(QStringLiteral("物料编号"), lines());
}

bool SupplierQuoteDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_unit && LineEditor::isEnterPress(event)) {
        // Adds the line; the focus goes back to the article for the next line.
        addLine(false);
        m_article->setFocus();
        return true;
    }
    if (watched == m_price && event->type() == QEvent::FocusOut)
        normalizeFloatEdit(m_price);
    return DocumentDialog::eventFilter(watched, event);
}

void SupplierQuoteDialog::supplierChosen(const QString &name)
{
    QString supplier;
    if (!model().findSupplier(name, supplier))
        return;
    edit(Attn)->setText(param(supplier, "联系人"));
    edit(Remark)->setText(QStringLiteral("付款:") + param(supplier, "付款")
                          + QStringLiteral(" 发票:") + param(supplier, "发票")
                          + QStringLiteral(" 币别:") + param(supplier, "币别"));
}

bool SupplierQuoteDialog::checkLine()
{
    return LineEditor::requireText(m_article) && LineEditor::requireText(m_price);
}

void SupplierQuoteDialog::addLine(bool editing)
{
    if (!lineComplete(checkLine()))
        return;
    QString article;
    if (!model().findMateriel(m_article->text(), RawMaterials, true, article)) {
        refuse(nullptr, QStringLiteral("货号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    if (!lineUnique(article, editing))
        return;
    const QVariantMap values{
        {QStringLiteral("物料编号"), param(article, "物料编号")},
        {QStringLiteral("货号"), m_article->text()},
        {QStringLiteral("颜色"), param(article, "颜色")},
        {QStringLiteral("类型"), param(article, "类型")},
        {QStringLiteral("适用范围"), param(article, "适用范围")},
        {QStringLiteral("单价"), numberOf(m_price->text())},
        {QStringLiteral("单位"), m_unit->currentText()},
    };
    storeLine(values, editing);
}

void SupplierQuoteDialog::lineSelected()
{
    const int row = singleSelectedLine();
    if (row < 0)
        return;
    m_article->setText(lines()->text(row, QStringLiteral("货号")));
    m_unit->setCurrentIndex(m_unit->findText(lines()->text(row, QStringLiteral("单位"))));
    m_price->setText(lines()->text(row, QStringLiteral("单价")));
}

void SupplierQuoteDialog::pickArticle()
{
    QString materiel;
    if (!selectMateriel(materiel, 0, false))
        return;
    m_article->setText(param(materiel, "货号"));
    m_article->setFocus();
}

bool SupplierQuoteDialog::checkInput()
{
    if (!DocumentDialog::checkInput())
        return false;
    if (!hasLines())
        return refuse(m_article, QStringLiteral("明细不能为空！"));
    if (!model().supplierExists(combo(Supplier)->currentText()))
        return refuse(combo(Supplier), QStringLiteral("供应商名称不正确！"));
    return true;
}

bool newSupplierQuote(QString &document)
{
    SupplierQuoteDialog dialog(QStringLiteral("新增报价单"), QApplication::activeWindow());
    return runDocumentDialog(dialog, document, false);
}

bool editSupplierQuote(QString &document)
{
    SupplierQuoteDialog dialog(QStringLiteral("修改报价单"), QApplication::activeWindow());
    return runDocumentDialogByPartyName(dialog, document, Supplier, QStringLiteral("供应商名称"));
}
