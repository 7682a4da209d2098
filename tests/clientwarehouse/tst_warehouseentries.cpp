// The stocktake and premix-making screens against a real server on a fresh database of each
// kind: counts, initial stock values and makings from their dialogs' checks through the list,
// editing, deletion and the printed lists. Skipped when the server program has not been built.
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "inventoryscreen.h"
#include "messages.h"
#include "requirement.h"
#include "semifinishedmakescreen.h"
#include "stockentrydialog.h"
#include "testdatabase.h"
#include "warehousefixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

using namespace Client;

using namespace Fixture;

// Drives the stock entry dialogs through the inventory and premix-making screens and checks each
// result twice, in the screen's list and in the database behind the server. A test with data rows
// first takes the session of its database kind from use(), then usually reads the stock it is
// about to change, so that later checks are relative to it. Dialog steps are queued in a
// DialogScript before the screen call that opens the dialogs, and waitForSteps() confirms that
// they ran. The default warehouse in clientState() is shared by the tests, so those that depend on
// it set it themselves.
class WarehouseEntriesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void countRefusals_data();
    void countRefusals();
    void stockCounts_data() { kinds(); }
    void stockCounts();
    void initialStock_data() { kinds(); }
    void initialStock();
    void refusedSaveKeepsDialog_data();
    void refusedSaveKeepsDialog();
    void premixRefusals_data();
    void premixRefusals();
    void premixMaking_data() { kinds(); }
    void premixMaking();

private:
    // Reads the "kind" column of the current data row, so it works only inside a test whose data
    // function supplies that column. The call must stay qualified, because this member hides the
    // fixture's function of the same name.
    static Session *use()
    {
        QFETCH(QString, kind);
        return Fixture::use(kind);
    }
};

void WarehouseEntriesTest::initTestCase()
{
    // Tested before the client is started. A skip raised in initTestCase() covers the whole class,
    // so the tests need no check of their own.
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    startClient();
}

// The count dialog's checks in their order; the current stock comes from the chosen warehouse.
void WarehouseEntriesTest::countRefusals_data()
{
    // Column names and types must match the QFETCH lines in countRefusals() and use(), and each
    // row must stream its values in this order.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("warehouse");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("counted"); // "=" types the current stock as shown
    QTest::addColumn<QString>("message");
    for (const QString &kind : TestDatabases::kinds()) {
        const QString main = QStringLiteral("主仓库");
        // A single blank as article expects the message for an empty one, so blanks alone do not
        // count as input.
        kindRow(kind, "no article") << main << QStringLiteral(" ") << QStringLiteral("5")
                                    << QStringLiteral("货号不能为空！");
        // Y404 passes the article check because it is not blank. No stock can be shown for it, so
        // the refusal is about the empty current stock and not about the article.
        kindRow(kind, "unknown article") << main << QStringLiteral("Y404") << QStringLiteral("5")
                                         << QStringLiteral("现有库存不能为空！");
        // Y002 has stock in 主仓库 but none in 副仓库, which shows that the lookup goes by article and
        // warehouse together.
        kindRow(kind, "no stock row")
            << QStringLiteral("副仓库") << QStringLiteral("Y002") << QStringLiteral("5")
            << QStringLiteral("现有库存不能为空！");
        kindRow(kind, "no count") << main << QStringLiteral("Y001") << QString()
                                  << QStringLiteral("实际库存不能为空！");
        // The marker keeps the row independent of the stock's actual number and of how the dialog
        // formats it.
        kindRow(kind, "unchanged") << main << QStringLiteral("Y001") << QStringLiteral("=")
                                   << QStringLiteral("实际库存不能与现有库存相等！");
    }
}

