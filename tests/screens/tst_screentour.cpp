// A tour of the client against a real server with some data: the login dialog, the main window,
// every screen of the menus and the dialog that each screen's 新增 opens. Each window is checked
// at its size for texts it cuts; with TINTORA_SCREENSHOTS naming a folder, each is pictured
// there (scripts/screenshots.sh).
#include "clientapplication.h"
#include "clientsession.h"
#include "clientstate.h"
#include "dialogrunner.h"
#include "everyscreen.h"
#include "messages.h"
#include "screens/logindialog.h"
#include "screens/mainwindow.h"
#include "screens/screenregistry.h"

#include <QComboBox>
#include <QDialog>
#include <QTableView>
#include <QTest>

using namespace Client;

namespace {

// Indexed by the numeric value of ScreenRegistry::Group, in screens_data() for row names and in
// screens() for picture names. The entries must therefore stand in the order of the enum's values,
// and a group beyond the last entry would read past the array: value 1 gives "basic", value 7
// gives "header".
const char *const GroupNames[]
    = {"system", "basic", "storage", "formula", "production", "delivery", "finance", "header"};

// The longest values the columns hold, so that a box too narrow for what it may show is found:
// names at the 64 characters of their columns, a warehouse at its 16, an article number at its
// 24, a formula's earlier version at the longest number the numbering makes (18 characters),
// and an amount of fifteen digits.
const QString Customer
    = QStringLiteral("深圳市宝安区西乡街道固戍社区恒彩塑胶颜料制品有限公司（原深圳市"
                     "恒彩塑料色母粒厂）东莞长安分公司驻宝安区西乡街道固戍社区办事处二部");
const QString Supplier
    = QStringLiteral("东莞华彩颜料化工有限公司（原东莞市长安镇华彩有机颜料化工厂）广东"
                     "省东莞市长安镇乌沙社区第二工业区江贝村分厂营业部门市市场营销中心");
const QString Warehouse = QStringLiteral("成品二号仓库（东区三楼北侧货架）");
// Stored as the 货号 of material 3, the one on delivery SH20261201001 and in the stocktake, so those
// rows carry an article number of full width.
const QString Article = QStringLiteral("RD-HP-2026121400018-XL01");
// This is the number of the current formula in seedDocuments, PF20261214001, with a version
// suffix: 13 characters plus the 5 of "@V999" make the 18. Change the two together, or the seeded
// version no longer belongs to the seeded formula.
const QString FormulaVersion = QStringLiteral("PF20261214001@V999");
// Twelve digits before the point and three after it: a double keeps fifteen significant decimal
// digits, so the value can be written and read back without a changed digit. One more digit would
// not be certain to survive.
constexpr double Amount = 123456789012.345;

// The company and the documents of a first week beyond receipts and deliveries: a premix and its
// making, a formula and its earlier version (each with its lines) with a production order made on
// that version, a transfer, a write-off, a stocktake, quotes, invoice data and a receipt of money,
// so that every list shows rows; the weighing board shows the order's lines.
bool seedDocuments(const QString &connection)
{
    using Fixture::exec;
    // Rows are dated on the day the test runs, while the document numbers are fixed text such as
    // SC20261214001. The date within a number therefore says nothing about the date stored beside
    // it.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Material 5 carries this number and its formula has 历史 否; material 6 carries FormulaVersion
    // and has 历史 是. Production order SC20261214001 points at material 6, so it is the earlier
    // version that has been produced.
    const QString formula = QStringLiteral("PF20261214001");
    return exec(connection,
                QStringLiteral("INSERT INTO Company (ValName, ValText) VALUES ('Name', ?), "
                               "('Tel', '0755-27654321')"),
                {QStringLiteral("深圳岚泽色粉科技有限公司")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库主表 (物料编号, 货号, 颜色, 类型, 适用范围, "
                                  "分类, 环保, 原货号, 最小库存, 货价, 备注) VALUES "
                                  "(4, 'TB-R706-FH10', ?, ?, ?, ?, 'ROHS', '', 0, 0.04, ''), "
                                  "(5, ?, ?, ?, ?, ?, 'ROHS', '', 0, 0.12, ''), "
                                  "(6, ?, ?, ?, ?, ?, 'ROHS', '', 0, 0.11, '')"),
                   {QStringLiteral("浅蓝"),
                    QStringLiteral("配粉"),
                    QStringLiteral("通用"),
                    QStringLiteral("颜料"),
                    formula,
                    QStringLiteral("湖蓝"),
                    QStringLiteral("配方"),
                    QStringLiteral("通用"),
                    QStringLiteral("色粉"),
                    FormulaVersion,
                    QStringLiteral("湖蓝"),
                    QStringLiteral("配方"),
                    QStringLiteral("通用"),
                    QStringLiteral("色粉")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库明细 (仓库, 物料编号, 仓存量, 单价) VALUES "
                                  "('主仓库', 4, 5000, 0.037), ('主仓库', 5, 0, 0.12), "
                                  "(?, 1, 20000, 0.032)"),
                   {Warehouse})
           && exec(connection,
                   QStringLiteral("INSERT INTO 配粉主表 (物料编号, 原粉编号, 附粉编号, 比例, 比值) "
                                  "VALUES (4, 1, 2, ?, 0.1)"),
                   {QStringLiteral("十分之一")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 配粉明细 (物料编号, 原粉单价, 附粉单价, 净重, 单价, "
                                  "仓库, 备注, 配粉日期) VALUES (4, 0.032, 0.085, 5000, 0.037, "
                                  "'主仓库', '', ?)"),
                   {day})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 配方主表 (物料编号, 色粉编号, 颜色, 用料, 客户, 份重, "
                              "实际称重, 配方日期, 类别, 分类, 环保, 配料比例, 配色师傅, "
                              "配色场地, 备注, 历史) VALUES (5, ?, ?, 'PP', 1, 1000, 1000, ?, ?, "
                              "?, 'ROHS', '1:50', ?, ?, '', ?), (6, ?, ?, 'PP', 1, 1000, 1000, ?, "
                              "?, ?, 'ROHS', '1:50', ?, ?, '', ?)"),
               {formula,
                QStringLiteral("湖蓝"),
                day,
                QStringLiteral("通用"),
                QStringLiteral("色粉"),
                QStringLiteral("王师傅"),
                QStringLiteral("在厂打样"),
                QStringLiteral("否"),
                FormulaVersion,
                QStringLiteral("湖蓝"),
                day,
                QStringLiteral("通用"),
                QStringLiteral("色粉"),
                QStringLiteral("王师傅"),
                QStringLiteral("在厂打样"),
                QStringLiteral("是")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 配方明细 (序号, 物料编号, 重量, 方式, 说明, 行号) "
                                  "VALUES (5, 2, 12.5, ?, '', 1), (5, 1, 987.5, ?, '', 2), "
                                  "(6, 2, 12.5, ?, '', 1), (6, 1, 987.5, ?, '', 2)"),
                   {QStringLiteral("代料"),
                    QStringLiteral("代料"),
                    QStringLiteral("代料"),
                    QStringLiteral("代料")})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 生产主表 (生产单号, 物料编号, 数量, 单位, 净重, 单价, "
                              "打粉次数, 仓库, 客户, 生产日期, 包装规格, 备注) VALUES "
                              "('SC20261214001', 6, 20, ?, 20000, 0.11, 2, '主仓库', 1, ?, "
                              "25, '')"),
               {QStringLiteral("公斤"), day})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 生产明细 (生产单号, 物料编号, 重量, 单价, 净重, 方式) "
                              "VALUES ('SC20261214001', 2, 12.5, 0.085, 250, ?), "
                              "('SC20261214001', 1, 987.5, 0.032, 19750, ?)"),
               {QStringLiteral("代料"), QStringLiteral("代料")})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 物料转移主表 (转移单号, 原仓库, 目标仓库, 转移日期, "
                              "备注) VALUES ('ZY20261214001', '主仓库', '成品二号仓库', ?, '')"),
               {day})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料转移明细 (转移单号, 物料编号, 单价, 数量, 单位, "
                                  "净重) VALUES ('ZY20261214001', 1, 0.032, 20, ?, 20000)"),
                   {QStringLiteral("公斤")})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 物料报损主表 (报损单号, 仓库, 报损日期, 备注) VALUES "
                              "('BS20261214001', '主仓库', ?, ?)"),
               {day, QStringLiteral("受潮结块")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料报损明细 (报损单号, 物料编号, 单价, 数量, 单位, "
                                  "净重) VALUES ('BS20261214001', 2, 0.085, 0.5, ?, 500)"),
                   {QStringLiteral("公斤")})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 库存盘点 (物料编号, 盘点数量, 盘点日期, 盘点仓库, 备注) "
                              "VALUES (3, -200, ?, '主仓库', ?)"),
               {day, QStringLiteral("月底盘点")})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 供应商报价主表 (报价单号, 供应商, fm, attn, 报价日期, "
                              "备注) VALUES ('GB20261214001', 1, ?, 'system', ?, '')"),
               {QStringLiteral("司马晓东"), day})
           && exec(connection,
                   QStringLiteral("INSERT INTO 供应商报价明细 (报价单号, 物料编号, 单价, 单位) "
                                  "VALUES ('GB20261214001', 1, 31, ?)"),
                   {QStringLiteral("公斤")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 报价主表 (报价单号, 客户, attn, fm, 报价日期, 备注) "
                                  "VALUES ('BJ20261214001', 1, ?, 'system', ?, '')"),
                   {QStringLiteral("欧阳建华"), day})
           && exec(connection,
                   QStringLiteral("INSERT INTO 报价明细 (报价单号, 物料编号, 单价, 单位, 备注) "
                                  "VALUES ('BJ20261214001', 5, 180, ?, '')"),
                   {QStringLiteral("公斤")})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 开票资料 (编号, 名称, 联系人, 税号, 帐号, 开户行, 地址, "
                              "电话) VALUES (1, ?, ?, '91440300MA5DXXXX1K', "
                              "'4000020209200123456', ?, ?, '0755-29876543')"),
               {QStringLiteral("深圳市宝安区恒彩塑胶制品有限公司"),
                QStringLiteral("欧阳建华"),
                QStringLiteral("工行宝安支行"),
                QStringLiteral("深圳市宝安区西乡街道")})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 收款主表 (收款编号, 客户, 收款金额, 收款人, 收款日期, "
                              "备注) VALUES ('SK20261214001', 2, ?, 'system', ?, '')"),
               {Amount, day})
           && exec(connection,
                   QStringLiteral("INSERT INTO 收款明细 (收款编号, 送货单号, 物料编号, 金额, 备注) "
                                  "VALUES ('SK20261214001', 'SH20261202001', 1, ?, '')"),
                   {Amount});
}

