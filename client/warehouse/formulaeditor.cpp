#include "formulaeditor.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "datetext.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "forms/inputdialog.h"
#include "formulaattachments.h"
#include "formulalines.h"
#include "messages.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "screens/commandmodel.h"
#include "screens/documentdialog.h"
#include "screens/pickers.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Common;

namespace Client {

using FormulaLines::numberOf;

namespace {

QString param(const QString &doc, const char *name)
{
    return ParamDoc::getParam(doc, QString::fromUtf8(name));
}

void setParam(QString &doc, const char *name, const QVariant &value)
{
    ParamDoc::setParam(doc, QString::fromUtf8(name), value);
}

void selectText(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
    else if (box->isEditable())
        box->setEditText(text);
    else
        box->setCurrentIndex(-1);
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    if (caption == QLatin1String("*"))
        b->setMaximumWidth(28);
    return b;
}

// Selects a kind when its caption is clicked.
class CaptionClick : public QObject
{
public:
    CaptionClick(QRadioButton *radio, QWidget *focus)
        : QObject(radio)
        , m_radio(radio)
        , m_focus(focus)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        m_radio->setChecked(true);
        m_focus->setFocus();
        return true;
    }

private:
    QRadioButton *m_radio;
    QWidget *m_focus;
};

} // namespace

QHBoxLayout *addKindButtons(QWidget *parent, QRadioButton *buttons[4], QWidget *focusOnCaption)
{
    const char *const radios[4] = {"RB_SF", "RB_SM", "RB_CN", "RB_TN"};
    const char *const captions[4] = {"Label_SF", "Label_SM", "Label_CN", "Label19"};
    auto *row = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new QRadioButton(parent);
        buttons[i]->setObjectName(QString::fromLatin1(radios[i]));
        auto *caption = new QLabel(FormulaEditor::kinds().at(i), parent);
        caption->setObjectName(QString::fromLatin1(captions[i]));
        caption->setCursor(Qt::PointingHandCursor);
        caption->installEventFilter(new CaptionClick(buttons[i], focusOnCaption));
        row->addWidget(buttons[i]);
        row->addWidget(caption);
    }
    row->addStretch(1);
    return row;
}

const QStringList &FormulaEditor::kinds()
{
    static const QStringList list{QStringLiteral("色粉"),
                                  QStringLiteral("色母"),
                                  QStringLiteral("抽粒"),
                                  QStringLiteral("涂料")};
    return list;
}

FormulaEditor::FormulaEditor(const QString &caption, bool editing, QWidget *parent)
    : BasicDBForm(parent)
    , m_editing(editing)
    , m_save(DocumentSave::take())
    , m_model(std::make_unique<CommandModel>(FunctionCode))
    , m_lines(new DataSetModel(this))
    , m_grid(new QTableView(this))
{
    setWindowTitle(caption);
    buildLayout();
    setupForm();
    initControls();
}

FormulaEditor::~FormulaEditor() = default;

QComboBox *FormulaEditor::editableList(const char *name, int maxLength, const QStringList &items)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    if (maxLength > 0)
        box->lineEdit()->setMaxLength(maxLength);
    box->setProperty("builtIn", items);
    return box;
}

