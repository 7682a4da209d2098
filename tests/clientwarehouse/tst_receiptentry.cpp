// The receipt dialog against a real server on a fresh database of each kind: a save the server
// refuses keeps the dialog and its lines, Cancel keeps the defaults, batch receipt lines keep
// their base unit when edited, and the price proposal takes a receipt price per gram as it is.
#include "clientstate.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "messages.h"
#include "purchasedialog.h"
#include "purchasescreen.h"
#include "requirement.h"
#include "warehousefixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

using namespace Common;
using namespace Client;

using namespace Fixture;

class ReceiptEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedSaveKeepsDialog_data() { kinds(); }
    void refusedSaveKeepsDialog();
    void batchLinesKeepTheirUnit_data() { kinds(); }
    void batchLinesKeepTheirUnit();
    void receiptPriceIsPerGram_data() { kinds(); }
    void receiptPriceIsPerGram();

private:
    static Session *use()
    {
        QFETCH(QString, kind);
        return useWith(kind, seedReceipts);
    }
};

void ReceiptEntryTest::initTestCase()
{
    TINTORA_REQUIRE(Fixture::serverBuilt(), "corvesta");
    startClient();
}

// A number that exists already: the server's refusal is shown and the dialog stays open with
// its lines; with a fresh number the same dialog saves. The next dialog, cancelled after another
// warehouse was chosen, changes no default.
void ReceiptEntryTest::refusedSaveKeepsDialog()
{
    Session *session = use();
    QVERIFY(session);
    MessageRecorder messages;
    clientState().defaultStorge = QStringLiteral("主仓库");
    PurchaseScreen screen;
    QVERIFY(shown(&screen));

    QString number;
    DialogScript script;
    script.add([&](QDialog *dialog) {
        auto *entry = static_cast<PurchaseDialog *>(dialog);
        entry->edit(QStringLiteral("进仓单号"))->setText(QStringLiteral("JH-R1"));
        entry->combo(QStringLiteral("供应商"))->setCurrentText(QStringLiteral("远东颜料"));
        entry->articleEdit()->setText(QStringLiteral("Y002"));
        entry->quantityEdit()->setText(QStringLiteral("2"));
        entry->unitCombo()->setCurrentText(QStringLiteral("公斤"));
        entry->priceEdit()->setText(QStringLiteral("0.05"));
        click(dialog, "BtnAdd");
        QCOMPARE(entry->lines()->recordCount(), 1);
        click(dialog, "BtnOk");
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("记录已经存在!")});
        QVERIFY(dialog->isVisible());
        QVERIFY(!entry->accepted());
        QCOMPARE(entry->lines()->recordCount(), 1);
        QCOMPARE(entry->combo(QStringLiteral("供应商"))->currentText(), QStringLiteral("远东颜料"));
        screenshot(dialog, "receipt-refused-save");

        entry->edit(QStringLiteral("进仓单号"))->clear();
        click(dialog, "BtnSelFirst");
        number = entry->edit(QStringLiteral("进仓单号"))->text();
        QVERIFY(!number.isEmpty());
        click(dialog, "BtnOk");
        QVERIFY(entry->accepted());
    });
    script.add([](QDialog *dialog) {
        static_cast<PurchaseDialog *>(dialog)
            ->combo(QStringLiteral("仓库"))
            ->setCurrentText(QStringLiteral("副仓库"));
        click(dialog, "BtnCancel");
    });
    screen.addRecord();
    QVERIFY(waitForSteps(script));
    // The refusal, and the question of 取消 on the next receipt, whose warehouse was changed.
    QCOMPARE(messages.texts().size(), 2);
    QCOMPARE(messages.texts().last(), QStringLiteral("输入的资料尚未保存，确定要放弃吗？"));
    QCOMPARE(scalar(session->connection,
                    QStringLiteral("SELECT 净重 FROM 物料进仓明细 WHERE 进仓单号 = ?"),
                    {number})
                 .toDouble(),
             2000.0);
    // The stored receipt JH-R1 is untouched.
    QCOMPARE(scalar(session->connection,
                    QStringLiteral("SELECT count(*) FROM 物料进仓明细 WHERE 进仓单号 = 'JH-R1'"))
                 .toInt(),
             2);
    QCOMPARE(clientState().defaultStorge, QStringLiteral("主仓库"));
}

