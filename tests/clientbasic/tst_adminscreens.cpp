// The administration screens against a real server on a fresh database of each kind: accounts
// and rights, company information, document numbering, other options, the user log and the
// report headers.
#include "accountscreen.h"
#include "basicscreens.h"
#include "clientapp.h"
#include "companydialog.h"
#include "forms/inputdialog.h"
#include "messages.h"
#include "models/accountsmodel.h"
#include "models/materielmodel.h"
#include "optionsdialog.h"
#include "registerfields.h"
#include "reportheadeditor.h"
#include "reportsetscreen.h"
#include "requirement.h"
#include "screentest.h"
#include "textcodec.h"
#include "userlogscreen.h"
#include "widgets/rightstree.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

using namespace Common;
using namespace Common::Registers;
using namespace Client;

using namespace ScreenTest;

// Slots run in the order they are declared. Those that talk to a server take their rows from
// kinds() and so run once per database kind, while passwordDialog needs no server and brings a
// table of its own.
class AdminScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void accounts_data() { kinds(); }
    void accounts();
    void passwordDialog_data();
    void passwordDialog();
    void company_data() { kinds(); }
    void company();
    void autoNumber_data() { kinds(); }
    void autoNumber();
    void options_data() { kinds(); }
    void options();
    void userLog_data() { kinds(); }
    void userLog();
    void reportHeaders_data() { kinds(); }
    void reportHeaders();

private:
    // Reads the "kind" column of the current data row, so it may be called only from tests whose
    // _data slot calls kinds(). A null result means there is no session, hence the QVERIFY around
    // each call.
    Session *use() { return m_sessions.use(); }
    Sessions m_sessions;
};

void AdminScreensTest::initTestCase()
{
    // Must come before start-up, so that paths looked up from then on are Qt's test locations and
    // the user's own settings stay untouched.
    QStandardPaths::setTestModeEnabled(true);
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    ClientApp::startUp(QCoreApplication::applicationFilePath());
    registerBasicScreens();
}