void FormulaEditor::buildLayout()
{
    auto edit = [this](const char *name, int maxLength) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    m_number = edit("Edit_No", NumberBox::Length);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("Edit_Type"));
    m_colour = editableList("Edit_Color", 20);
    m_use = editableList("Edit_Use", 20);
    QHBoxLayout *kindRow = addKindButtons(this, m_kinds, m_number);
    for (QRadioButton *radio : m_kinds) {
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                kindChanged();
        });
    }
    m_colourNo = edit("Edit_GJNo", 16);
    m_productNo = edit("Edit_CPNum", 16);
    m_productName = edit("Edit_CPName", 64);
    m_customer = edit("Edit_Custmer", 0);
    m_realWeight = edit("Edit_RealQt", 0);
    m_portion = edit("Edit_Qt", 0);
    m_portion->setReadOnly(true);
    m_portion->setEnabled(false);
    m_price = edit("Edit_Quote", 0);
    m_priceUnit = new QComboBox(this);
    m_priceUnit->setObjectName(QStringLiteral("ComboBoxUnit"));
    m_converted = new QLabel(this);
    m_converted->setObjectName(QStringLiteral("Label18"));
    m_scale = editableList("Edit_Scale", 64);
    m_master = editableList("Edit_Overman", 16);
    m_place = editableList("Edit_Addr",
                           64,
                           {QStringLiteral("在厂打样"),
                            QStringLiteral("在厂修色"),
                            QStringLiteral("客户现场打样"),
                            QStringLiteral("客户现场修色")});
    m_protection = editableList("Edit_Protection",
                                128,
                                {QStringLiteral("ROHS"),
                                 QStringLiteral("6P"),
                                 QStringLiteral("REACH"),
                                 QStringLiteral("PAHS"),
                                 QStringLiteral("无卤")});
    m_remark = edit("Edit_ReMark", 64);
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("frmDateTime"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("Lab_Prompt"));
    m_article = edit("Edit_Number", 0);
    m_quantity = edit("Edit_Quantity", 0);
    m_wise = new QComboBox(this);
    m_wise->setObjectName(QStringLiteral("ComboBoxWise"));
    m_other = new QComboBox(this);
    m_other->setObjectName(QStringLiteral("Edit_Other"));
    m_totals = new QLabel(QStringLiteral("合计："), this);
    m_totals->setObjectName(QStringLiteral("Label15"));
    m_totals->setCursor(Qt::PointingHandCursor);
    m_totals->installEventFilter(this);
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    GridModel *gridModel = attachGrid(m_grid, m_lines);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_grid->horizontalHeader(),
            &QHeaderView::sectionClicked,
            gridModel,
            &GridModel::sortByColumn);
    connect(m_grid, &QTableView::clicked, this, &FormulaEditor::lineClicked);

    QPushButton *autoNumber = button(this, "BtnAuto", QStringLiteral("*"));
    QPushButton *picture = button(this, "BtnPicture", QStringLiteral("..."));
    picture->setToolTip(QStringLiteral("多媒体信息"));
    QPushButton *adjust = button(this, "BtnAdjust", QStringLiteral("*"));
    QPushButton *find = button(this, "BtnFind", QStringLiteral("*"));
    QPushButton *add = button(this, "BtnAdd", QStringLiteral("添加明细"));
    QPushButton *change = button(this, "BtnEdit", QStringLiteral("修改"));
    QPushButton *remove = button(this, "BtnDel", QStringLiteral("删除"));
    QPushButton *ok = button(this, "BtnOk", QStringLiteral("确定"));
    QPushButton *cancel = button(this, "BtnCancel", QStringLiteral("取消"));
    connect(autoNumber, &QPushButton::clicked, this, &FormulaEditor::fetchNumber);
    connect(picture, &QPushButton::clicked, this, &FormulaEditor::editAttachments);
    connect(adjust, &QPushButton::clicked, this, [this] {
        QString answer;
        if (inputText(QStringLiteral("重设份重"), QStringLiteral("请输入新的份重"), answer))
            rescaleLines(answer);
    });
    connect(find, &QPushButton::clicked, this, &FormulaEditor::pickArticle);
    connect(add, &QPushButton::clicked, this, [this] { addLine(false); });
    connect(change, &QPushButton::clicked, this, [this] { addLine(true); });
    connect(remove, &QPushButton::clicked, this, &FormulaEditor::deleteSelectedLines);
    for (QPushButton *b : {add, change, remove}) {
        // Lines are typed in a run: after a line command the article edit has the focus again.
        connect(b, &QPushButton::released, m_article, [this] { m_article->setFocus(); });
    }
    connect(ok, &QPushButton::clicked, this, [this] {
        // A formula the server refuses keeps the editor open with its lines.
        if (!checkInput() || !DocumentSave::sendFrom(m_save, this, readDocument()))
            return;
        m_accepted = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_number, &QLineEdit::textChanged, this, [this] { m_attachments.clear(); });
    connect(m_portion, &QLineEdit::textChanged, this, &FormulaEditor::showSalePrice);
    connect(m_priceUnit, &QComboBox::activated, this, &FormulaEditor::showSalePrice);

    auto *header = new QGridLayout;
    auto put = [this, header](int row, int column, const char *label, QWidget *w, QWidget *extra) {
        header->addWidget(
            new QLabel(QString::fromUtf8(label), this), row, column * 2, Qt::AlignRight);
        if (!extra) {
            header->addWidget(w, row, column * 2 + 1);
            return;
        }
        auto *cell = new QHBoxLayout;
        cell->addWidget(w, 1);
        cell->addWidget(extra);
        header->addLayout(cell, row, column * 2 + 1);
    };
    put(0, 0, "配方编号：", m_number, autoNumber);
    put(0, 1, "类别：", m_type, picture);
    put(0, 2, "颜色：", m_colour, nullptr);
    put(1, 0, "用料：", m_use, nullptr);
    header->addLayout(kindRow, 1, 2, 1, 4);
    put(2, 0, "国际色号：", m_colourNo, nullptr);
    put(2, 1, "产品编号：", m_productNo, nullptr);
    put(2, 2, "产品名称：", m_productName, nullptr);
    put(3, 0, "客户：", m_customer, nullptr);
    put(3, 1, "实际称重：", m_realWeight, nullptr);
    put(3, 2, "份重：", m_portion, adjust);
    put(4, 0, "销售价格：", m_price, nullptr);
    put(4, 1, "销售单位：", m_priceUnit, m_converted);
    put(4, 2, "配料比例：", m_scale, nullptr);
    put(5, 0, "配色师傅：", m_master, nullptr);
    put(5, 1, "配色场地：", m_place, nullptr);
    put(5, 2, "环保：", m_protection, nullptr);
    put(6, 0, "备注：", m_remark, nullptr);
    put(6, 1, "日期：", m_date, nullptr);

    auto *lineEditor = new QGridLayout;
    lineEditor->addWidget(new QLabel(QStringLiteral("货号："), this), 0, 0);
    lineEditor->addWidget(m_article, 0, 1);
    lineEditor->addWidget(find, 0, 2);
    lineEditor->addWidget(new QLabel(QStringLiteral("数量："), this), 0, 3);
    lineEditor->addWidget(m_quantity, 0, 4);
    lineEditor->addWidget(m_wise, 0, 5);
    lineEditor->addWidget(new QLabel(QStringLiteral("说明："), this), 0, 6);
    lineEditor->addWidget(m_other, 0, 7);
    lineEditor->addWidget(m_totals, 1, 0, 1, 5);
    lineEditor->addWidget(add, 1, 5);
    lineEditor->addWidget(change, 1, 6);
    lineEditor->addWidget(remove, 1, 7);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_prompt, 1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);
    layout->addLayout(lineEditor);
    layout->addLayout(buttons);
    resize(760, 560);
}