// Calls checkInput() on a dialog that is never opened, so only the dialog's own checks are tested
// and nothing is saved.
void WarehouseEntriesTest::countRefusals()
{
    QVERIFY(use());
    QFETCH(QString, warehouse);
    QFETCH(QString, article);
    QFETCH(QString, counted);
    QFETCH(QString, message);
    MessageRecorder messages;
    StockEntryDialog dialog(StockEntryDialog::Count, QStringLiteral("库存盘点"));
    dialog.articleEdit()->setText(article);
    dialog.warehouseCombo()->setCurrentText(warehouse);
    // Must follow both the article and the warehouse, since the stock belongs to the pair, and
    // must precede the count, since "=" copies what the stock box shows.
    dialog.showCurrentStock();
    dialog.quantityEdit()->setText(counted == QStringLiteral("=") ? dialog.stockEdit()->text()
                                                                  : counted);
    QVERIFY(!dialog.checkInput());
    // The whole list is compared, so a second message from a later check would fail the test too.
    QCOMPARE(messages.texts(), QStringList{message});
}

// A count stores the difference to the current stock and sets the stock; its delete takes the
// difference back. The list prints.
void WarehouseEntriesTest::stockCounts()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    InventoryScreen screen;
    QVERIFY(shown(&screen));
    QVERIFY(screen.dataset()->hasField(QStringLiteral("序号")));
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("物料编号")));
    // The list has to start empty: the checks below expect exactly one row after the count and
    // read it as row 0.
    QCOMPARE(screen.dataset()->recordCount(), 0);
    const double before
        = stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002"));

    // Each step handles one dialog, in the order they open. The steps cast the dialog without a
    // check, so their order must match what the screen really opens.
    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<StockEntryDialog *>(dialog);
        entry->warehouseCombo()->setCurrentText(QStringLiteral("副仓库"));
        entry->articleEdit()->setText(QStringLiteral("Y002"));
        entry->showCurrentStock();
        // Y002 has no stock in 副仓库, so the box stays empty. A failed check leaves only this
        // lambda, not the test, and the click on BtnOk is then not reached.
        QVERIFY(entry->stockEdit()->text().isEmpty());
        // Another warehouse shows its own stock.
        entry->warehouseCombo()->setCurrentText(QStringLiteral("主仓库"));
        // showCurrentStock() is not called again here: changing the warehouse alone has to refresh
        // the box.
        QCOMPARE(entry->stockEdit()->text().toDouble(), before);
        entry->quantityEdit()->setText(QStringLiteral("80"));
        // The line break is deliberate; the list must later return the remark with both lines
        // intact.
        entry->remarkEdit()->setPlainText(QStringLiteral("袋破\n盘亏"));
        click(dialog, "BtnOk");
    });
    // Saving opens the next count at once; cancelling it ends the run.
    script.add([](QDialog *dialog) { click(dialog, "BtnCancel"); });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002")), 80.0);
    QCOMPARE(screen.dataset()->recordCount(), 1);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("货号")), QStringLiteral("Y002"));
    // The row holds the signed difference and not the count: with 100 in stock before, counting 80
    // would give -20.
    QCOMPARE(screen.dataset()->value(0, QStringLiteral("盘点数量")).toDouble(), 80.0 - before);
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("备注")), QStringLiteral("袋破\n盘亏"));
    screen.grid()->setCurrentIndex(screen.grid()->model()->index(0, 0));
    QVERIFY(printsPdf([&] { screen.print(); },
                      session->server.folder() + QStringLiteral("/stocktake.pdf")));

    // Read before the deletion, because the expected question contains it and the row is gone
    // afterwards.
    const QString number = screen.dataset()->text(0, QStringLiteral("序号"));
    // The answer must be waiting before deleteRecords() runs, since the question is asked inside
    // that call.
    messages.queueAnswer(QMessageBox::Yes);
    screen.grid()->selectRow(0);
    screen.deleteRecords();
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("确定要删除[ ") + number
                         + QStringLiteral(" ]这条记录吗？或者取消删除过程？")});
    QCOMPARE(screen.dataset()->recordCount(), 0);
    // Taking the difference back restores the old stock: 80 - (80 - before) = before.
    QCOMPARE(stock(session->connection, QStringLiteral("主仓库"), QStringLiteral("Y002")), before);
}