namespace {

// Looks at the first column of the top-level items and gives nullptr if the name is not listed.
// The pointer lasts only until the list is filled again, so callers look the item up anew after
// each command that reloads it.
QTreeWidgetItem *accountItem(QTreeWidget *list, const QString &name)
{
    const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Makes the account current and selected, then runs the screen's own handler, which reads the
// account's rights. Making it current without that last call leaves the rights unmarked, a
// difference that accounts() relies on.
void chooseAccount(AccountScreen &screen, const QString &name)
{
    QTreeWidgetItem *item = accountItem(screen.accounts(), name);
    QVERIFY(item);
    screen.accounts()->setCurrentItem(item);
    item->setSelected(true);
    screen.accountChosen();
}

} // namespace

// Follows one account through its life: refused commands with nothing selected, creation, a
// refused duplicate, rights saved and read back, password reset and deletion. Each step builds on
// the one before, and the list of recorded messages is cleared between steps so that the
// comparisons stay short.
void AdminScreensTest::accounts()
{
    QVERIFY(use());
    MessageRecorder messages;
    AccountScreen screen;
    QVERIFY(shown(&screen));
    QTreeWidgetItem *system = accountItem(screen.accounts(), QStringLiteral("system"));
    QVERIFY(system);
    QCOMPARE(system->text(1), QStringLiteral("系统"));
    RightsTree *tree = screen.rights();
    QVERIFY(tree->topLevelItemCount() > 1);
    // Each module once, its functions under it.
    QStringList modules;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        modules.append(tree->topLevelItem(i)->text(0).toLower());
    // removeDuplicates returns how many entries it took out, so zero means the names are unique.
    // They were put in lower case first, so names differing just in case would count as the same
    // module.
    QCOMPARE(modules.removeDuplicates(), 0);

    // Nothing selected: each command names what is missing.
    screen.saveRights();
    screen.deleteAccount();
    screen.resetPassword();
    QCOMPARE(messages.texts(),
             (QStringList{QStringLiteral("未选定要修改权限的帐号！"),
                          QStringLiteral("未选定要删除的帐号！"),
                          QStringLiteral("未选定要重置密码的帐号！")}));

    // A new account, confirmed by Enter in the password box, starts without rights.
    messages.clear();
    {
        // The steps must be in place before addAccount() is called, since the dialog is opened and
        // finished inside that call.
        DialogScript script;
        script.add([](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新建帐号"));
            type(dialog, "edUid", QStringLiteral("clerk"));
            auto *password = child<QLineEdit>(dialog, "edPwd");
            password->setText(QStringLiteral("pw"));
            QTest::keyClick(password, Qt::Key_Return);
        });
        screen.addAccount();
    }
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("帐号[ clerk ]的创建成功！")});
    // The same name again: the refusal shows over the dialog, which keeps what was typed.
    messages.clear();
    {
        DialogScript script;
        // The checks sit inside the step because they concern the moment after the refusal, while
        // the dialog is still open. The password differs from the first one, so the name alone
        // causes the refusal.
        script.add([&messages](QDialog *dialog) {
            type(dialog, "edUid", QStringLiteral("clerk"));
            type(dialog, "edPwd", QStringLiteral("pw2"));
            click(dialog, "BtnOk");
            QCOMPARE(messages.texts().size(), 1);
            QVERIFY(dialog->isVisible());
            QCOMPARE(child<QLineEdit>(dialog, "edUid")->text(), QStringLiteral("clerk"));
        });
        screen.addAccount();
    }
    // Counted again after the dialog is gone: closing it must add no second message.
    QCOMPARE(messages.texts().size(), 1);
    // The account column shows a name of 16 characters whole.
    QTreeWidget *list = screen.accounts();
    // Chinese characters are about the widest a name can hold, so sixteen of them measure the
    // worst case. The strict comparison leaves some room beyond the text itself.
    QVERIFY(list->columnWidth(0)
            > list->fontMetrics().horizontalAdvance(QString(16, QChar(0x6C49))));
    // Both columns must fit the visible width, so that the account type can be read without
    // scrolling sideways.
    QVERIFY(list->viewport()->width() >= list->columnWidth(0) + list->columnWidth(1));
    QTreeWidgetItem *clerk = accountItem(screen.accounts(), QStringLiteral("clerk"));
    QVERIFY(clerk);
    QCOMPARE(clerk->text(1), QStringLiteral("普通"));
    chooseAccount(screen, QStringLiteral("clerk"));
    // Rights travel as a text of 128 characters, one per function number, with "1" for granted.
    QCOMPARE(screen.collectAuthority(), QString(128, QLatin1Char('0')));

    // One function checked checks its module only; saved and read back the same.
    QTreeWidgetItem *module = tree->topLevelItem(0);
    QVERIFY(module->childCount() > 1);
    QTreeWidgetItem *function = module->child(1);
    // Function numbers start at 1 and text positions at 0, which is why the expected text below
    // uses id - 1: function 5 would be the character at index 4.
    const int id = function->data(0, Qt::UserRole).toInt();
    tree->setChecked(function, true);
    QVERIFY(RightsTree::isChecked(module));
    // Checking a function marks its module but must not spread to the module's other functions.
    QVERIFY(!RightsTree::isChecked(module->child(0)));
    messages.clear();
    screen.saveRights();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("帐号[ clerk ]的权限修改成功！")});
    // Clears the marks on the screen first, so that those seen after choosing the account again
    // must have come from the server and not from the earlier click.
    screen.selectAll(false);
    chooseAccount(screen, QStringLiteral("clerk"));
    QString expected(128, QLatin1Char('0'));
    expected[id - 1] = QLatin1Char('1');
    QCOMPARE(screen.collectAuthority(), expected);
    QVERIFY(RightsTree::isChecked(module));

    // The marks belong to the account they were read for: selecting another one without reading
    // its rights, or none, shows no marks, and "权限修改" writes nothing to it.
    const QString refused = QStringLiteral("未选定要修改权限的帐号！");
    // The list was read again since: the item is found anew.
    screen.accounts()->setCurrentItem(accountItem(screen.accounts(), QStringLiteral("system")));
    // "system" is now the current account but its rights were not read. The marks of "clerk" must
    // be gone, or saving would give them to the wrong account.
    QCOMPARE(screen.collectAuthority(), QString(128, QLatin1Char('0')));
    messages.clear();
    screen.saveRights();
    screen.accounts()->clearSelection();
    screen.accountChosen();
    QCOMPARE(screen.collectAuthority(), QString(128, QLatin1Char('0')));
    screen.saveRights();
    // The two refusals belong to the two saves above, one with an account whose rights were not
    // read and one with none selected.
    QCOMPARE(messages.texts(), (QStringList{refused, refused}));
    chooseAccount(screen, QStringLiteral("system"));
    // Chosen properly, "system" shows rights, so the empty marks above came from not reading them
    // and not from an account without any.
    QVERIFY(screen.collectAuthority().contains(QLatin1Char('1')));
    chooseAccount(screen, QStringLiteral("clerk"));
    // Reading "clerk" again also shows that the refused saves changed nothing on the server.
    QCOMPARE(screen.collectAuthority(), expected);

    // "全选" sets only the positions that the catalogue has.
    screen.allBox()->click();
    const QString all = screen.collectAuthority();
    // Counts the functions alone. Modules have check marks too but own no position in the rights
    // text, so including them would make the total too high.
    int ids = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        ids += tree->topLevelItem(i)->childCount();
    QCOMPARE(all.count(QLatin1Char('1')), ids);

    // Password reset through the input box, then delete after the question.
    messages.clear();
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            // The cast relies on resetPassword() opening an InputDialog, since nothing checks the
            // type here.
            auto *input = static_cast<InputDialog *>(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("重置帐号[ clerk ]的密码"));
            input->edit()->setText(QStringLiteral("new"));
            click(dialog, "BtnOk");
        });
        screen.resetPassword();
    }
    // The answer must be waiting before the command runs, because the question is asked and
    // answered inside deleteAccount().
    messages.queueAnswer(QMessageBox::Ok);
    screen.deleteAccount();
    // The messages were not cleared in between, so the list covers both commands in order: the
    // reset, the question, and the deletion.
    QCOMPARE(messages.texts(),
             (QStringList{QStringLiteral("帐号[ clerk ]的密码重置成功！"),
                          QStringLiteral("确定要删除帐号[ clerk ]吗？"),
                          QStringLiteral("帐号[ clerk ]的删除成功！")}));
    QVERIFY(!accountItem(screen.accounts(), QStringLiteral("clerk")));
}