void FormulaEditor::initControls()
{
    const ClientState &state = clientState();
    for (QLineEdit *e : {m_number,
                         m_colourNo,
                         m_productNo,
                         m_productName,
                         m_remark,
                         m_article,
                         m_quantity,
                         m_customer})
        e->clear();
    for (QLineEdit *e : {m_portion, m_price, m_realWeight})
        e->setText(QStringLiteral("0"));
    m_type->addItems({QStringLiteral("通用"),
                      QStringLiteral("软胶"),
                      QStringLiteral("硬胶"),
                      QStringLiteral("搪胶")});
    m_wise->addItems({QStringLiteral("代料"), QStringLiteral("客供")});
    m_other->addItems({QStringLiteral("---"), QStringLiteral("分包"), QStringLiteral("附加粉")});
    QStringList units;
    m_lookups.getUnitNames(units);
    units.prepend(QStringLiteral("份"));
    m_priceUnit->addItems(units);
    m_priceUnit->setCurrentIndex(0);
    if (!state.gramIsBase)
        selectText(m_priceUnit, state.baseUnit);
    m_prompt->setText(QStringLiteral("注意：明细计量单位为") + state.baseUnit);

    const struct
    {
        QComboBox *box;
        const char *field;
        bool materiel;
    } lists[] = {{m_scale, "配料比例", false},
                 {m_place, "配色场地", false},
                 {m_master, "配色师傅", false},
                 {m_colour, "颜色", false},
                 {m_use, "用料", false},
                 {m_protection, "环保", true}};
    for (const auto &list : lists) {
        QStringList values = list.box->property("builtIn").toStringList();
        QStringList stored;
        if (list.materiel)
            m_lookups.getMaterielFieldValues(stored, QString::fromUtf8(list.field));
        else
            m_lookups.getFinishedFieldValues(stored, QString::fromUtf8(list.field));
        values.append(stored);
        list.box->addItems(values);
        list.box->setCurrentIndex(values.isEmpty() ? -1 : 0);
    }
    m_type->setCurrentIndex(0);
    m_other->setCurrentIndex(0);
    m_date->setDate(QDate::currentDate());
    setKind(state.gramIsBase ? kinds().at(0) : kinds().at(1));
    kindChanged();

    // Enter in the customer box opens the customer picker instead of moving on.
    unwire(m_customer);
    for (QWidget *w : {static_cast<QWidget *>(m_customer),
                       static_cast<QWidget *>(m_price),
                       static_cast<QWidget *>(m_realWeight),
                       static_cast<QWidget *>(m_quantity),
                       static_cast<QWidget *>(m_number),
                       static_cast<QWidget *>(m_other)})
        w->installEventFilter(this);
}

