#include "formulacopydialog.h"

#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "formulaattachments.h"
#include "formulaeditor.h"
#include "messages.h"
#include "paramdoc.h"
#include "protocol.h"
#include "screens/commandmodel.h"
#include "widgets/numberbox.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Common;

namespace Client {

namespace {

QString param(const QString &doc, const char *name)
{
    return ParamDoc::getParam(doc, QString::fromUtf8(name));
}

} // namespace

FormulaCopyDialog::FormulaCopyDialog(QWidget *parent)
    : BasicDBForm(parent)
    , m_model(std::make_unique<CommandModel>(FunctionCode))
    , m_lines(new DataSetModel(this))
    , m_grid(new QTableView(this))
{
    setWindowTitle(QStringLiteral("恢复配方"));
    auto edit = [this](const char *name, int maxLength) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    auto combo = [this](const char *name, bool editable) {
        auto *box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setEditable(editable);
        box->setInsertPolicy(QComboBox::NoInsert);
        return box;
    };
    m_number = edit("Edit_No", NumberBox::Length);
    m_type = combo("Edit_Type", false);
    m_colour = edit("Edit_Color", 20);
    m_use = edit("Edit_Use", 20);
    QHBoxLayout *kindRow = addKindButtons(this, m_kinds, m_number);
    m_colourNo = edit("Edit_GJNo", 16);
    m_productNo = edit("Edit_CPNum", 16);
    m_productName = edit("Edit_CPName", 64);
    m_customer = combo("Edit_Custmer", true);
    m_realWeight = edit("Edit_RealQt", 0);
    m_portion = edit("Edit_Qt", 0);
    m_scale = edit("Edit_Scale", 64);
    m_master = edit("Edit_Overman", 16);
    m_place = edit("Edit_Addr", 64);
    m_protection = combo("Edit_Protection", true);
    m_protection->lineEdit()->setMaxLength(128);
    m_remark = edit("Edit_ReMark", 64);
    m_realWeight->setEnabled(false);
    m_portion->setEnabled(false);
    auto *prompt
        = new QLabel(QStringLiteral("注意：明细计量单位为") + clientState().baseUnit, this);
    prompt->setObjectName(QStringLiteral("Lab_Prompt"));
    m_grid->setObjectName(QStringLiteral("frmDBGrid"));
    attachGrid(m_grid, m_lines);

    auto *picture = new QPushButton(QStringLiteral("..."), this);
    picture->setObjectName(QStringLiteral("BtnPicture"));
    picture->setToolTip(QStringLiteral("多媒体信息"));
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    for (QPushButton *b : {picture, ok, cancel})
        b->setAutoDefault(false);
    connect(picture, &QPushButton::clicked, this, [this] {
        if (m_number->text().isEmpty())
            return;
        QString list = m_attachments;
        if (showAttachments(m_number->text(), list))
            m_attachments = list;
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (checkInput()) {
            m_accepted = true;
            accept();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_number, &QLineEdit::textChanged, this, [this] { m_attachments.clear(); });

    auto *header = new QGridLayout;
    const struct
    {
        const char *label;
        QWidget *control;
    } cells[] = {{"配方编号：", m_number},
                 {"类别：", m_type},
                 {"颜色：", m_colour},
                 {"用料：", m_use},
                 {"国际色号：", m_colourNo},
                 {"产品编号：", m_productNo},
                 {"产品名称：", m_productName},
                 {"客户：", m_customer},
                 {"实际称重：", m_realWeight},
                 {"份重：", m_portion},
                 {"配料比例：", m_scale},
                 {"配色师傅：", m_master},
                 {"配色场地：", m_place},
                 {"环保：", m_protection},
                 {"备注：", m_remark}};
    int index = 0;
    for (const auto &cell : cells) {
        header->addWidget(new QLabel(QString::fromUtf8(cell.label), this),
                          index / 3,
                          (index % 3) * 2,
                          Qt::AlignRight);
        header->addWidget(cell.control, index / 3, (index % 3) * 2 + 1);
        ++index;
    }
    kindRow->addWidget(picture);
    header->addLayout(kindRow, index / 3 + 1, 0, 1, 6);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(prompt, 1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(720, 480);
    setupForm();

    m_type->addItems({QStringLiteral("通用"),
                      QStringLiteral("软胶"),
                      QStringLiteral("硬胶"),
                      QStringLiteral("搪胶")});
    m_type->setCurrentIndex(0);
    m_protection->addItems({QStringLiteral("ROHS"),
                            QStringLiteral("6P"),
                            QStringLiteral("REACH"),
                            QStringLiteral("PAHS"),
                            QStringLiteral("无卤")});
    QStringList customers;
    m_lookups.getCustomerNames(customers);
    m_customer->addItems(customers);
    m_customer->setCurrentIndex(customers.isEmpty() ? -1 : 0);
    m_realWeight->setText(QStringLiteral("0"));
    m_portion->setText(QStringLiteral("0"));
    m_kinds[0]->setChecked(true);
}

FormulaCopyDialog::~FormulaCopyDialog() = default;

void FormulaCopyDialog::loadCopy(const QString &d)
{
    m_number->setText(param(d, "色粉编号"));
    m_colour->setText(param(d, "颜色"));
    m_use->setText(param(d, "用料"));
    m_type->setCurrentIndex(m_type->findText(param(d, "类别")));
    m_customer->setCurrentIndex(m_customer->findText(param(d, "客户名称")));
    if (m_customer->currentIndex() < 0)
        m_customer->setEditText(QString());
    m_colourNo->setText(param(d, "国际色号"));
    m_productNo->setText(param(d, "产品编号"));
    m_productName->setText(param(d, "产品名称"));
    m_realWeight->setText(param(d, "实际称重"));
    m_portion->setText(param(d, "份重"));
    m_attachments = param(d, "多媒体");
    m_remark->setText(param(d, "备注"));
    m_scale->setText(param(d, "配料比例"));
    m_master->setText(param(d, "配色师傅"));
    m_place->setText(param(d, "配色场地"));
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, FunctionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::Op::Lines);
    ParamDoc::setParam(request, QStringLiteral("序号"), param(d, "序号"));
    if (m_model->requestInto(request, *m_lines))
        hideField(QStringLiteral("物料编号"), m_lines);
    const QString kind = param(d, "分类");
    int index = 0;
    for (int i = 1; i < 4; ++i) {
        if (FormulaEditor::kinds().at(i).compare(kind, Qt::CaseInsensitive) == 0)
            index = i;
    }
    m_kinds[index]->setChecked(true);
    m_protection->setEditText(param(d, "环保"));
}

QString FormulaCopyDialog::kind() const
{
    for (int i = 1; i < 4; ++i) {
        if (m_kinds[i]->isChecked())
            return FormulaEditor::kinds().at(i);
    }
    return FormulaEditor::kinds().at(0);
}

bool FormulaCopyDialog::refuse(QWidget *focus, const QString &message)
{
    focus->setFocus();
    Messages::info(this, message);
    return false;
}

bool FormulaCopyDialog::checkInput()
{
    if (m_number->text().trimmed().isEmpty())
        return refuse(m_number, QStringLiteral("配方编号不能为空！"));
    if (m_colour->text().trimmed().isEmpty())
        return refuse(m_colour, QStringLiteral("颜色不能为空！"));
    if (m_use->text().trimmed().isEmpty())
        return refuse(m_use, QStringLiteral("用料不能为空！"));
    if (m_realWeight->text().trimmed().isEmpty())
        return refuse(m_realWeight, QStringLiteral("实际称重不能为空！"));
    if (m_portion->text().trimmed().isEmpty())
        return refuse(m_portion, QStringLiteral("份重不能为空！"));
    if (!m_lookups.customerExists(m_customer->currentText()))
        return refuse(m_customer, QStringLiteral("客户名称不正确！"));
    return true;
}

QString FormulaCopyDialog::readDocument()
{
    QString d;
    auto set = [&d](const char *name, const QString &value) {
        ParamDoc::setParam(d, QString::fromUtf8(name), value);
    };
    set("色粉编号", m_number->text());
    set("颜色", m_colour->text());
    set("用料", m_use->text());
    set("类别", m_type->currentText());
    set("分类", kind());
    set("环保", m_protection->currentText());
    set("国际色号", m_colourNo->text());
    QString customer;
    if (m_lookups.findCustomer(m_customer->currentText(), customer))
        set("客户", param(customer, "编号"));
    set("产品编号", m_productNo->text());
    set("产品名称", m_productName->text());
    set("实际称重", m_realWeight->text());
    set("份重", m_portion->text());
    set("配料比例", m_scale->text());
    set("配色师傅", m_master->text());
    set("配色场地", m_place->text());
    set("多媒体", m_attachments);
    set("备注", m_remark->text());
    return d;
}

bool restoreFinishedCopy(QString &document)
{
    FormulaCopyDialog dialog(QApplication::activeWindow());
    dialog.loadCopy(document);
    DialogRunner::exec(&dialog);
    document = dialog.readDocument();
    return dialog.accepted();
}

} // namespace Client