void AdminScreensTest::passwordDialog_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<bool>("accepted");
    // Spaces around a password belong to it: the box is accepted and " new " comes back with both
    // spaces.
    QTest::newRow("both") << "old"
                          << " new " << true;
    // Spaces alone count as blank and are refused, although they are kept in other passwords.
    QTest::newRow("blank new") << "old"
                               << "  " << false;
    QTest::newRow("blank old") << ""
                               << "new" << false;
}

void AdminScreensTest::passwordDialog()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(bool, accepted);
    DialogScript script;
    script.add([&](QDialog *dialog) {
        type(dialog, "edOldPwd", oldPassword);
        auto *second = child<QLineEdit>(dialog, "edNewPwd");
        second->setText(newPassword);
        // Enter in the second box stands for the OK button, so this also covers confirming by
        // keyboard.
        QTest::keyClick(second, Qt::Key_Return);
    });
    QString oldText;
    QString newText;
    // Returns whether the dialog was confirmed. The texts are handed back in either case: the
    // "blank new" row is refused and still yields its two spaces, so callers must go by the result
    // and not by the texts.
    QCOMPARE(editPassword(oldText, newText), accepted);
    QCOMPARE(newText, newPassword); // untrimmed
}

void AdminScreensTest::company()
{
    QVERIFY(use());
    MessageRecorder messages;
    CompanyDialog dialog;
    QVERIFY(shown(&dialog));
    // Tab walks the fields top to bottom: the name, ..., the address, the remarks, the buttons.
    QWidget *first = dialog.nextInFocusChain();
    // The focus chain also holds widgets that Tab does not stop at, such as labels. They are
    // passed over to find the first real stop.
    while (!(first->focusPolicy() & Qt::TabFocus))
        first = first->nextInFocusChain();
    QCOMPARE(first, child<QLineEdit>(&dialog, "EDIT_Name"));
    // Here no widget may stand in between: the remarks box must directly follow the address in the
    // chain.
    QCOMPARE(child<QLineEdit>(&dialog, "EDIT_Adder")->nextInFocusChain(),
             child<QPlainTextEdit>(&dialog, "EDIT_Other"));
    // A name of spaces alone counts as missing. The dialog stays open and puts the focus back on
    // the field to be corrected.
    type(&dialog, "EDIT_Name", QStringLiteral("   "));
    click(&dialog, "BtnOk");
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("输入的信息不完整，请检查！")});
    QCOMPARE(dialog.focusWidget(), child<QLineEdit>(&dialog, "EDIT_Name"));

    messages.clear();
    type(&dialog, "EDIT_Name", QStringLiteral("华彩色粉"));
    type(&dialog, "EDIT_Tel", QStringLiteral("0755-1"));
    child<QPlainTextEdit>(&dialog, "EDIT_Other")->setPlainText(QStringLiteral("一\n二"));
    // Pressed before saving, so the Icon parameter must come out empty below.
    click(&dialog, "BtnClear");
    click(&dialog, "BtnOk");
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("公司信息保存成功！")});
    // The system information was read again.
    const QString &info = clientState().sysInfo;
    QCOMPARE(ParamDoc::getParam(info, QStringLiteral("Name")), QStringLiteral("华彩色粉"));
    // Line breaks are stored as "\r\n" though the box works with "\n". The second dialog below
    // must show "\n" again, so the conversion has to run in both directions.
    QCOMPARE(ParamDoc::getParam(info, QStringLiteral("Other")), QStringLiteral("一\r\n二"));
    QVERIFY(ParamDoc::getParam(info, QStringLiteral("Icon")).isEmpty());

    // Shown again: the stored values.
    CompanyDialog again;
    // A second dialog is built instead of showing the first again, so its fields can come only
    // from what was stored.
    QVERIFY(shown(&again));
    QCOMPARE(child<QLineEdit>(&again, "EDIT_Tel")->text(), QStringLiteral("0755-1"));
    QCOMPARE(child<QPlainTextEdit>(&again, "EDIT_Other")->toPlainText(), QStringLiteral("一\n二"));
}