bool FormulaEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_totals && event->type() == QEvent::MouseButtonRelease) {
        toggleTotals();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && watched == m_customer) {
            pickCustomer();
            return true;
        }
        if (enter && watched == m_other) {
            addLine(false);
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_price) {
            normalizeFloatEdit(m_price);
            showSalePrice();
        } else if (watched == m_realWeight || watched == m_quantity) {
            normalizeFloatEdit(static_cast<QLineEdit *>(watched));
        } else if (watched == m_number) {
            checkNumber();
        }
    }
    return BasicDBForm::eventFilter(watched, event);
}

QString FormulaEditor::kind() const
{
    for (int i = 1; i < 4; ++i) {
        if (m_kinds[i]->isChecked())
            return kinds().at(i);
    }
    return kinds().at(0);
}

void FormulaEditor::setKind(const QString &kind)
{
    int index = 0;
    for (int i = 1; i < 4; ++i) {
        if (kinds().at(i).compare(kind, Qt::CaseInsensitive) == 0)
            index = i;
    }
    m_kinds[index]->setChecked(true);
    kindChanged();
}

void FormulaEditor::kindChanged()
{
    m_wise->setEnabled(kind() != kinds().at(0));
    m_wise->setCurrentIndex(0);
}

void FormulaEditor::prefill()
{
    const ClientState &state = clientState();
    m_customer->setText(state.lastCustomer);
    const QString t = state.finishedTemplate;
    if (!t.isEmpty()) {
        selectText(m_colour, param(t, "颜色"));
        selectText(m_use, param(t, "用料"));
        selectText(m_type, param(t, "类别"));
        m_colourNo->setText(param(t, "国际色号"));
        m_productNo->setText(param(t, "产品编号"));
        m_productName->setText(param(t, "产品名称"));
        m_realWeight->setText(param(t, "实际称重"));
        m_portion->setText(param(t, "份重"));
        selectText(m_scale, param(t, "配料比例"));
        selectText(m_master, param(t, "配色师傅"));
        selectText(m_place, param(t, "配色场地"));
        selectText(m_protection, param(t, "环保"));
        m_attachments = param(t, "多媒体");
        m_date->setDate(DateText::toDateOrToday(param(t, "配方日期")));
        setKind(param(t, "分类"));
    }
    loadLines(QStringLiteral("-1"));
}

