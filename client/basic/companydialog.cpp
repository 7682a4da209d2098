#include "companydialog.h"

#include "clientstate.h"
#include "clientutil.h"
#include "dialogrunner.h"
#include "messages.h"
#include "paramdoc.h"
#include "registerfields.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Common;
using namespace Common::Registers;

namespace Client {

namespace {

struct CompanyField
{
    const Field &element;
    const char *object;
    const char *label;
};

const CompanyField CompanyFields[] = {
    {Company::Name, "EDIT_Name", "名称："},
    {Company::English, "EDIT_English", "英文："},
    {Company::Phone, "EDIT_Tel", "电话："},
    {Company::Fax, "EDIT_Fax", "传真："},
    {Company::Mail, "EDIT_Mail", "电邮："},
    {Company::Web, "EDIT_Web", "网址："},
    {Company::Address, "EDIT_Adder", "地址："},
};

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The document kinds offered for date numbering, in the order of the flags.
struct NumberItem
{
    const char *text;
    const char *prefix;
};

const NumberItem NumberItems[] = {
    {"进仓单号", "JH"},
    {"转移单号", "ZY"},
    {"报损单号", "BS"},
    {"报价单号", "BJ"},
    {"生产单号", "SC"},
    {"报损单号", "BS"},
    {"送货单号", "SH"},
    {"退货单号", "TH"},
};
constexpr int NumberItemCount = int(std::size(NumberItems));

} // namespace

CompanyDialog::CompanyDialog(QWidget *parent)
    : BasicFormEx(parent)
    , m_other(new QPlainTextEdit(this))
    , m_logoView(new QLabel(this))
{
    setObjectName(QStringLiteral("frmCompany"));
    setWindowTitle(QStringLiteral("公司信息"));
    auto *grid = new QGridLayout;
    int row = 0;
    for (const CompanyField &field : CompanyFields) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(field.object));
        grid->addWidget(new QLabel(QString::fromUtf8(field.label), this), row, 0);
        grid->addWidget(edit, row, 1);
        if (row == 0) {
            auto *star = new QLabel(QStringLiteral("*"), this);
            star->setStyleSheet(QStringLiteral("color: red;"));
            grid->addWidget(star, row, 2);
        }
        m_edits.append(edit);
        ++row;
    }
    m_other->setObjectName(QStringLiteral("EDIT_Other"));
    connect(m_other, &QPlainTextEdit::textChanged, this, [this] {
        if (m_other->toPlainText().size() > 256)
            m_other->setPlainText(m_other->toPlainText().left(256));
    });
    grid->addWidget(new QLabel(QStringLiteral("备注："), this), row, 0, Qt::AlignTop);
    grid->addWidget(m_other, row, 1);
    ++row;
    m_logoView->setObjectName(QStringLiteral("ImgICON"));
    m_logoView->setFixedSize(145, 93);
    m_logoView->setAlignment(Qt::AlignCenter);
    m_logoView->setFrameShape(QFrame::Box);
    grid->addWidget(new QLabel(QStringLiteral("公司标志：(尺寸100*60)"), this), row, 0);
    grid->addWidget(m_logoView, row, 1);

    auto *buttons = new QHBoxLayout;
    QPushButton *change = button(this, "BtnChange", "更换标志");
    QPushButton *clear = button(this, "BtnClear", "取消标志");
    QPushButton *ok = button(this, "BtnOk", "保存");
    QPushButton *close = button(this, "BtnClose", "关闭");
    connect(change, &QPushButton::clicked, this, &CompanyDialog::changeLogo);
    connect(clear, &QPushButton::clicked, this, &CompanyDialog::clearLogo);
    connect(ok, &QPushButton::clicked, this, &CompanyDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(change);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setupForm();
    unwire(m_other); // Enter starts a new line in the remarks
    // The remarks were made before the fields above them: Tab walks the fields top to bottom.
    setTabOrder(m_edits.last(), m_other);
    setTabOrder(m_other, change);
}

void CompanyDialog::showEvent(QShowEvent *event)
{
    BasicFormEx::showEvent(event);
    if (!event->spontaneous())
        loadCompany();
}