void AdminScreensTest::autoNumber()
{
    QVERIFY(use());
    MessageRecorder messages;
    // Changes the client's copy of the system information before the dialog is made, because the
    // dialog takes its check marks from there.
    ParamDoc::setParam(clientState().sysInfo, Option::AutoNumber, QStringLiteral("1111111111"));
    AutoNumberDialog dialog;
    QVERIFY(shown(&dialog));
    QTreeWidget *items = dialog.items();
    QCOMPARE(items->topLevelItemCount(), 8);
    // Ten flags are not eight: all unchecked.
    QCOMPARE(dialog.flags(), QStringLiteral("00000000"));
    QTreeWidgetItem *production = items->topLevelItem(4);
    QCOMPARE(production->text(0), QStringLiteral("生产单号"));
    // Checking a row switches it to date numbering and updates its sample: prefix, date and a
    // three-digit serial, so 1 March 2026 would give SC20260301001.
    production->setCheckState(0, Qt::Checked);
    QCOMPARE(production->text(1), QStringLiteral("日期序号"));
    QCOMPARE(production->text(2),
             QStringLiteral("SC") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                 + QStringLiteral("001"));
    items->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // Checked and unchecked again, the row must return to plain numbering: the prefix with an
    // eight-digit serial and no date.
    items->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(items->topLevelItem(0)->text(1), QStringLiteral("自动编号"));
    QCOMPARE(items->topLevelItem(0)->text(2), QStringLiteral("JH00000001"));
    click(&dialog, "BtnOk");
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("保存设置成功！")});
    // One flag per row in the order of the list: row index 4 gives the fifth character. The saved
    // text has eight characters and replaces the ten that were put in at the start.
    QCOMPARE(ParamDoc::getParam(clientState().sysInfo, QStringLiteral("AutoNumber")),
             QStringLiteral("00001000"));
}