// A warehouse business in its first weeks: materials, customers, suppliers, a receipt, two
// delivery notes and the documents of seedDocuments.
bool seed(const QString &connection)
{
    using Fixture::exec;
    // Bound once for the goods receipt and once for each of the two delivery notes, so all three
    // fall on the day of the run.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // The shared warehouse and units go in first, because the rows below name 主仓库 without
    // inserting it. seedDocuments goes last: it refers to materials 1 to 3, both customers,
    // supplier 1 and delivery SH20261202001. Net weights are in grams and 单价 is per gram, so 250
    // 公斤 is 250000 and at 0.032 costs 8000. Quotes are per 公斤: 25 at 280 make 7000, still open,
    // and 100 at 45 make 4500, received in full to match 已收款.
    return Fixture::seedWarehouseAndUnits(connection)
           && exec(
               connection,
               QStringLiteral("INSERT INTO 仓库资料 (仓库名, 备注, isDefault) VALUES (?, ?, 0)"),
               {Warehouse, QStringLiteral("二楼东侧")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 客户资料 (编号, 名称, 联系人, 电话, 币别) VALUES "
                                  "(1, ?, ?, '0755-29876543', 'RMB'), (2, ?, ?, '020-81234567', "
                                  "'RMB')"),
                   {Customer,
                    QStringLiteral("欧阳建华"),
                    QStringLiteral("星河塑料"),
                    QStringLiteral("李工")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 供应商 (编号, 名称, 联系人, 电话, 币别) VALUES "
                                  "(1, ?, ?, '0769-22345678', 'RMB'), (2, ?, ?, '', 'USD')"),
                   {Supplier,
                    QStringLiteral("司马晓东"),
                    QStringLiteral("Pigment Trading Ltd"),
                    QStringLiteral("Tom")})
           && exec(connection,
                   QStringLiteral(
                       "INSERT INTO 物料仓库主表 (物料编号, 货号, 颜色, 类型, 适用范围, 分类, "
                       "环保, 原货号, 最小库存, 货价, 备注) VALUES "
                       "(1, 'TB-R706', ?, ?, ?, ?, 'ROHS', 'R-706', 5000, 0.032, ''), "
                       "(2, 'FH-PB15:3', ?, ?, ?, ?, 'ROHS,REACH', 'PB15:3', 2000, 0.085, ''), "
                       "(3, ?, ?, ?, ?, ?, 'REACH', 'HP-254', 1000, 0.21, ?)"),
                   {QStringLiteral("钛白"),
                    QStringLiteral("原材料"),
                    QStringLiteral("通用"),
                    QStringLiteral("颜料"),
                    QStringLiteral("酞菁蓝"),
                    QStringLiteral("原材料"),
                    QStringLiteral("通用"),
                    QStringLiteral("颜料"),
                    Article,
                    QStringLiteral("荧光桃红"),
                    QStringLiteral("原材料"),
                    QStringLiteral("软胶"),
                    QStringLiteral("颜料"),
                    QStringLiteral("进口")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料仓库明细 (仓库, 物料编号, 仓存量, 单价) VALUES "
                                  "('主仓库', 1, 250000, 0.032), ('主仓库', 2, 1500, 0.085), "
                                  "('主仓库', 3, 12000, 0.21)"))
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料进仓主表 (进仓单号, 仓库, 供应商, 进仓日期, "
                                  "备注, 收款) VALUES ('JC20261201001', '主仓库', 1, ?, ?, ?)"),
                   {day, QStringLiteral("月初补货"), QStringLiteral("未付款")})
           && exec(connection,
                   QStringLiteral("INSERT INTO 物料进仓明细 (进仓单号, 物料编号, 单价, 数量, 单位, "
                                  "净重, 金额, 已付金额) VALUES "
                                  "('JC20261201001', 1, 0.032, 250, '公斤', 250000, 8000, 0), "
                                  "('JC20261201001', 2, 0.085, 1.5, '公斤', 1500, 127.5, 0)"))
           && exec(
               connection,
               QStringLiteral("INSERT INTO 送货主表 (送货单号, 仓库, 客户, PoNo, 送货日期, 备注, "
                              "收款, 运输费, 包装费) VALUES "
                              "('SH20261201001', '主仓库', 1, 'PO-20261201-0018', ?, ?, ?, 120, "
                              "35), ('SH20261202001', '主仓库', 2, '', ?, '', ?, 0, 0)"),
               {day,
                QStringLiteral("客户自提"),
                QStringLiteral("未收款"),
                day,
                QStringLiteral("已收款")})
           && exec(
               connection,
               QStringLiteral("INSERT INTO 送货明细 (送货单号, 物料编号, 报价单位, 报价, Price, "
                              "单价, 数量, 单位, 净重, 备注, 返利价, 金额, 已收金额) VALUES "
                              "('SH20261201001', 3, '公斤', 280, 1000, 0.21, 25, '公斤', "
                              "25000, '', 0, 7000, 0), ('SH20261202001', 1, '公斤', 45, "
                              "1000, 0.032, 100, '公斤', 100000, '', 0, 4500, 4500)"))
           && seedDocuments(connection);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and that order matters:
// initTestCase() registers the screens, loginAndMainWindow() builds the main window, and screens()
// then runs once for each row of screens_data(). Running screens() alone from the command line
// stops at its check of m_main. Findings pass through m_faults, which look() fills and the tests
// clear and compare.
class ScreenTourTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loginAndMainWindow();
    void screens_data();
    void screens();

private:
    // Each caller wraps this in QVERIFY, so a null session ends that test function at once instead
    // of letting windows open without one.
    Session *use() { return Fixture::use(QStringLiteral("sqlite"), seed); }
    // Adds what a window cuts to the faults and pictures it, unless told not to.
    void look(QWidget *window, const QString &name, bool picture = true);

    // Outlives the function that creates it, so that all rows of screens() open their screens in
    // one window. It is destroyed with the test object, which main() declares after the
    // application; widgets have to be gone before the application is.
    std::unique_ptr<MainWindow> m_main;
    // Faults are gathered instead of asserted on the spot, so one run of a screen reports
    // everything it cuts and not just the first text. A test has to clear the list before its own
    // looks, or it answers for the faults of an earlier one.
    QStringList m_faults;
};

void ScreenTourTest::initTestCase()
{
    // QSKIP inside initTestCase() skips every test function of the class, so without the server
    // the tour counts as skipped and not as failed.
    if (!Fixture::serverBuilt())
        QSKIP("corvesta has not been built");
    // Has to happen before screens_data() reads the registry, since screens registered later would
    // get no row. Qt Test asks for the rows only when screens() comes up, which is after this
    // function.
    startClientWithEveryScreen();
}

