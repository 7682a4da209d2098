// Every text box of every dialog the screens open takes at most what the column its value is
// stored in holds: the dialogs are opened as the screen tour opens them (each screen, then the
// dialog of its 新增), every box that takes typed text is found, and what it keeps is compared
// with the length the server's schema declares for its column: a line edit keeps what is typed
// into it key by key, a multi-line box what is pasted into it.
#include "clientapplication.h"
#include "clientsession.h"
#include "dialogrunner.h"
#include "everyscreen.h"
#include "formulacopydialog.h"
#include "messages.h"
#include "schemadefs.h"
#include "screens/mainwindow.h"
#include "screens/screenregistry.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

using namespace Client;

namespace {

const char *const GroupNames[]
    = {"system", "basic", "storage", "formula", "production", "delivery", "finance", "header"};

// A box that takes typed text: its name (a combo's for its line edit), the characters it keeps of
// a long text put into it, and the line edit that is typed into.
struct TextBox
{
    QString name;
    int limit;
    QLineEdit *edit = nullptr;
};

// What a line edit keeps of count digits typed into it as a user types them (digits pass the
// boxes that take numbers or codes only).
int typedLength(QLineEdit *edit, int count)
{
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, QString(count, QLatin1Char('1')));
    const int kept = int(edit->text().size());
    edit->clear();
    return kept;
}

// A memo keeps what is put into it up to its limit.
int memoLimit(QWidget *memo)
{
    const QString longText(40000, QLatin1Char('x'));
    int kept = 0;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(memo)) {
        plain->setPlainText(longText);
        kept = int(plain->toPlainText().size());
        plain->clear();
    } else if (auto *rich = qobject_cast<QTextEdit *>(memo)) {
        rich->setPlainText(longText);
        kept = int(rich->toPlainText().size());
        rich->clear();
    }
    return kept;
}

QList<TextBox> textBoxes(QWidget *dialog)
{
    QList<TextBox> boxes;
    const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        QWidget *owner = edit->parentWidget();
        if (edit->isReadOnly() || qobject_cast<QAbstractSpinBox *>(owner))
            continue;
        if (auto *combo = qobject_cast<QComboBox *>(owner)) {
            if (combo->isEditable())
                boxes.append({combo->objectName(), edit->maxLength(), edit});
            continue;
        }
        boxes.append({edit->objectName(), edit->maxLength(), edit});
    }
    for (QWidget *memo : dialog->findChildren<QPlainTextEdit *>())
        boxes.append({memo->objectName(), memoLimit(memo)});
    for (QTextEdit *memo : dialog->findChildren<QTextEdit *>()) {
        if (!memo->isReadOnly())
            boxes.append({memo->objectName(), memoLimit(memo)});
    }
    return boxes;
}

// Where the text of each box goes: the dialogs by the caption of the screen that opens them, each
// with the table its boxes are written to, and per box the column ("表.列" for another table), or
// none for a box whose text is not stored as text: a number, an article or order looked up, a
// party's name that travels as its number, a password that is stored hashed.
struct Box
{
    const char *object;
    const char *column; // null: not stored as text
};

struct DialogColumns
{
    const char *dialog;
    const char *table;
    QList<Box> boxes;
};

const QList<Box> PartnerBoxes{{"Edit_Name", "名称"},
                              {"Edit_Tel", "电话"},
                              {"Edit_mobile", "手机"},
                              {"Edit_Mail", "邮箱"},
                              {"Edit_Fax", "传真"},
                              {"Edit_Address", "地址"},
                              {"Edit_Content", "联系人"},
                              {"Edit_ID", "银行卡"},
                              {"Edit_fk", "付款"},
                              {"Edit_Tax", "发票"},
                              {"Edit_Remark", "备注"}};

const QList<Box> MaterielBoxes{{"Edit_Number", "货号"},
                               {"Edit_Color", "颜色"},
                               {"Edit_Class", "分类"},
                               {"Edit_Protection", "环保"},
                               {"Edit_Remark", "备注"},
                               {"Edit_Alarm", nullptr}};

const QList<Box> FormulaBoxes{{"Edit_No", "色粉编号"},
                              {"Edit_Color", "颜色"},
                              {"Edit_Use", "用料"},
                              {"Edit_GJNo", "国际色号"},
                              {"Edit_CPNum", "产品编号"},
                              {"Edit_CPName", "产品名称"},
                              {"Edit_Scale", "配料比例"},
                              {"Edit_Overman", "配色师傅"},
                              {"Edit_Addr", "配色场地"},
                              {"Edit_Protection", "环保"},
                              {"Edit_ReMark", "备注"},
                              {"Edit_Custmer", nullptr}};