// An initial stock value moves the stock by its change and leaves no row in the list; the next
// value's dialog opens at once. Cancelling still makes the chosen warehouse the default.
void WarehouseEntriesTest::initialStock()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    InventoryScreen screen;
    QVERIFY(shown(&screen));
    const int rows = screen.dataset()->recordCount();
    const double before
        = stock(session->connection, QStringLiteral("副仓库"), QStringLiteral("Y001"));

    // The dialog opens on this warehouse, so it is set here to make the first check in the step
    // independent of earlier tests.
    clientState().defaultStorge = QStringLiteral("主仓库");
    DialogScript script;
    script.add([](QDialog *dialog) {
        auto *entry = static_cast<StockEntryDialog *>(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("初始化库存"));
        QCOMPARE(entry->warehouseCombo()->currentText(), QStringLiteral("主仓库"));
        // An initial stock dialog has no remark box and returns null for it, so code that serves
        // both modes must test the pointer.
        QVERIFY(!entry->remarkEdit());
        entry->warehouseCombo()->setCurrentText(QStringLiteral("副仓库"));
        entry->articleEdit()->setText(QStringLiteral("Y001"));
        entry->showCurrentStock();
        // Pressed with the quantity still empty on purpose. The dialog refuses with a message and
        // stays open, so the same step can type 70 and press again.
        click(dialog, "BtnOk");
        entry->quantityEdit()->setText(QStringLiteral("70"));
        click(dialog, "BtnOk");
    });
    script.add([](QDialog *dialog) {
        auto *entry = static_cast<StockEntryDialog *>(dialog);
        // The second dialog already starts on the warehouse used in the first, before anything has
        // been chosen in it.
        QCOMPARE(entry->warehouseCombo()->currentText(), QStringLiteral("副仓库"));
        click(dialog, "BtnCancel");
    });
    screen.addInitialStock();
    QVERIFY(waitForSteps(script));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("初始库存不能为空！")});
    // The full 70 is added because no initial value stood before. By the same rule, raising 70 to
    // 90 later would add only 20.
    QCOMPARE(stock(session->connection, QStringLiteral("副仓库"), QStringLiteral("Y001")),
             before + 70);
    QCOMPARE(screen.dataset()->recordCount(), rows);
    QCOMPARE(clientState().defaultStorge, QStringLiteral("副仓库"));
    clientState().defaultStorge = QStringLiteral("主仓库");
}

void WarehouseEntriesTest::refusedSaveKeepsDialog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("initial"); // an initial stock value, or a count
    for (const QString &kind : TestDatabases::kinds()) {
        kindRow(kind, "count") << false;
        kindRow(kind, "initial stock") << true;
    }
}

