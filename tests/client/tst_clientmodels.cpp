#include "clientstate.h"
#include "datapacket.h"
#include "datasetmodel.h"
#include "envelope.h"
#include "fakesoapserver.h"
#include "messages.h"
#include "models/accountsmodel.h"
#include "models/storagelookups.h"
#include "paramdoc.h"
#include "textcodec.h"
#include "transport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Common;
using namespace Client;

using Call = FakeSoapServer::Call;

namespace {

// A packet with one text column and the given values (a null for each empty optional).
QString packet(const QString &column, const QList<QVariant> &values)
{
    DataPacket p;
    p.addField(column, DataPacket::FieldType::String, 40);
    for (const QVariant &value : values)
        p.appendRow({value});
    return p.toXml();
}

struct Served
{
    bool ok = true;
    QString reply; // packed when ok
};

} // namespace

// The request builders of the system, account and lookup models, seen from the server side of
// a stand-in web service: what each sends and how each reads the answer.
class TestClientModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
    }

    void init()
    {
        Transport::release();
        resetClientState();
        clientState().socketConnect = 1;
        clientState().remoteComputer = m_server.host();
        m_server.clearCalls();
        m_requests.clear();
        serve([](const QString &) { return Served{false, "unexpected"}; });
    }

    void passwordsTravelAsDigests()
    {
        serve([](const QString &) { return Served{true, "<Request/>"}; });
        OtherModel model;
        QString reply;
        QVERIFY(model.login("system", "秘密pw", reply));
        QVERIFY(model.changePassword("old", "new", reply));
        QCOMPARE(m_requests.size(), 2);
        const QString login = m_requests.at(0);
        QCOMPARE(ParamDoc::getParam(login, "function"), QString("100001"));
        QCOMPARE(ParamDoc::getParam(login, "operation"), QString("200103"));
        QCOMPARE(ParamDoc::getParam(login, "uid"), QString("system"));
        QCOMPARE(ParamDoc::getParam(login, "pwd"), md5Hex("秘密pw"));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$")
                    .match(ParamDoc::getParam(login, "pwd"))
                    .hasMatch());
        QCOMPARE(ParamDoc::getParam(login, "Ver"), QString("7.5"));
        const QString change = m_requests.at(1);
        QCOMPARE(ParamDoc::getParam(change, "OldPwd"), md5Hex("old"));
        QCOMPARE(ParamDoc::getParam(change, "NewPwd"), md5Hex("new"));
        QVERIFY(!ParamDoc::hasParam(change, "uid"));
    }

    void systemInformationIsReplacedOnlyBySuccess()
    {
        bool present = true;
        serve([&](const QString &) {
            return present ? Served{true, "<Request><name>岚泽</name></Request>"}
                           : Served{false, "没有找到相关记录"};
        });
        OtherModel model;
        QVERIFY(model.loadSysInfo());
        QCOMPARE(ParamDoc::getParam(clientState().sysInfo, "Name"), QString("岚泽"));
        present = false;
        QVERIFY(!model.loadSysInfo());
        QCOMPARE(ParamDoc::getParam(clientState().sysInfo, "Name"), QString("岚泽"));
    }

    void baseUnitFollowsTheGramRatio_data()
    {
        QTest::addColumn<QVariantList>("ratios");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("baseUnit");
        QTest::addColumn<bool>("gramIsBase");
        QTest::newRow("gram is 1") << QVariantList{"1"} << true << "克" << true;
        QTest::newRow("gram is 1000") << QVariantList{"1000"} << true << "公斤" << false;
        QTest::newRow("decimal one") << QVariantList{"1.000"} << true << "克" << true;
        QTest::newRow("no gram unit") << QVariantList{} << false << "克" << true;
    }

    void baseUnitFollowsTheGramRatio()
    {
        QFETCH(QVariantList, ratios);
        QFETCH(bool, answered);
        QFETCH(QString, baseUnit);
        QFETCH(bool, gramIsBase);
        serve([&](const QString &) { return Served{true, packet("比率", ratios)}; });
        OtherModel model;
        QCOMPARE(model.loadBaseUnit(), answered);
        QCOMPARE(ParamDoc::getParam(m_requests.first(), "名称"), QString("克"));
        QCOMPARE(clientState().baseUnit, baseUnit);
        QCOMPARE(clientState().gramIsBase, gramIsBase);
    }

    // Distinct non-null values are appended to what the caller has; a reply without the column
    // leaves the list alone.
    void fieldValuesAppendDistinctValues()
    {
        serve([](const QString &) {
            return Served{true, packet("UID", {"system", QVariant(), "张三", "system"})};
        });
        AccountsModel model;
        QStringList names{"张三", "earlier"};
        QVERIFY(model.getAccountNames(names));
        QCOMPARE(names, QStringList({"张三", "earlier", "system"}));
        QCOMPARE(ParamDoc::getParam(m_requests.first(), "operation"), QString("300001"));

        QStringList units{"kept"};
        StorageLookups storage;
        QVERIFY(!storage.getUnitNames(units)); // the reply has no column 名称
        QCOMPARE(units, QStringList{"kept"});
    }

    // A distinct-value list is asked once per run; a failed answer is not kept.
    void distinctValuesAreCachedAfterSuccess()
    {
        QVariantList values;
        serve([&](const QString &) { return Served{true, packet("分类", values)}; });
        StorageLookups model;
        QStringList list;
        QVERIFY(!model.getMaterielFieldValues(list, "分类")); // no rows yet
        values = {"色粉", "助剂"};
        QVERIFY(model.getMaterielFieldValues(list, "分类"));
        QCOMPARE(list, QStringList({"色粉", "助剂"}));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "字段"), QString("分类"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "operation"), QString("400206"));

        values = {"变了"};
        QStringList again{"caller's"};
        QVERIFY(model.getMaterielFieldValues(again, "分类"));
        QCOMPARE(again, QStringList({"色粉", "助剂"}));
        QCOMPARE(m_requests.size(), 2);

        // Another lookup kind has its own entry.
        QStringList formulas;
        QVERIFY(model.getFinishedFieldValues(formulas, "分类"));
        QCOMPARE(formulas, QStringList{"变了"});
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "operation"), QString("400310"));
    }

    void customerListsSendTheOrderSetting()
    {
        serve([](const QString &) { return Served{true, packet("名称", {"甲"})}; });
        clientState().customOrder = true;
        StorageLookups model;
        QStringList names;
        QVERIFY(model.getCustomerNames(names));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "order"), QString("True"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "operation"), QString("400411"));
    }

    void rowLookupsFillTheRowDocument()
    {
        serve([](const QString &) {
            DataPacket p;
            p.addField("编号", DataPacket::FieldType::Int32);
            p.addField("名称", DataPacket::FieldType::String, 40);
            p.addField("备注", DataPacket::FieldType::String, 40);
            p.appendRow({10003, "甲公司", QVariant()});
            return Served{true, p.toXml()};
        });
        StorageLookups model;
        QString row;
        QVERIFY(model.findCustomer("甲公司", row));
        QCOMPARE(ParamDoc::getParam(row, "编号"), QString("10003"));
        QVERIFY(!ParamDoc::hasParam(row, "备注"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "名称"), QString("甲公司"));

        QVERIFY(
            model.findMateriel("A1", StorageLookups::Kinds::RawMaterialsAndPremixes, true, row));
        const QString sent = m_requests.last();
        QCOMPARE(ParamDoc::getParam(sent, "condition"), QString("(类型='原材料' or 类型='配粉')"));
        QCOMPARE(ParamDoc::getParam(sent, "sField"), QString("货号"));
        QCOMPARE(ParamDoc::getParam(sent, "sKey"), QString("A1"));

        QString line;
        ParamDoc::setParam(line, "进仓单号", "JH001");
        ParamDoc::setParam(line, "物料编号", "77");
        QVERIFY(model.findReturnedPurchaseLine(line, "TH009"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "进仓单号"), QString("JH001"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "退货单号"), QString("TH009"));
    }

    void documentNumbersFollowTheNumberingFlags()
    {
        bool refuse = false;
        serve([&](const QString &) {
            return refuse ? Served{false, "不能识别的操作标识！"}
                          : Served{true,
                                   "<Request><serialnumber>SH20260301001</serialnumber></Request>"};
        });
        ParamDoc::setParam(clientState().sysInfo, "AutoNumber", "0000001");
        StorageLookups model;
        QString number = "old";
        QVERIFY(model.getAutoNumber(100021, number));
        QCOMPARE(number, QString("SH20260301001"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "ifunction"), QString("100021"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "Checked"), QString("True"));
        QVERIFY(!ParamDoc::hasParam(m_requests.last(), "Custmer"));

        QVERIFY(model.getCustomerAutoNumber(100016, "10002", number));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "Custmer"), QString("10002"));

        refuse = true;
        number = "kept";
        MessageRecorder recorder;
        QVERIFY(!model.getAutoNumber(100013, number));
        QCOMPARE(number, QString("kept"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "Checked"), QString("False"));
        QVERIFY(recorder.texts().isEmpty());
    }

    void returnHintNamesTheReturnAndTheFormula()
    {
        serve([](const QString &params) {
            if (ParamDoc::getParam(params, "operation") == "400327")
                return Served{
                    true, "<Request><物料编号>501</物料编号><退货单号>TH7</退货单号></Request>"};
            DataPacket p;
            p.addField("色粉编号", DataPacket::FieldType::String, 20);
            p.appendRow({"PF0042"});
            return Served{true, p.toXml()};
        });
        StorageLookups model;
        QString hint;
        QVERIFY(model.getFinishedReturnHint("900", hint));
        QCOMPARE(hint, QString("退货单号:TH7 色粉编号:PF0042"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "sKey"), QString("501"));
        QCOMPARE(ParamDoc::getParam(m_requests.last(), "sField"), QString("物料编号"));
    }

    void pagedRepliesGiveThePageAndTheTotal()
    {
        serve([](const QString &) {
            QString reply;
            ParamDoc::setParam(reply, "RecordCount", 49);
            ParamDoc::setParam(reply, "RecordDetia", packet("名称", {"甲", "乙"}));
            return Served{true, reply};
        });
        StorageLookups model;
        DataSetModel page;
        int count = 0;
        QString params;
        ParamDoc::setParam(params, "RecNo", 24);
        QVERIFY(model.requestPage(params, page, count));
        QCOMPARE(count, 49);
        QCOMPARE(page.recordCount(), 2);
    }

private:
    void serve(std::function<Served(const QString &params)> answer)
    {
        m_server.setHandler([this, answer](const Call &call) {
            if (call.operation == "Test")
                return FakeSoapServer::reply("Test", {{"return", "OK"}});
            const QString params = Envelope::unpack(call.parts.value("Params"));
            m_requests.append(params);
            const Served served = answer(params);
            return FakeSoapServer::reply(
                call.operation,
                {{"return", served.ok ? "true" : "false"},
                 {"sResult", served.ok ? Envelope::pack(served.reply) : served.reply}});
        });
    }

    QTemporaryDir m_temp;
    FakeSoapServer m_server;
    QStringList m_requests;
};

QTEST_MAIN(TestClientModels)

#include "tst_clientmodels.moc"