void FormulaEditor::loadFormula(const QString &d)
{
    m_number->setText(param(d, "色粉编号"));
    selectText(m_colour, param(d, "颜色"));
    selectText(m_use, param(d, "用料"));
    selectText(m_type, param(d, "类别"));
    m_customer->setText(param(d, "客户名称"));
    m_colourNo->setText(param(d, "国际色号"));
    m_productNo->setText(param(d, "产品编号"));
    m_productName->setText(param(d, "产品名称"));
    m_realWeight->setText(param(d, "实际称重"));
    m_portion->setText(param(d, "份重"));
    m_remark->setText(param(d, "备注"));
    selectText(m_scale, param(d, "配料比例"));
    selectText(m_master, param(d, "配色师傅"));
    selectText(m_place, param(d, "配色场地"));
    selectText(m_protection, param(d, "环保"));
    // After the number: a change of the number empties the attachment list.
    m_attachments = param(d, "多媒体");
    m_date->setDate(DateText::toDateOrToday(param(d, "配方日期")));
    loadLines(param(d, "物料编号"));
    setKind(param(d, "分类"));

    QString quote;
    if (m_lookups.findQuotePrice(m_number->text(), m_customer->text(), quote)) {
        m_price->setText(param(quote, "单价"));
        selectText(m_priceUnit, param(quote, "单位"));
        showSalePrice();
    }
}

void FormulaEditor::loadLines(const QString &materialNo)
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, FunctionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::Lines);
    setParam(request, "物料编号", materialNo);
    if (m_model->requestInto(request, *m_lines)) {
        m_lines->setEditable(true);
        m_lines->hideFields(
            {QStringLiteral("物料编号"), QStringLiteral("货价"), QStringLiteral("行号")});
    }
}

void FormulaEditor::fetchNumber()
{
    QString number = m_number->text();
    const bool ok = clientState().autoCustumer
                        ? m_lookups.getCustomerAutoNumber(FunctionCode, m_customer->text(), number)
                        : m_lookups.getAutoNumber(FunctionCode, number);
    if (ok)
        m_number->setText(number);
}

void FormulaEditor::checkNumber()
{
    if (!m_editing && m_lookups.finishedNumberExists(m_number->text()))
        Messages::plain(this, QStringLiteral("配方编号已经存在！"));
}

void FormulaEditor::pickCustomer()
{
    QString customer;
    if (selectCustomer(customer, m_customer->text()))
        m_customer->setText(param(customer, "名称"));
}

void FormulaEditor::editAttachments()
{
    if (m_number->text().isEmpty())
        return;
    QString list = m_attachments;
    if (showAttachments(m_number->text(), list))
        m_attachments = list;
}

bool FormulaEditor::refuse(QWidget *focus, const QString &message)
{
    if (focus)
        focus->setFocus();
    Messages::info(this, message);
    return false;
}

void FormulaEditor::addLine(bool editing)
{
    if (m_article->text().trimmed().isEmpty()) {
        refuse(m_article, QStringLiteral("资料录入不完整！"));
        return;
    }
    if (m_quantity->text().trimmed().isEmpty() || !(numberOf(m_quantity->text()) > 0)) {
        refuse(m_quantity, QStringLiteral("资料录入不完整！"));
        return;
    }
    QString item;
    const int typeCode = kind() == kinds().at(0) ? 1005 : 1006;
    if (!m_lookups.findMateriel(m_article->text(), typeCode, true, item)) {
        refuse(nullptr, QStringLiteral("货号[") + m_article->text() + QStringLiteral("]不存在！"));
        return;
    }
    const QString key = QStringLiteral("物料编号");
    const qint64 found = param(item, "物料编号").toLongLong();
    const int current = GridModel::currentRow(m_grid);
    const bool own = editing && current >= 0 && m_lines->value(current, key).toLongLong() == found;
    if (!own) {
        for (int r = 0; r < m_lines->recordCount(); ++r) {
            if (m_lines->value(r, key).toLongLong() == found) {
                refuse(nullptr, QStringLiteral("明细资料有重复更新不成功！"));
                return;
            }
        }
    }
    QVariantMap values{
        {key, found},
        {QStringLiteral("货号"), m_article->text()},
        {QStringLiteral("原货号"), param(item, "原货号")},
        {QStringLiteral("分类"), param(item, "分类")},
        {QStringLiteral("颜色"), param(item, "颜色")},
        {QStringLiteral("环保"), param(item, "环保")},
        {QStringLiteral("类型"), param(item, "类型")},
        {QStringLiteral("适用范围"), param(item, "适用范围")},
        {QStringLiteral("重量"), numberOf(m_quantity->text())},
        {QStringLiteral("货价"), param(item, "货价")},
        {QStringLiteral("方式"), m_wise->currentText()},
        {QStringLiteral("说明"), m_other->currentText()},
    };
    if (editing) {
        if (current < 0)
            return;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m_lines->setValue(current, it.key(), it.value());
    } else {
        QList<QVariant> numbers;
        for (int r = 0; r < m_lines->recordCount(); ++r)
            numbers.append(m_lines->value(r, QStringLiteral("行号")));
        values.insert(QStringLiteral("行号"), FormulaLines::nextLineNumber(numbers));
        m_lines->appendRecord(values);
    }
    recalcWeights();
    showCostTotals();
}