void AdminScreensTest::options()
{
    QVERIFY(use());
    resetClientState();
    // The reset has wiped the client state, so the session is set up a second time. The dialog
    // then starts from default options and not from what earlier tests left.
    QVERIFY(use());
    OptionsDialog dialog;
    QVERIFY(shown(&dialog));
    auto *finishedBox = child<QCheckBox>(&dialog, "frmCheckBoxFinished");
    auto *finished = child<QLineEdit>(&dialog, "EDIT_Finished");
    QVERIFY(finishedBox->isChecked());
    finishedBox->click();
    // The finished limit is editable only while its box is checked.
    QVERIFY(!finished->isEnabled());
    auto *prefix = child<QLineEdit>(&dialog, "EDIT_Ten");
    QTest::keyClicks(prefix, QStringLiteral("ABCDEFGH"));
    // The prefix holds seven characters at most: of the eight typed, the final H is dropped.
    QCOMPARE(prefix->text(), QStringLiteral("ABCDEFG"));
    type(&dialog, "Edit_Tens", QStringLiteral("-10"));
    // This field and the next get unusable input to show the fallback values: an empty day count
    // becomes 1 and "x" becomes 1000, as checked after OK.
    type(&dialog, "EDIT_QueryDay", QString());
    type(&dialog, "EDIT_Finished", QStringLiteral("x"));
    type(&dialog, "EDIT_Alarm", QStringLiteral("7"));
    // The label toggles its box.
    auto *stock = child<QCheckBox>(&dialog, "frmCheckBox_Stock");
    QLabel *stockLabel = nullptr;
    // The label is found by its text, as it is the caption itself that the user clicks.
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("生产时是否提醒现有库存"))
            stockLabel = label;
    }
    QVERIFY(stockLabel);
    QTest::mouseClick(stockLabel, Qt::LeftButton);
    QVERIFY(stock->isChecked());
    click(&dialog, "BtnOk");
    // The dialog closes on OK although two fields could not be used as typed: they are replaced,
    // not refused.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(clientState().queryDay, 1);
    QCOMPARE(clientState().finished, 1000);
    QVERIFY(!clientState().checkFinished);
    QVERIFY(clientState().showStock);
    const QString &info = clientState().sysInfo;
    QCOMPARE(ParamDoc::getParam(info, QStringLiteral("TenPrefix")), QStringLiteral("ABCDEFG"));
    QCOMPARE(ParamDoc::getParam(info, QStringLiteral("TenPostfix")), QStringLiteral("-10"));
    QCOMPARE(ParamDoc::getParam(info, QStringLiteral("LeastRepertory")), QStringLiteral("7"));

    // A user without the right to the system's options is told that they were not saved.
    AccountsModel accounts;
    QString account;
    ParamDoc::setParam(account, Account::Name, QStringLiteral("optionsclerk"));
    // The account is added through the model, not the screen, so the password has to be hashed
    // here; login() takes it in plain form.
    ParamDoc::setParam(account, Account::NewPassword, md5Hex(QStringLiteral("1234")));
    QString reply;
    accounts.addAccount(account, reply);
    // From here on the session belongs to the new account, which was given no rights, so the next
    // save is made in its name.
    QVERIFY2(accounts.login(QStringLiteral("optionsclerk"), QStringLiteral("1234"), reply),
             qPrintable(reply));
    // Created only now, so its list holds what the second dialog reports and nothing earlier.
    MessageRecorder messages;
    OptionsDialog refused;
    QVERIFY(shown(&refused));
    type(&refused, "EDIT_Alarm", QStringLiteral("9"));
    click(&refused, "BtnOk");
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("您没有使用这项功能的权限!")});
    // The client's copy must keep the 7 saved before. Showing the refused 9 would make the client
    // disagree with the server.
    QCOMPARE(ParamDoc::getParam(clientState().sysInfo, QStringLiteral("LeastRepertory")),
             QStringLiteral("7"));
}