// The article is renamed by another user while the dialog is open: the server's refusal is
// shown, and the dialog stays with what was typed; with the new code the same dialog saves.
void WarehouseEntriesTest::refusedSaveKeepsDialog()
{
    Session *session = use();
    QVERIFY(session);
    QFETCH(bool, initial);
    const QString &db = session->connection;
    // Returns the result of the statement so that a step can verify it. The rename goes straight
    // to the database, past the server and the open dialog.
    const auto rename = [&db](const char *from, const char *to) {
        return exec(db,
                    QStringLiteral("UPDATE 物料仓库主表 SET 货号 = ? WHERE 货号 = ?"),
                    {QString::fromLatin1(to), QString::fromLatin1(from)});
    };
    // Runs on every way out, including a failed check, because the next data row of the same kind
    // needs Y001 again. If the rename never happened, the update simply matches no row.
    const auto restore = qScopeGuard([&] { rename("Y001-B", "Y001"); });
    MessageRecorder messages;
    clientState().defaultStorge = QStringLiteral("主仓库");
    InventoryScreen screen;
    QVERIFY(shown(&screen));

    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<StockEntryDialog *>(dialog);
        entry->articleEdit()->setText(QStringLiteral("Y001"));
        entry->showCurrentStock();
        // A shown stock proves that the article was still found before the rename, so the refusal
        // below can only come from the change made meanwhile.
        QVERIFY(!entry->stockEdit()->text().isEmpty());
        entry->quantityEdit()->setText(QStringLiteral("77"));
        if (entry->remarkEdit())
            entry->remarkEdit()->setPlainText(QStringLiteral("复盘"));
        QVERIFY(rename("Y001", "Y001-B"));
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("货号不存在!")});
        QVERIFY(dialog->isVisible());
        QVERIFY(!entry->accepted());
        QCOMPARE(entry->quantityEdit()->text(), QStringLiteral("77"));
        if (entry->remarkEdit())
            QCOMPARE(entry->remarkEdit()->toPlainText(), QStringLiteral("复盘"));

        // Only the article is typed again. The quantity 77 is the one kept from the refused save,
        // and the final query looks for it.
        entry->articleEdit()->setText(QStringLiteral("Y001-B"));
        click(dialog, "BtnOk");
        QVERIFY(entry->accepted());
    });
    // Saving opens the next entry at once; cancelling it ends the run.
    script.add([](QDialog *dialog) { click(dialog, "BtnCancel"); });
    if (initial)
        screen.addInitialStock();
    else
        screen.addRecord();
    QVERIFY(waitForSteps(script));
    // Still the one refusal from the first attempt, so the second save brought up no message.
    QCOMPARE(messages.texts().size(), 1);
    // A count writes 仓存量 and an initial value writes 初始库存. A column name cannot be bound as a
    // parameter, so one of these two fixed names is put into the statement's text.
    const QString column = initial ? QStringLiteral("初始库存") : QStringLiteral("仓存量");
    QCOMPARE(scalar(db,
                    QStringLiteral("SELECT b.%1 FROM 物料仓库明细 b JOIN 物料仓库主表 a ON "
                                   "a.物料编号 = b.物料编号 WHERE a.货号 = 'Y001-B' AND b.仓库 = ?")
                        .arg(column),
                    {QStringLiteral("主仓库")})
                 .toDouble(),
             77.0);
}

void WarehouseEntriesTest::premixRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("message");
    // Blank, zero, negative and non-numeric quantities share this message: the dialog accepts only
    // a number above zero.
    const QString noQuantity = QStringLiteral("数量不能为空！");
    for (const QString &kind : TestDatabases::kinds()) {
        kindRow(kind, "no article")
            << QString() << QStringLiteral("1") << QStringLiteral("原粉货号不能为空！");
        kindRow(kind, "no quantity") << QStringLiteral("P001") << QStringLiteral(" ") << noQuantity;
        kindRow(kind, "zero") << QStringLiteral("P001") << QStringLiteral("0") << noQuantity;
        kindRow(kind, "negative") << QStringLiteral("P001") << QStringLiteral("-2") << noQuantity;
        kindRow(kind, "not a number")
            << QStringLiteral("P001") << QStringLiteral("abc") << noQuantity;
    }
}

void WarehouseEntriesTest::premixRefusals()
{
    QVERIFY(use());
    QFETCH(QString, article);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    MessageRecorder messages;
    StockEntryDialog dialog(StockEntryDialog::Premix, QStringLiteral("新增入库单"));
    dialog.articleEdit()->setText(article);
    dialog.quantityEdit()->setText(quantity);
    QVERIFY(!dialog.checkInput());
    QCOMPARE(messages.texts(), QStringList{message});
}

