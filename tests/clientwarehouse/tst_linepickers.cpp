/*
 * Drives both line pickers through scripted dialogs and checks what they list and which row they
 * return. The seed adds deliveries to the receipt data, the data function crosses each database
 * kind with both pickers, and the test queues its script before opening a picker, since the select
 * call returns only after the dialog has closed.
 */
#include "clientsession.h"
#include "datasetmodel.h"
#include "deliverylinepicker.h"
#include "dialogrunner.h"
#include "paramdoc.h"
#include "receiptlinepicker.h"
#include "requirement.h"
#include "testdatabase.h"
#include "warehousefixture.h"

#include <QDate>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace Common;
using namespace Client;

using namespace Fixture;

// The document-line pickers of the return dialogs against a real server: each kind lists the
// lines of its own documents, hides the article number, narrows the list by the typed key and
// hands back the chosen row.
class LinePickersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void picksALine_data();
    void picksALine();
};

namespace {

// A customer with two delivery notes beside the two receipts of the warehouse data.
bool seedDocuments(const QString &connection)
{
    // The receipt data comes first: the deliveries below refer to 主仓库 and to the articles 1 and 2,
    // which nothing here inserts.
    bool ok = seedReceipts(connection)
              && exec(connection,
                      QStringLiteral("INSERT INTO 客户资料 (编号, 名称) VALUES (1, ?)"),
                      {QStringLiteral("蓝天涂料")});
    // One line per note, so the full list has 2 delivery lines and a search for SH-P2 leaves 1.
    // Its article 1 is the Y001 that the data table expects.
    const struct
    {
        const char *number;
        int article;
        QDate date;
    } deliveries[] = {{"SH-P1", 2, QDate(2026, 1, 7)}, {"SH-P2", 1, QDate(2026, 1, 8)}};
    for (const auto &d : deliveries) {
        const QString number = QString::fromLatin1(d.number);
        // The note goes in before its line, and after a failure no further statement runs.
        ok = ok
             && exec(connection,
                     QStringLiteral("INSERT INTO 送货主表 (送货单号, 仓库, 客户, 送货日期, 收款) "
                                    "VALUES (?, '主仓库', 1, ?, ?)"),
                     {number, d.date, QStringLiteral("未收款")})
             && exec(connection,
                     QStringLiteral("INSERT INTO 送货明细 (送货单号, 物料编号, 报价单位, 报价, "
                                    "Price, 单价, 数量, 单位, 净重, 返利价, 金额, 已收金额) "
                                    "VALUES (?, ?, '克', 1, 1, 0.02, 100, '克', 100, 0, 100, 0)"),
                     {number, d.article});
    }
    return ok;
}

// Any name other than "delivery" means the receipts.
const DocumentLinePickerKind &pickerKind(const QString &name)
{
    return name == QLatin1String("delivery") ? deliveryLines() : receiptLines();
}

} // namespace

void LinePickersTest::initTestCase()
{
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    startClient();
}

void LinePickersTest::picksALine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("numberField");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("linesOfNumber");
    QTest::addColumn<QString>("article");
    for (const QString &kind : TestDatabases::kinds()) {
        // kindRow has filled in the kind, so these values start at the column "picker" and must
        // keep the order of the columns above.
        kindRow(kind, "delivery") << QStringLiteral("delivery") << QStringLiteral("送货单")
                                  << QStringLiteral("frmDeliveryFind") << QStringLiteral("送货单号")
                                  << QStringLiteral("SH-P2") << 1 << QStringLiteral("Y001");
        // JH-R1 has two lines, so here the test must find the right article among the results
        // instead of taking the only row.
        kindRow(kind, "receipt") << QStringLiteral("receipt") << QStringLiteral("进仓单")
                                 << QStringLiteral("frmPurchaseFind") << QStringLiteral("进仓单号")
                                 << QStringLiteral("JH-R1") << 2 << QStringLiteral("Y002");
    }
}

void LinePickersTest::picksALine()
{
    QFETCH(QString, kind);
    QFETCH(QString, picker);
    QFETCH(QString, caption);
    QFETCH(QString, objectName);
    QFETCH(QString, numberField);
    QFETCH(QString, number);
    QFETCH(int, linesOfNumber);
    QFETCH(QString, article);
    QVERIFY(useWith(kind, seedDocuments));

    int listed = 0;
    DialogScript script;
    // Runs while the select call below is waiting. A check that fails in here leaves only this
    // function, not the test function around it.
    script.add([&](QDialog *dialog) {
        auto *lines = qobject_cast<DocumentLinePicker *>(dialog);
        QVERIFY(lines);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->objectName(), objectName);
        // Counted before the key is typed, and compared after the dialog has closed.
        listed = lines->dataset()->recordCount();
        QVERIFY(!lines->dataset()->isFieldVisible(QStringLiteral("物料编号")));
        lines->keyEdit()->setText(number);
        lines->query();
        QCOMPARE(lines->dataset()->recordCount(), linesOfNumber);
        // The row is looked up by its article number, so the test does not depend on the order of
        // the lines.
        int row = -1;
        for (int r = 0; r < lines->dataset()->recordCount(); ++r) {
            QCOMPARE(lines->dataset()->text(r, numberField), number);
            if (lines->dataset()->text(r, QStringLiteral("货号")) == article)
                row = r;
        }
        QVERIFY(row >= 0);
        lines->grid()->selectRow(row);
        lines->choose();
    });
    // Receives the chosen line as text with named fields, which ParamDoc reads below.
    QString row;
    const bool chosen
        = picker == QLatin1String("delivery") ? selectDelivery(row) : selectPurchase(row);
    // Confirms that the dialog step really ran and none is left over for the next script.
    QVERIFY(waitForSteps(script));
    QVERIFY(chosen);
    // Every line of the kind is listed before the key narrows it: 2 delivery lines, 3 receipt
    // lines.
    QCOMPARE(listed, picker == QLatin1String("delivery") ? 2 : 3);
    QCOMPARE(ParamDoc::getParam(row, numberField), number);
    QCOMPARE(ParamDoc::getParam(row, QStringLiteral("货号")), article);
    // The article's internal number is hidden in the list but must still come back with the row.
    QVERIFY(!ParamDoc::getParam(row, QStringLiteral("物料编号")).isEmpty());
    // Ties the kind used for the cancelled run below to the dialog that was just tested.
    QCOMPARE(pickerKind(picker).caption, caption);

    // Closed without a choice: nothing is chosen.
    DialogScript cancel;
    cancel.add([](QDialog *dialog) { dialog->reject(); });
    // Only the result counts here; row still holds the earlier choice when the call starts.
    QVERIFY(!pickDocumentLine(pickerKind(picker), row));
    QVERIFY(waitForSteps(cancel));
}

QTEST_MAIN(LinePickersTest)
#include "tst_linepickers.moc"