// The lines of a stock document: the article looked up and its quantity.
const QList<Box> StockLineBoxes{{"Edit_Number", nullptr}, {"Edit_Quantity", nullptr}};

const QList<DialogColumns> &dialogColumns()
{
    static const QList<DialogColumns> dialogs{
        {"仓库资料", "仓库资料", {{"Edit_Name", "仓库名"}, {"Edit_Remark", "备注"}}},
        {"计量单位",
         "计量单位",
         {{"Edit_Name", "名称"}, {"Edit_Remark", "备注"}, {"Edit_Scale", nullptr}}},
        {"供应商", "供应商", PartnerBoxes},
        {"客户",
         "客户资料",
         PartnerBoxes
             + QList<Box>{{"Edit_ContentEx", "财务联系人"},
                          {"Edit_Parlor", "业务员"},
                          {"Edit_Calc", "对帐日"},
                          {"Edit_Pay", "付款日"}}},
        {"开票资料",
         "开票资料",
         {{"Edit_Name", "名称"},
          {"Edit_NameEx", "开户行"},
          {"Edit_Account", "帐号"},
          {"Edit_Address", "地址"},
          {"Edit_Content", "联系人"},
          {"Edit_ID", "税号"},
          {"Edit_Tel", "电话"}}},
        {"货号资料",
         "物料仓库主表",
         MaterielBoxes + QList<Box>{{"Edit_OldNum", "原货号"}, {"Edit_Price", nullptr}}},
        {"配粉资料",
         "物料仓库主表",
         MaterielBoxes + QList<Box>{{"Edit_OldNum", nullptr}, {"Edit_AddNum", nullptr}}},
        {"帐号管理", "system", {{"edUid", "uid"}, {"edPwd", nullptr}}},
        {"自定义报表头", "自定义表头", {{"frmEdit", "标题"}, {"frmRichEdit", "内容"}}},
        {"公司信息",
         "Company",
         {{"EDIT_Name", "ValText"},
          {"EDIT_English", "ValText"},
          {"EDIT_Tel", "ValText"},
          {"EDIT_Fax", "ValText"},
          {"EDIT_Mail", "ValText"},
          {"EDIT_Web", "ValText"},
          {"EDIT_Adder", "ValText"},
          {"EDIT_Other", "ValText"}}},
        {"其它选项",
         "Company",
         {{"EDIT_QueryDay", nullptr},
          {"EDIT_Finished", nullptr},
          {"EDIT_Alarm", nullptr},
          {"EDIT_Ten", "ValText"},
          {"Edit_Tens", "ValText"},
          {"EDIT_hundred", "ValText"},
          {"EDIT_hundreds", "ValText"},
          {"EDIT_kilo", "ValText"},
          {"EDIT_kilos", "ValText"}}},
        {"库存盘点",
         "库存盘点",
         {{"Edit_Number", nullptr}, {"Edit_RealQuantity", nullptr}, {"Edit_Remark", "备注"}}},
        {"配粉调制",
         "配粉明细",
         {{"Edit_Number", nullptr}, {"Edit_Quantity", nullptr}, {"Edit_Remark", "备注"}}},
        {"物料进仓",
         "物料进仓主表",
         StockLineBoxes
             + QList<Box>{{"Edit_ReMark", "备注"},
                          {"Edit_Supplier", nullptr},
                          {"Edit_Price", nullptr}}},
        {"物料退货",
         "物料退货主表",
         StockLineBoxes + QList<Box>{{"Edit_ReMark", "备注"}, {"Edit_Supplier", nullptr}}},
        {"物料转移", "物料转移主表", StockLineBoxes + QList<Box>{{"Edit_ReMark", "备注"}}},
        {"物料报损", "物料报损主表", StockLineBoxes + QList<Box>{{"Edit_ReMark", "备注"}}},
        {"供应商报价管理",
         "供应商报价主表",
         {{"Edit_CPNum", "attn"},
          {"Edit_CPName", "fm"},
          {"Edit_ReMark", "备注"},
          {"Edit_Custmer", nullptr},
          {"Edit_Number", nullptr},
          {"Edit_Price", nullptr}}},
        {"报价管理",
         "报价主表",
         {{"Edit_CPNum", "attn"},
          {"Edit_CPName", "fm"},
          {"Edit_ReMark", "备注"},
          {"Edit_ReMarks", "报价明细.备注"},
          {"Edit_Custmer", nullptr},
          {"Edit_Number", nullptr},
          {"Edit_Price", nullptr}}},
        {"配方管理",
         "配方主表",
         FormulaBoxes
             + QList<Box>{{"Edit_RealQt", nullptr},
                          {"Edit_Number", nullptr},
                          {"Edit_Quantity", nullptr},
                          {"Edit_Quote", nullptr}}},
        {"恢复配方", "配方主表", FormulaBoxes},
        {"生产管理",
         "生产主表",
         {{"Edit_ReMark", "备注"},
          {"Edit_Number", nullptr},
          {"Edit_Customer", nullptr},
          {"Edit_Qt", nullptr},
          {"Edit_bQt", nullptr},
          {"Edit_cQt", nullptr}}},
        {"生产报损管理",
         "报损主表",
         {{"Edit_ReMark", "备注"}, {"Edit_Number", "报损明细.生产单号"}, {"Edit_Qt", nullptr}}},
        {"送货管理",
         "送货主表",
         {{"Edit_PoNo", "PoNo"},
          {"Edit_ReMark", "备注"},
          {"EDIT_ReMarks", "送货明细.备注"},
          {"Edit_Custmer", nullptr},
          {"Edit_Number", nullptr},
          {"Edit_Quantity", nullptr},
          {"Edit_Price", nullptr},
          {"Edit_Rebate", nullptr},
          {"Edit_Pack", nullptr},
          {"Edit_Transport", nullptr}}},
        {"退货管理",
         "退货主表",
         {{"Edit_ReMark", "备注"},
          {"Edit_Custmer", nullptr},
          {"Edit_Number", nullptr},
          {"Edit_Quantity", nullptr}}},
        {"应收款维护",
         "收款主表",
         {{"Edit_Billing", "收款人"},
          {"Edit_ReMark", "备注"},
          {"Edit_Text", "收款明细.备注"},
          {"Edit_Custmer", nullptr},
          {"Edit_Money", nullptr},
          {"Edit_TMoney", nullptr}}},
        {"应付款维护",
         "付款主表",
         {{"Edit_Billing", "付款人"},
          {"Edit_ReMark", "备注"},
          {"Edit_Text", "付款明细.备注"},
          {"Edit_Custmer", nullptr},
          {"Edit_Money", nullptr},
          {"Edit_TMoney", nullptr}}},
    };
    return dialogs;
}