void FormulaEditor::deleteSelectedLines()
{
    QList<int> rows = GridModel::selectedRows(m_grid);
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : std::as_const(rows))
        m_lines->deleteRecord(row);
    recalcWeights();
    showCostTotals();
    m_grid->clearSelection();
}

void FormulaEditor::lineClicked()
{
    const QList<int> rows = GridModel::selectedRows(m_grid);
    if (rows.size() != 1)
        return;
    const int row = rows.first();
    m_article->setText(m_lines->text(row, QStringLiteral("货号")));
    m_quantity->setText(m_lines->text(row, QStringLiteral("重量")));
    const int wise = m_wise->findText(m_lines->text(row, QStringLiteral("方式")));
    if (wise >= 0)
        m_wise->setCurrentIndex(wise);
}

void FormulaEditor::pickArticle()
{
    QString item;
    if (!selectMateriel(item, kind() == kinds().at(0) ? 2 : 3, false))
        return;
    m_article->setText(param(item, "货号"));
    m_quantity->setFocus();
}

static QList<FormulaLines::Line> lineFigures(const DataSetModel &lines)
{
    QList<FormulaLines::Line> figures;
    for (int r = 0; r < lines.recordCount(); ++r)
        figures.append({lines.value(r, QStringLiteral("重量")).toDouble(),
                        lines.value(r, QStringLiteral("货价"))});
    return figures;
}

void FormulaEditor::recalcWeights()
{
    if (!m_lines->isActive() || m_lines->recordCount() == 0)
        return;
    const QString total
        = FormulaLines::weightText(FormulaLines::totalWeight(lineFigures(*m_lines)));
    m_portion->setText(total);
    m_realWeight->setText(total);
}

void FormulaEditor::showCostTotals()
{
    if (!m_totalsOn)
        return;
    QString text = m_totals->text();
    if (FormulaLines::costTotals(lineFigures(*m_lines),
                                 numberOf(m_portion->text()),
                                 FormulaLines::baseUnitsPerKilogram(clientState().gramIsBase),
                                 text))
        m_totals->setText(text);
}

void FormulaEditor::toggleTotals()
{
    m_totalsOn = !m_totalsOn;
    if (m_totalsOn)
        showCostTotals();
    else
        m_totals->setText(QStringLiteral("合计："));
}

void FormulaEditor::showSalePrice()
{
    const QString unit = m_priceUnit->currentText();
    const bool perPortion = unit.compare(QStringLiteral("份"), Qt::CaseInsensitive) == 0;
    QString row;
    const bool found = !perPortion && m_lookups.findUnit(unit, row);
    QString text = m_converted->text();
    if (FormulaLines::salePrice(numberOf(m_price->text()),
                                numberOf(m_portion->text()),
                                perPortion,
                                found,
                                numberOf(param(row, "比率")),
                                FormulaLines::baseUnitsPerKilogram(clientState().gramIsBase),
                                text))
        m_converted->setText(text);
}

void FormulaEditor::rescaleLines(const QString &answer)
{
    QList<double> weights;
    for (int r = 0; r < m_lines->recordCount(); ++r)
        weights.append(m_lines->value(r, QStringLiteral("重量")).toDouble());
    if (!FormulaLines::rescale(weights, numberOf(m_portion->text()), numberOf(answer)))
        return;
    for (int r = 0; r < weights.size(); ++r)
        m_lines->setValue(r, QStringLiteral("重量"), weights.at(r));
    recalcWeights();
    showCostTotals();
}