// The name prefixes each fault, as in "storage-3: ...", and also names the picture, so a fault can
// be matched to its image. This function asserts nothing itself; the caller decides when m_faults
// must be empty.
void ScreenTourTest::look(QWidget *window, const QString &name, bool picture)
{
    // Lets the event loop run, so that pending layout and paint events are handled before texts
    // are measured. Measuring at once could judge sizes that are not final.
    QTest::qWait(100);
    const QStringList cut = Fixture::cutTexts(window);
    for (const QString &fault : cut)
        m_faults.append(name + QStringLiteral(": ") + fault);
    // The check for cut texts above has already run whatever the value of picture. Passing false
    // leaves out only the image, and setting TINTORA_EDIT_SCREENSHOTS, even to an empty value,
    // brings it back.
    if (picture || qEnvironmentVariableIsSet("TINTORA_EDIT_SCREENSHOTS"))
        Fixture::screenshot(window, qPrintable(name));
}

void ScreenTourTest::loginAndMainWindow()
{
    QVERIFY(use());
    MessageRecorder messages;
    {
        // The braces end the dialog's life before the second use() below, so the main window is
        // built with no login dialog left over.
        LoginDialog login;
        QVERIFY(Fixture::shown(&login));
        m_faults.clear();
        look(&login, QStringLiteral("login"));
        // Comparing with an empty list, rather than testing isEmpty(), makes a failure print the
        // differing entry.
        QCOMPARE(m_faults, QStringList());
    }
    // The login dialog starts a session of its own: log in again for the main window.
    QVERIFY(use());
    m_main = std::make_unique<MainWindow>();
    // Sized before it is shown, so the first layout already has these dimensions and the texts are
    // judged at them.
    m_main->resize(1024, 700);
    m_main->show();
    // A window that is not exposed in time ends this function here, but m_main stays set, so the
    // rows of screens() still run.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    look(m_main.get(), QStringLiteral("main-window"));
}