// A making takes the two powders out in the premix's ratio and puts the premix in; an article
// that is no premix is refused by the server; editing changes only the quantity and remark.
void WarehouseEntriesTest::premixMaking()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    SemifinishedMakeScreen screen;
    QVERIFY(shown(&screen));
    QVERIFY(screen.dataset()->hasField(QStringLiteral("序号")));
    QCOMPARE(screen.dataset()->recordCount(), 0);
    auto stockOf = [&](const char *article) {
        return stock(session->connection, QStringLiteral("主仓库"), QString::fromLatin1(article));
    };
    // Both powder stocks are read before the making, as the later checks measure what was taken
    // out and given back.
    const double base = stockOf("Y001");
    const double added = stockOf("Y002");

    DialogScript script;
    script.add([](QDialog *dialog) {
        auto *entry = static_cast<StockEntryDialog *>(dialog);
        entry->warehouseCombo()->setCurrentText(QStringLiteral("主仓库"));
        entry->articleEdit()->setText(QStringLiteral("P001"));
        entry->quantityEdit()->setText(QStringLiteral("40"));
        entry->remarkEdit()->setPlainText(QStringLiteral("早班"));
        click(dialog, "BtnOk");
    });
    // The next making is refused by the server: no further dialog follows.
    script.add([](QDialog *dialog) {
        // Y001 is a raw powder. The dialog's own checks pass, since the article is filled in and 5
        // is above zero, so the refusal has to come from the server.
        auto *entry = static_cast<StockEntryDialog *>(dialog);
        entry->articleEdit()->setText(QStringLiteral("Y001"));
        entry->quantityEdit()->setText(QStringLiteral("5"));
        click(dialog, "BtnOk");
    });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("配粉货号不存在!")});
    QCOMPARE(stockOf("P001"), 40.0);
    // The premix is three parts Y001 to one part Y002, so 40 takes 30 and 10. The exact figures
    // also show that the refused making of 5 moved no stock.
    QCOMPARE(stockOf("Y001"), base - 30);
    QCOMPARE(stockOf("Y002"), added - 10);

    QCOMPARE(screen.dataset()->recordCount(), 1);
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("序号")));
    QVERIFY(!screen.dataset()->isFieldVisible(QStringLiteral("单价")));
    // Only P001 was typed; the two powder codes in the row come from the premix's own data.
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("原粉货号")), QStringLiteral("Y001"));
    QCOMPARE(screen.dataset()->text(0, QStringLiteral("附粉货号")), QStringLiteral("Y002"));
    screen.grid()->setCurrentIndex(screen.grid()->model()->index(0, 0));
    QVERIFY(printsPdf([&] { screen.print(); },
                      session->server.folder() + QStringLiteral("/premix.pdf")));

    DialogScript edit;
    edit.add([](QDialog *dialog) {
        auto *entry = static_cast<StockEntryDialog *>(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("修改入库单"));
        // Article and warehouse are locked while editing, so an edit cannot move a making to
        // another premix or warehouse.
        QVERIFY(!entry->articleEdit()->isEnabled());
        QVERIFY(!entry->warehouseCombo()->isEnabled());
        QCOMPARE(entry->articleEdit()->text(), QStringLiteral("P001"));
        QCOMPARE(entry->quantityEdit()->text().toDouble(), 40.0);
        QCOMPARE(entry->remarkEdit()->toPlainText(), QStringLiteral("早班"));
        entry->quantityEdit()->setText(QStringLiteral("20"));
        click(dialog, "BtnOk");
    });
    screen.editRecord();
    QVERIFY(waitForSteps(edit));
    QCOMPARE(messages.texts().size(), 1);
    QCOMPARE(screen.dataset()->value(0, QStringLiteral("净重")).toDouble(), 20.0);
    QCOMPARE(stockOf("P001"), 20.0);
    // The powders follow the new quantity: 20 needs 15 of Y001 in place of 30, so 15 goes back
    // into stock.
    QCOMPARE(stockOf("Y001"), base - 15);

    // Drops the earlier refusal so that the deletion's question can be compared alone.
    messages.clear();
    messages.queueAnswer(QMessageBox::Yes);
    screen.grid()->selectRow(0);
    screen.deleteRecords();
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("确定要删除[ P001 ]这条记录吗？或者取消删除过程？")});
    QCOMPARE(screen.dataset()->recordCount(), 0);
    QCOMPARE(stockOf("P001"), 0.0);
    // Deleting the making removes the remaining 20 of the premix and returns the last 15 of Y001,
    // which brings it back to its starting stock.
    QCOMPARE(stockOf("Y001"), base);
}

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(WarehouseEntriesTest)
#include "tst_warehouseentries.moc"