const DialogColumns *declared(const QString &name)
{
    for (const DialogColumns &entry : dialogColumns()) {
        if (name == QString::fromUtf8(entry.dialog))
            return &entry;
    }
    return nullptr;
}

// The faults of a dialog's boxes: a box without a declared column, a box that takes more than
// its column holds, and a declared box the dialog no longer has.
QStringList faultsOf(QWidget *dialog, const QString &name)
{
    const QList<TextBox> boxes = textBoxes(dialog);
    const DialogColumns *columns = declared(name);
    if (!columns && boxes.isEmpty())
        return {}; // a message or a choice
    if (!columns) {
        QStringList names;
        for (const TextBox &box : boxes)
            names.append(box.name);
        return {name + QStringLiteral(": no columns declared for its boxes ") + names.join(u' ')};
    }
    QStringList faults;
    QStringList seen;
    for (const TextBox &box : boxes) {
        seen.append(box.name);
        const Box *found = nullptr;
        for (const Box &b : columns->boxes) {
            if (box.name == QLatin1String(b.object))
                found = &b;
        }
        if (!found) {
            faults.append(name + QStringLiteral(": box %1 has no declared column").arg(box.name));
            continue;
        }
        if (!found->column)
            continue;
        QStringList parts = QString::fromUtf8(found->column).split(QLatin1Char('.'));
        if (parts.size() == 1)
            parts.prepend(QString::fromUtf8(columns->table));
        const Server::Schema::ColumnDef *column
            = Server::Schema::table(parts.at(0)).column(parts.at(1));
        const QString columnName = parts.join(QLatin1Char('.'));
        const int limit = box.edit && column && column->type == Server::Schema::ColumnType::VarChar
                              ? typedLength(box.edit, column->length + 1)
                              : box.limit;
        if (!column) {
            faults.append(name + QStringLiteral(": no column %1").arg(columnName));
        } else if (column->type == Server::Schema::ColumnType::VarChar && limit > column->length) {
            faults.append(name
                          + QStringLiteral(": box %1 takes %2 characters, column %3 holds %4")
                                .arg(box.name,
                                     limit >= 32767 ? QStringLiteral("any number of")
                                                    : QString::number(limit),
                                     columnName)
                                .arg(column->length));
        } else if (column->type != Server::Schema::ColumnType::VarChar
                   && column->type != Server::Schema::ColumnType::Text) {
            faults.append(name
                          + QStringLiteral(": column %1 of box %2 is not a text column")
                                .arg(columnName, box.name));
        }
    }
    for (const Box &b : columns->boxes) {
        if (!seen.contains(QLatin1String(b.object)))
            faults.append(name + QStringLiteral(": no box %1").arg(QLatin1String(b.object)));
    }
    return faults;
}

} // namespace

class TextLengthsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void screens_data();
    void screens();
    void ownDialogs();
    void everyDialogChecked();

private:
    // The company named, so that the main window opens without asking for it first.
    Session *use()
    {
        return Fixture::use(QStringLiteral("sqlite"), [](const QString &connection) {
            return Fixture::seedWarehouseAndUnits(connection)
                   && Fixture::exec(connection,
                                    QStringLiteral("INSERT INTO Company (ValName, ValText) "
                                                   "VALUES ('Name', ?)"),
                                    {QStringLiteral("深圳岚泽色粉科技有限公司")});
        });
    }
    void check(QWidget *dialog, const QString &name);

    std::unique_ptr<MainWindow> m_main;
    QStringList m_faults;
    QStringList m_checked; // the dialogs checked
};

void TextLengthsTest::initTestCase()
{
    if (!Fixture::serverBuilt())
        QSKIP("corvesta has not been built");
    startClientWithEveryScreen();
    QVERIFY(use());
    MessageRecorder messages;
    m_main = std::make_unique<MainWindow>();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void TextLengthsTest::check(QWidget *dialog, const QString &name)
{
    m_checked.append(name);
    m_faults += faultsOf(dialog, name);
}

void TextLengthsTest::screens_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("caption");
    for (const ScreenRegistry::Entry &entry : ScreenRegistry::entries()) {
        QTest::newRow(qPrintable(QStringLiteral("%1-%2 %3")
                                     .arg(QLatin1String(GroupNames[entry.group]))
                                     .arg(entry.tag)
                                     .arg(entry.caption)))
            << int(entry.group) << entry.tag << entry.caption;
    }
}

// Each screen as the menu opens it: a screen that is a dialog, or the dialog of its 新增.
void TextLengthsTest::screens()
{
    QFETCH(int, group);
    QFETCH(int, tag);
    QFETCH(QString, caption);
    QVERIFY(use());
    MessageRecorder messages;
    m_faults.clear();
    DialogScript script;
    script.add([this, caption](QDialog *dialog) { check(dialog, caption); });
    QWidget *screen = m_main->openScreen({ScreenRegistry::Group(group), tag});
    if (screen && screen->isVisible()) {
        auto *add = screen->findChild<QPushButton *>(QStringLiteral("BtnAdd"));
        // A screen that edits values itself (the company, the options); the others search.
        if (!add && declared(caption))
            check(screen, caption);
        if (add) {
            DialogScript dialogs;
            dialogs.add([this, caption](QDialog *dialog) { check(dialog, caption); });
            add->click();
            QTest::qWait(50);
        }
        screen->hide();
    }
    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QLatin1Char('\n'))));
}

// The dialogs that no screen's 新增 opens.
void TextLengthsTest::ownDialogs()
{
    QVERIFY(use());
    MessageRecorder messages;
    m_faults.clear();
    {
        FormulaCopyDialog restore;
        check(&restore, QStringLiteral("恢复配方"));
    }
    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QLatin1Char('\n'))));
}

// A dialog declared above that no row opened: its screen or caption changed.
void TextLengthsTest::everyDialogChecked()
{
    QStringList missing;
    for (const DialogColumns &entry : dialogColumns()) {
        if (!m_checked.contains(QString::fromUtf8(entry.dialog)))
            missing.append(QString::fromUtf8(entry.dialog));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

int main(int argc, char **argv)
{
    ClientApplication app(argc, argv);
    TextLengthsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_textlengths.moc"