void ScreenTourTest::screens_data()
{
    // QFETCH in screens() looks the columns up by name and type, so both have to stay int there
    // and here. The group is therefore stored as a number and cast back to ScreenRegistry::Group
    // when the screen is opened.
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("tag");
    for (const ScreenRegistry::Entry &entry : ScreenRegistry::entries()) {
        // With group 1 and tag 4 the row is called "basic-4" followed by the caption. newRow()
        // copies the text, so the temporary behind qPrintable may go away at the end of the
        // statement.
        QTest::newRow(qPrintable(QStringLiteral("%1-%2 %3")
                                     .arg(QLatin1String(GroupNames[entry.group]))
                                     .arg(entry.tag)
                                     .arg(entry.caption)))
            << int(entry.group) << entry.tag;
    }
}

// Each screen as the menu opens it, then the dialog of its 新增, cancelled.
void ScreenTourTest::screens()
{
    QFETCH(int, group);
    QFETCH(int, tag);
    QVERIFY(use());
    // Fails the row cleanly when loginAndMainWindow() has not run or stopped before creating the
    // window; openScreen() below would otherwise be called through a null pointer.
    QVERIFY(m_main);
    MessageRecorder messages;
    m_faults.clear();
    // Same start as the row name but without the caption, which keeps the picture names to plain
    // ASCII.
    const QString name = QStringLiteral("%1-%2").arg(QLatin1String(GroupNames[group])).arg(tag);
    DialogScript script;
    // A screen that is a dialog of its own runs through the script.
    for (int step = 0; step < 3; ++step) {
        // The steps serve dialogs in the order they appear: the first takes the plain name, the
        // next two "-dialog1" and "-dialog2". The lambda copies name and step because it runs
        // after its turn of the loop is over. The script has to be filled before openScreen(),
        // which may not return until such a dialog closes.
        script.add([this, name, step](QDialog *dialog) {
            look(dialog, step == 0 ? name : name + QStringLiteral("-dialog%1").arg(step));
        });
    }
    QWidget *screen = m_main->openScreen({ScreenRegistry::Group(group), tag});
    // A null or hidden result skips the whole block, and the row is then judged only by what the
    // script's steps put into m_faults.
    if (screen && screen->isVisible()) {
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        look(screen, name);
        // A screen of documents shows the lines of the document it stands on.
        auto *list = screen->findChild<QTableView *>(QStringLiteral("frmDBGrid"));
        // The table of lines goes by either object name, and findChild() returns null for the one
        // a screen lacks, which the condition passes over. A fault needs a list with rows beside a
        // visible but empty lines table, so an empty list raises none.
        for (const char *linesName : {"frmDBGridDetia", "DBGrid_Detail"}) {
            auto *lines = screen->findChild<QTableView *>(QString::fromLatin1(linesName));
            if (list && list->model() && list->model()->rowCount() > 0 && lines
                && lines->isVisible() && lines->model()->rowCount() == 0) {
                m_faults.append(name + QStringLiteral(": no lines in ") + lines->objectName());
            }
        }
        if (auto *add = screen->findChild<QPushButton *>(QStringLiteral("BtnAdd"))) {
            DialogScript dialogs;
            // The step is in place before the click because click() runs the connected slots
            // before it returns, and a modal dialog would hold it there. On a disabled button
            // click() does nothing, so no dialog is looked at.
            dialogs.add(
                [this, name](QDialog *dialog) { look(dialog, name + QStringLiteral("-dialog")); });
            add->click();
            // Events left over from the closed dialog are handled here, while the script of this
            // block still exists.
            QTest::qWait(50);
        }
        // The dialog of 修改 holds the selected row's values, the longest the columns hold.
        auto *edit = screen->findChild<QPushButton *>(QStringLiteral("BtnEdit"));
        auto *grid = screen->findChild<QTableView *>(QStringLiteral("frmDBGrid"));
        // Done before the edit button's state is read, so a button that depends on a selected row
        // is seen as it stands with one. Row 0 is whichever the grid shows first; an empty grid is
        // left without a selection.
        if (grid && grid->model() && grid->model()->rowCount() > 0)
            grid->selectRow(0);
        if (edit && edit->isVisible() && edit->isEnabled()) {
            DialogScript dialogs;
            // Passes false for the picture: the edit dialog is always checked for cut texts but is
            // pictured only on request.
            dialogs.add([this, name](QDialog *dialog) {
                look(dialog, name + QStringLiteral("-edit"), false);
            });
            edit->click();
            QTest::qWait(50);
        }
        // The main window lives on into the next row, so the screen is put away here and does not
        // stay on show beside the next one.
        screen->hide();
    }
    // The only verdict on the looks of this row, left to the end so that the screen, its add
    // dialog and its edit dialog have all been through; the message lists one fault per line.
    QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QLatin1Char('\n'))));
}

// The program's own application: its style (date pickers) and Qt's texts in Chinese.
int main(int argc, char **argv)
{
    // Created before the test object, since widgets need an application, and so destroyed after
    // it.
    ClientApplication app(argc, argv);
    ScreenTourTest test;
    // The result is zero only when nothing failed, and as the exit code it tells the calling test
    // runner so. The arguments go through to Qt Test, which can select single functions or rows by
    // them.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screentour.moc"