void CompanyDialog::loadCompany()
{
    for (QLineEdit *edit : std::as_const(m_edits))
        edit->clear();
    m_other->clear();
    m_logo = QImage();
    const QString &info = clientState().sysInfo;
    if (!info.isEmpty()) {
        for (int i = 0; i < m_edits.size(); ++i)
            m_edits.at(i)->setText(ParamDoc::getParam(info, CompanyFields[i].element));
        QString other = ParamDoc::getParam(info, Company::Other);
        m_other->setPlainText(other.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        m_logo = ClientUtil::loadCompanyLogo();
    }
    showLogo();
}

QString CompanyDialog::hiddenInput() const
{
    return QString::number(m_logoKey);
}

void CompanyDialog::showLogo()
{
    ++m_logoKey;
    m_logoView->setPixmap(m_logo.isNull() ? QPixmap() : QPixmap::fromImage(m_logo));
}

void CompanyDialog::changeLogo()
{
    const QString file = DialogRunner::openFileName(
        this, QStringLiteral("公司标志"), QString(), QStringLiteral("JPEG File (*.jpg)"));
    if (file.isEmpty())
        return;
    QImage image;
    // A file that is not a picture leaves the logo as it was.
    if (image.load(file)) {
        m_logo = image;
        showLogo();
    }
}

void CompanyDialog::clearLogo()
{
    m_logo = QImage();
    showLogo();
}

void CompanyDialog::save()
{
    QLineEdit *name = m_edits.first();
    if (name->text().trimmed().isEmpty()) {
        name->setFocus();
        Messages::info(this, QStringLiteral("输入的信息不完整，请检查！"));
        return;
    }
    QString doc;
    for (int i = 0; i < m_edits.size(); ++i)
        ParamDoc::setParam(doc, CompanyFields[i].element, m_edits.at(i)->text());
    QString other = m_other->toPlainText();
    ParamDoc::setParam(
        doc, Company::Other, other.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    QString icon;
    if (!m_logo.isNull())
        ClientUtil::pictureToBase64(m_logo, icon);
    ParamDoc::setParam(doc, Company::Logo, icon);
    QString reply;
    if (m_model.saveCompany(doc, reply)) {
        m_model.loadSysInfo();
        markInputUntouched();
        Messages::info(this, QStringLiteral("公司信息保存成功！"));
    } else {
        Messages::info(this, reply);
    }
}

AutoNumberDialog::AutoNumberDialog(QWidget *parent)
    : BasicFormEx(parent)
    , m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("frmAutoNumber"));
    setWindowTitle(QStringLiteral("自动编号"));
    m_list->setObjectName(QStringLiteral("frmListView"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels(
        {QStringLiteral("项目"), QStringLiteral("编号类型"), QStringLiteral("实例")});
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 80);
    m_list->setColumnWidth(2, 150);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setEnabled(false);
    for (const NumberItem &entry : NumberItems) {
        auto *item
            = new QTreeWidgetItem(m_list,
                                  {QString::fromUtf8(entry.text),
                                   QStringLiteral("自动编号"),
                                   QString::fromLatin1(entry.prefix) + QStringLiteral("00000001")});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    m_list->setEnabled(true);
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        itemChanged(item);
    });

    auto *ok = button(this, "BtnOk", "保存设置");
    auto *close = button(this, "BtnClose", "关闭");
    connect(ok, &QPushButton::clicked, this, &AutoNumberDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(380, 300);
    setupForm();
}

void AutoNumberDialog::showEvent(QShowEvent *event)
{
    BasicFormEx::showEvent(event);
    if (!event->spontaneous())
        loadFlags();
}

void AutoNumberDialog::loadFlags()
{
    QString flags = ParamDoc::getParam(clientState().sysInfo, Option::AutoNumber);
    if (flags.size() != NumberItemCount)
        flags = QString(NumberItemCount, QLatin1Char('0'));
    for (int i = 0; i < NumberItemCount; ++i)
        m_list->topLevelItem(i)->setCheckState(
            0, flags.at(i) == QLatin1Char('1') ? Qt::Checked : Qt::Unchecked);
}

void AutoNumberDialog::itemChanged(QTreeWidgetItem *item)
{
    if (!m_list->isEnabled())
        return;
    const int position = m_list->indexOfTopLevelItem(item);
    if (position < 0)
        return;
    const QString prefix = QString::fromLatin1(NumberItems[position].prefix);
    const bool dated = item->checkState(0) == Qt::Checked;
    const QSignalBlocker blocker(m_list);
    item->setText(1, dated ? QStringLiteral("日期序号") : QStringLiteral("自动编号"));
    item->setText(2,
                  dated ? prefix + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                              + QStringLiteral("001")
                        : prefix + QStringLiteral("00000001"));
}

QString AutoNumberDialog::flags() const
{
    QString flags;
    for (int i = 0; i < NumberItemCount; ++i)
        flags += m_list->topLevelItem(i)->checkState(0) == Qt::Checked ? QLatin1Char('1')
                                                                       : QLatin1Char('0');
    return flags;
}

void AutoNumberDialog::save()
{
    QString doc;
    ParamDoc::setParam(doc, Option::AutoNumber, flags());
    QString reply;
    if (m_model.saveAutoNumber(doc, reply)) {
        m_model.loadSysInfo();
        markInputUntouched();
        Messages::info(this, QStringLiteral("保存设置成功！"));
    } else {
        Messages::info(this, reply);
    }
}

} // namespace Client