void AdminScreensTest::userLog()
{
    QVERIFY(use());
    MessageRecorder messages;
    MaterielModel materials;
    // Each article added leaves one entry in the user log. These three entries are what the rest
    // of the test finds, counts and deletes.
    for (const char *article : {"L1", "L2", "L3"}) {
        QString doc;
        ParamDoc::setParam(doc, Materiel::Code, QString::fromLatin1(article));
        ParamDoc::setParam(doc, Materiel::Colour, QStringLiteral("白"));
        ParamDoc::setParam(doc, Materiel::Price, 1);
        ParamDoc::setParam(doc, Materiel::LeastStock, 0);
        QString reply;
        QVERIFY2(materials.add(doc, reply), qPrintable(reply));
    }
    // Has to be set before the screen is made, as its first date is today less this number of
    // days.
    clientState().queryDay = 2;
    UserLogScreen screen;
    QVERIFY(shown(&screen));
    // Tab goes along the top row: the key, 查询 beside it, then the two dates.
    QStringList tabs;
    for (QWidget *w = screen.keyEdit(); tabs.size() < 3; w = w->nextInFocusChain()) {
        // Walks the focus chain from the key box and keeps the named, visible Tab stops. A date
        // box contains an inner line edit of Qt's own, which is skipped so that the box is counted
        // once, under its own name.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && !w->objectName().isEmpty()
            && w->objectName() != QLatin1String("qt_spinbox_lineedit"))
            tabs.append(w->objectName());
    }
    QCOMPARE(tabs, (QStringList{"edKey", "BtnQuery", "frmDatePickerFirst"}));
    QCOMPARE(screen.firstDate()->date(), QDate::currentDate().addDays(-2));
    QCOMPARE(screen.secondDate()->date(), QDate::currentDate());
    screen.keyEdit()->setText(QStringLiteral("添加货号:L"));
    screen.queryLog();
    // The key matches the three articles added above because their codes all start with L.
    QCOMPARE(screen.dataset()->recordCount(), 3);
    QCOMPARE(screen.statusText(), QStringLiteral("记录总数：3"));

    // Before today: nothing.
    screen.secondDate()->setDate(QDate::currentDate().addDays(-1));
    // The entries were made today, so an end date of yesterday leaves the list empty, which the
    // next two commands need.
    screen.queryLog();
    QCOMPARE(screen.dataset()->recordCount(), 0);
    // With no row selected, deleting says what is missing, while clearing an empty list stays
    // silent and asks nothing.
    screen.deleteLogs();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("未选定要删除的记录！")});
    messages.clear();
    screen.clearLogs(); // nothing listed: nothing happens
    QVERIFY(messages.texts().isEmpty());
    screen.secondDate()->setDate(QDate::currentDate());

    // Two selected rows deleted after the question.
    screen.queryLog();
    // In this mode selecting a second row adds to the selection; otherwise it would replace the
    // first and just one row would be deleted.
    screen.grid()->setSelectionMode(QAbstractItemView::MultiSelection);
    screen.grid()->selectRow(0);
    screen.grid()->selectRow(1);
    messages.queueAnswer(QMessageBox::Ok);
    screen.deleteLogs();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("确定要删除这些选定的记录吗？")});
    // Three entries less the two deleted: the list shows the remaining one without another call to
    // queryLog().
    QCOMPARE(screen.dataset()->recordCount(), 1);

    // Clearing removes every entry, not only the listed ones.
    screen.keyEdit()->clear();
    // The key is emptied but no new query is made, so one entry is still listed. Clearing needs
    // that, since it does nothing with an empty list.
    messages.queueAnswer(QMessageBox::Ok);
    screen.clearLogs();
    QCOMPARE(screen.dataset()->recordCount(), 0);
    // A closed screen lets its rows go: its next showing asks for them anew.
    QVERIFY(screen.dataset()->isActive());
    // An empty answer still counts as an active dataset; closing the screen is what makes it
    // inactive.
    screen.close();
    QVERIFY(!screen.dataset()->isActive());
}