// Lines from the stock alarm carry the base unit, which the unit box lists even when the unit
// table does not; changing such a line keeps its unit and weight, and a line without a known
// unit is refused instead of being stored with an empty unit and a net weight of 0.
void ReceiptEntryTest::batchLinesKeepTheirUnit()
{
    Session *session = use();
    QVERIFY(session);
    QVERIFY(exec(session->connection, QStringLiteral("DELETE FROM 计量单位 WHERE 名称 = '克'")));
    const auto restore = qScopeGuard([session] {
        exec(session->connection,
             QStringLiteral("INSERT INTO 计量单位 (名称, 比率, isDefault) VALUES ('克', 1, 1)"));
    });
    MessageRecorder messages;
    DataPacket packet;
    packet.addField(QStringLiteral("货号"), DataPacket::FieldType::String, 24);
    packet.addField(QStringLiteral("差额"), DataPacket::FieldType::Double);
    packet.appendRow({QStringLiteral("Y001"), 30.0});
    DataSetModel alarm;
    alarm.setPacket(packet);

    PurchaseDialog dialog(QStringLiteral("批量新增进仓单"));
    dialog.loadLines(QStringLiteral("-1"));
    dialog.combo(QStringLiteral("仓库"))->setCurrentText(QStringLiteral("主仓库"));
    dialog.fillFromAlarm(alarm, {0});
    QCOMPARE(dialog.lines()->recordCount(), 1);
    QCOMPARE(dialog.lines()->text(0, QStringLiteral("单位")), clientState().baseUnit);
    QVERIFY(dialog.unitCombo()->findText(clientState().baseUnit) >= 0);

    dialog.linesGrid()->selectRow(0);
    dialog.lineSelected();
    QCOMPARE(dialog.unitCombo()->currentText(), clientState().baseUnit);
    dialog.quantityEdit()->setText(QStringLiteral("40"));
    dialog.addLine(true);
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(dialog.lines()->text(0, QStringLiteral("单位")), clientState().baseUnit);
    QCOMPARE(dialog.lines()->value(0, QStringLiteral("净重")).toDouble(), 40.0);

    dialog.unitCombo()->setCurrentIndex(-1);
    dialog.quantityEdit()->setText(QStringLiteral("50"));
    dialog.addLine(true);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("资料录入不完整！")});
    QCOMPARE(dialog.lines()->value(0, QStringLiteral("数量")).toDouble(), 40.0);
    QCOMPARE(dialog.lines()->value(0, QStringLiteral("净重")).toDouble(), 40.0);
}

// The newest receipt from the supplier priced Y002 at 0.04 per gram: that is the proposal
// whatever unit the new line's quantity has.
void ReceiptEntryTest::receiptPriceIsPerGram()
{
    QVERIFY(use());
    PurchaseDialog receipt(QStringLiteral("新增进仓单"));
    receipt.loadLines(QStringLiteral("-1"));
    receipt.combo(QStringLiteral("供应商"))->setCurrentText(QStringLiteral("华彩化工"));
    receipt.articleEdit()->setText(QStringLiteral("Y002"));
    for (const QString &unit : {QStringLiteral("公斤"), QStringLiteral("克")}) {
        receipt.unitCombo()->setCurrentText(unit);
        receipt.proposePrice();
        QCOMPARE(receipt.priceEdit()->text(), QStringLiteral("0.04"));
    }
}

QTEST_MAIN(ReceiptEntryTest)
#include "tst_receiptentry.moc"