bool FormulaEditor::checkInput()
{
    if (m_number->text().trimmed().isEmpty())
        return refuse(m_number, QStringLiteral("配方编号不能为空！"));
    if (m_colour->currentText().trimmed().isEmpty())
        return refuse(m_colour, QStringLiteral("颜色不能为空！"));
    if (m_use->currentText().trimmed().isEmpty())
        return refuse(m_use, QStringLiteral("用料不能为空！"));
    if (m_realWeight->text().trimmed().isEmpty())
        return refuse(m_realWeight, QStringLiteral("实际称重不能为空！"));
    if (m_portion->text().trimmed().isEmpty())
        return refuse(m_portion, QStringLiteral("份重不能为空！"));
    if (!m_lookups.customerExists(m_customer->text()))
        return refuse(m_customer, QStringLiteral("客户名称不正确！"));
    if (!m_lines->isActive() || m_lines->recordCount() == 0)
        return refuse(m_article, QStringLiteral("明细不能为空！"));
    const ClientState &state = clientState();
    const QString finished = QString::number(state.finished);
    if (kind() != kinds().at(0) && state.checkFinished
        && m_portion->text().compare(finished, Qt::CaseInsensitive) != 0)
        return refuse(m_article,
                      QStringLiteral("色母或抽粒的份重必需是") + finished + state.baseUnit
                          + QStringLiteral("！"));
    return true;
}

QString FormulaEditor::readDocument()
{
    QString d;
    if (m_lines->isActive() && m_lines->recordCount() > 0)
        setParam(d, "配方明细", m_lines->toXml());
    setParam(d, "色粉编号", m_number->text());
    setParam(d, "颜色", m_colour->currentText());
    setParam(d, "用料", m_use->currentText());
    setParam(d, "类别", m_type->currentText());
    setParam(d, "分类", kind());
    setParam(d, "国际色号", m_colourNo->text());
    QString customer;
    if (m_lookups.findCustomer(m_customer->text(), customer))
        setParam(d, "客户", param(customer, "编号"));
    setParam(d, "产品编号", m_productNo->text());
    setParam(d, "产品名称", m_productName->text());
    setParam(d, "实际称重", m_realWeight->text());
    setParam(d, "份重", m_portion->text());
    setParam(d, "环保", m_protection->currentText());
    setParam(d, "多媒体", m_attachments);
    setParam(d, "备注", m_remark->text());
    setParam(d, "配料比例", m_scale->currentText());
    setParam(d, "配色师傅", m_master->currentText());
    setParam(d, "配色场地", m_place->currentText());
    setParam(d, "配方日期", m_date->date());
    setParam(d, "客户名称", m_customer->text());
    QString quoteNo;
    const bool quote = numberOf(m_price->text()) > 0;
    setParam(d, "创建报价单", quote);
    if (quote) {
        m_lookups.getAutoNumber(QuoteFunctionCode, quoteNo);
        setParam(d, "配方报价", m_price->text());
        setParam(d, "报价单位", m_priceUnit->currentText());
        setParam(d, "报价单号", quoteNo);
        setParam(d, "修改报价单", clientState().updateQuote);
    }
    return d;
}

static bool runEditor(const QString &caption, bool editing, QString &document)
{
    FormulaEditor dialog(caption, editing, QApplication::activeWindow());
    if (editing)
        dialog.loadFormula(document);
    else
        dialog.prefill();
    DialogRunner::exec(&dialog);
    document = dialog.readDocument();
    // Only a confirmed formula becomes the template of the next one.
    if (dialog.accepted()) {
        clientState().finishedTemplate = document;
        clientState().lastCustomer = ParamDoc::getParam(document, QStringLiteral("客户名称"));
    }
    return dialog.accepted();
}

bool newFinished(QString &document)
{
    return runEditor(QStringLiteral("新增配方"), false, document);
}

bool editFinished(QString &document)
{
    return runEditor(QStringLiteral("修改配方"), true, document);
}

} // namespace Client