void AdminScreensTest::reportHeaders()
{
    QVERIFY(use());
    MessageRecorder messages;
    ReportSetScreen screen;
    QVERIFY(shown(&screen));
    // A database may already hold headers, so later counts are compared with this number and not
    // with fixed ones.
    const int before = screen.dataset()->recordCount();

    // Closing an unchanged editor asks nothing and adds nothing.
    {
        DialogScript script;
        script.add([](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新建报表头"));
            QCOMPARE(child<QLineEdit>(dialog, "frmEdit")->text(), QStringLiteral("默认表头"));
            // Every tool and the title box stand in the window; none hides in an overflow.
            QStringList hidden;
            for (QToolBar *bar : dialog->findChildren<QToolBar *>()) {
                for (QAction *action : bar->actions()) {
                    // A tool that does not fit its bar has no visible widget. Such tools are
                    // gathered by name, so a failure tells which ones are missing.
                    QWidget *w = bar->widgetForAction(action);
                    if (!action->isSeparator() && (!w || !w->isVisible()))
                        hidden.append(action->objectName() + action->text());
                }
            }
            QCOMPARE(hidden, QStringList());
            QLineEdit *title = child<QLineEdit>(dialog, "frmEdit");
            QVERIFY(title->isVisible());
            // The title box is moved into the dialog's coordinates first, since its own position
            // is relative to its parent.
            QVERIFY(
                dialog->rect().contains(QRect(title->mapTo(dialog, QPoint(0, 0)), title->size())));
            QCOMPARE(Fixture::cutTexts(dialog), QStringList());
        });
        screen.addRecord();
    }
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(screen.dataset()->recordCount(), before);

    // A typed header, saved on close. The font tools show the font it is typed and saved in.
    QString typedFont;
    {
        DialogScript script;
        // The font text is captured by reference because the second dialog compares its own font
        // with it, after this one is gone.
        script.add([&typedFont](QDialog *dialog) {
            auto *editor = static_cast<ReportHeadEditor *>(dialog);
            // Bold is switched on before typing, so it applies to the characters that follow.
            dialog->findChild<QAction *>(QStringLiteral("BoldButton"))->trigger();
            QTest::keyClicks(editor->editor(), QStringLiteral("AB"));
            QTest::keyClick(editor->editor(), Qt::Key_Return);
            QTest::keyClicks(editor->editor(), QStringLiteral("CD"));
            dialog->findChild<QAction *>(QStringLiteral("CenterAlign"))->trigger();
            typedFont = comboText(dialog, "FontName") + QLatin1Char(' ')
                        + child<QSpinBox>(dialog, "FontSize")->text();
            // Rows and columns count from 1: after "CD" on the second line the caret stands before
            // column 3.
            QCOMPARE(editor->caretText(), QStringLiteral("第:   2 行   第:   3 列"));
            editor->titleEdit()->setText(QStringLiteral("公司表头"));
            dialog->close();
        });
        screen.addRecord();
    }
    // No answer was queued for this question, yet the row count below grows by one, so the
    // question was answered in favour of saving.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("是否保存修改")});
    QCOMPARE(screen.dataset()->recordCount(), before + 1);
    // The column with the header's RTF is hidden in the grid but stays readable by name, which the
    // check of the default header uses.
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("内容")));
    // The row is found by its title, so the test does not depend on where the list puts a new
    // entry.
    const int row = findRow(screen.dataset(), QStringLiteral("标题"), QStringLiteral("公司表头"));
    QVERIFY(row >= 0);

    // Changing only the title asks; the header's text comes back from its RTF.
    messages.clear();
    selectRow(screen.grid(), row);
    {
        DialogScript script;
        script.add([&typedFont](QDialog *dialog) {
            auto *editor = static_cast<ReportHeadEditor *>(dialog);
            QCOMPARE(editor->editor()->toPlainText(), QStringLiteral("AB\nCD"));
            // Loading the text into the editor must not count as a change, or closing it untouched
            // would ask to save.
            QVERIFY(!editor->isModified());
            QCOMPARE(comboText(dialog, "FontName") + QLatin1Char(' ')
                         + child<QSpinBox>(dialog, "FontSize")->text(),
                     typedFont);
            // The tools show the format of the text where the caret stands.
            QStringList pressed;
            // The names are collected in this order, which the expected list has to follow.
            // LeftAlign and RightAlign are included to show that they are not pressed as well.
            for (const char *name : {"LeftAlign", "CenterAlign", "RightAlign", "BoldButton"}) {
                if (dialog->findChild<QAction *>(QLatin1String(name))->isChecked())
                    pressed.append(QLatin1String(name));
            }
            QCOMPARE(pressed, (QStringList{"CenterAlign", "BoldButton"}));
            // Typed at the end of the title, so the record is called 公司表头2 from here on.
            QTest::keyClicks(editor->titleEdit(), QStringLiteral("2"));
            QVERIFY(editor->isModified());
            dialog->close();
        });
        screen.editRecord();
    }
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("是否保存修改")});
    // Row numbers are looked up again after each command that may reload the list, since an
    // earlier one could point to another record.
    const int edited
        = findRow(screen.dataset(), QStringLiteral("标题"), QStringLiteral("公司表头2"));
    QVERIFY(edited >= 0);

    // The default print header.
    messages.clear();
    selectRow(screen.grid(), edited);
    // Works on the grid's current row, so the row has to be selected first.
    screen.setDefault();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("默认打印表头设置成功！")});
    const int shown
        = findRow(screen.dataset(), QStringLiteral("标题"), QStringLiteral("公司表头2"));
    QVERIFY(screen.isDefaultRow(shown));
    // The system information receives the header's content itself, not its title, and the client's
    // copy is up to date at once.
    QCOMPARE(ParamDoc::getParam(clientState().sysInfo, QStringLiteral("ReportHead")),
             screen.dataset()->text(shown, QStringLiteral("内容")));

    messages.clear();
    selectRow(screen.grid(), shown);
    // Queued before the call because the question names the record and waits for an answer inside
    // deleteRecord().
    messages.queueAnswer(QMessageBox::Ok);
    screen.deleteRecord();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("确定要删除[ 公司表头2 ]这条记录吗？")});
    // Back at the count taken at the start: the one header added, renamed and made the default is
    // gone, and the rest were left alone.
    QCOMPARE(screen.dataset()->recordCount(), before);
}

QTEST_MAIN(AdminScreensTest)
#include "tst_adminscreens.moc"
