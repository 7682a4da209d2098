#include "clientstate.h"
#include "datapacket.h"
#include "datasetmodel.h"
#include "models/accountsmodel.h"
#include "models/storagelookups.h"
#include "paramdoc.h"
#include "requirement.h"
#include "serverprocess.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "transport.h"
#include "webhostprocess.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Common;
using namespace Client;

namespace {

// What the client reads from a server, to compare the two connection modes.
struct Answers
{
    QStringList accounts;
    QString refusedLogin;
    QString authority;
    QString companyName;
    QString baseUnit;
    QStringList units;
    QStringList storehouses;
    QString customerNumber;
    int recordCount = 0;
    QStringList firstPage;
    QStringList secondPage;
    QString duplicateRefusal;
};

// "127.0.0.1:<port>", the address the client is given.
QString loopback(int port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

QString doc(const QList<QPair<QString, QVariant>> &elements)
{
    QString text;
    for (const auto &element : elements)
        ParamDoc::setParam(text, element.first, element.second);
    return text;
}

// A command of one of the basic-data models, sent as its screen would.
bool send(ClientModel &model, int function, int operation, QString &params, QString &reply)
{
    ParamDoc::setParam(params, "function", function);
    ParamDoc::setParam(params, "operation", operation);
    return model.process(params, reply);
}

QStringList column(const DataSetModel &dataSet, const QString &name)
{
    QStringList values;
    for (int row = 0; row < dataSet.recordCount(); ++row)
        values.append(dataSet.text(row, name));
    return values;
}

} // namespace

// The client against a real application server and the web host on the same database: the same
// requests give the same answers in both connection modes.
class TestClientServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QDir bin(ServerProcess::binDir());
        TINTORA_REQUIRE(bin.exists("corvesta") && bin.exists("webhost")
                            && bin.exists("libTintoraWeb.so"),
                        "corvesta, webhost and libTintoraWeb.so");
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_temp.filePath("config").toLocal8Bit());
    }

    void init()
    {
        Transport::release();
        resetClientState();
        Transport::setCallTimeoutMs(30000);
    }

    void bothModesGiveTheSameAnswers_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }

    void bothModesGiveTheSameAnswers()
    {
        QFETCH(QString, connection);
        ServerProcess server;
        QVERIFY2(server.start(connection), qPrintable(server.error()));

        Answers viaServer;
        exercise(0, loopback(server.port()), true, viaServer);
        if (QTest::currentTestFailed())
            return;
        WebHostProcess web;
        QVERIFY(web.start({"DataConnectStr=" + connection}));
        Transport::release();
        Answers viaWeb;
        exercise(1, loopback(web.port()), false, viaWeb);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(viaWeb.accounts, viaServer.accounts);
        QCOMPARE(viaWeb.refusedLogin, viaServer.refusedLogin);
        QCOMPARE(viaWeb.authority, viaServer.authority);
        QCOMPARE(viaWeb.companyName, viaServer.companyName);
        QCOMPARE(viaWeb.baseUnit, viaServer.baseUnit);
        QCOMPARE(viaWeb.units, viaServer.units);
        QCOMPARE(viaWeb.storehouses, viaServer.storehouses);
        QCOMPARE(viaWeb.customerNumber, viaServer.customerNumber);
        QCOMPARE(viaWeb.recordCount, viaServer.recordCount);
        QCOMPARE(viaWeb.firstPage, viaServer.firstPage);
        QCOMPARE(viaWeb.secondPage, viaServer.secondPage);
        QCOMPARE(viaWeb.duplicateRefusal, viaServer.duplicateRefusal);
    }

    void formulaLinesChangeLogDecidesTheVersion_data()
    {
        TestDatabases::addColumn();
        TestDatabases::addRows();
    }

    // Lines sent back as loaded keep the formula in place; lines edited in the dataset give the
    // formula a new article number and keep the old recipe as version "@V001".
    void formulaLinesChangeLogDecidesTheVersion()
    {
        QFETCH(QString, connection);
        ServerProcess server;
        QVERIFY2(server.start(connection), qPrintable(server.error()));
        clientState().socketConnect = 0;
        clientState().remoteComputer = loopback(server.port());
        OtherModel system;
        StorageLookups model;
        QString reply;
        QVERIFY2(system.login("system", "system", reply), qPrintable(reply));

        QString material = doc({{"货号", "TB-1"}, {"颜色", "白"}, {"货价", 12.5}, {"最小库存", 0}});
        QVERIFY2(send(model, 100007, 200401, material, reply), qPrintable(reply));
        QString row;
        QVERIFY(model.findMateriel("TB-1", StorageLookups::Kinds::RawMaterials, true, row));
        const QString materialNo = ParamDoc::getParam(row, "物料编号");

        QString customer = doc({{"名称", "客户A"}});
        QVERIFY2(send(model, 100005, 200401, customer, reply), qPrintable(reply));
        QVERIFY(model.findCustomer("客户A", customer));
        const QString customerNo = ParamDoc::getParam(customer, "编号");

        DataPacket lines;
        lines.addField("物料编号", DataPacket::FieldType::Int32);
        lines.addField("重量", DataPacket::FieldType::Double);
        lines.addField("方式", DataPacket::FieldType::String, 20);
        lines.addField("说明", DataPacket::FieldType::String, 50);
        lines.appendRow({materialNo.toInt(), 400.0, "手加", QVariant()});
        const auto formulaDoc
            = [&](const QString &number, const QString &colour, const QString &packet) {
                  QString params = doc({{"色粉编号", "PF001"},
                                        {"客户", customerNo},
                                        {"颜色", colour},
                                        {"份重", 1000},
                                        {"配方明细", packet}});
                  if (!number.isEmpty())
                      ParamDoc::setParam(params, "物料编号", number);
                  return params;
              };
        QString formula = formulaDoc({}, "红", lines.toXml());
        QVERIFY2(send(model, 100016, 200401, formula, reply), qPrintable(reply));
        QVERIFY(model.findFinished("PF001", true, row));
        const QString firstNo = ParamDoc::getParam(row, "物料编号");

        DataSetModel loaded;
        QVERIFY(model.requestInto(
            doc({{"function", 100016}, {"operation", 300002}, {"物料编号", firstNo}}), loaded));
        QCOMPARE(loaded.recordCount(), 1);
        QVERIFY(!loaded.hasChanges());

        QString unchanged = formulaDoc(firstNo, "蓝", loaded.toXml());
        QVERIFY2(send(model, 100016, 200402, unchanged, reply), qPrintable(reply));
        QVERIFY(model.findFinished("PF001", true, row));
        QCOMPARE(ParamDoc::getParam(row, "物料编号"), firstNo);
        QCOMPARE(ParamDoc::getParam(row, "颜色"), QString("蓝"));
        QVERIFY(!model.finishedNumberExists("PF001@V001"));

        loaded.setEditable(true);
        QVERIFY(loaded.setValue(0, "重量", "600"));
        QString changed = formulaDoc(firstNo, "蓝", loaded.toXml());
        QVERIFY2(send(model, 100016, 200402, changed, reply), qPrintable(reply));
        QVERIFY(model.findFinished("PF001", true, row));
        QVERIFY(ParamDoc::getParam(row, "物料编号") != firstNo);
        QVERIFY(model.finishedNumberExists("PF001@V001"));
    }

private:
    // Logs in and reads through one connection mode; the first pass also stores the data.
    void exercise(int mode, const QString &host, bool store, Answers &answers)
    {
        ClientState &state = clientState();
        state.socketConnect = mode;
        state.remoteComputer = host;
        state.baseUnit = "克";
        state.gramIsBase = true;

        AccountsModel accounts;
        accounts.disconnect();
        accounts.setComputer(host);
        accounts.connect();
        QVERIFY(accounts.connected());
        QVERIFY(accounts.getAccountNames(answers.accounts));
        QVERIFY(answers.accounts.contains("system"));

        QString reply;
        QVERIFY(!accounts.login("system", "wrong", reply));
        answers.refusedLogin = reply;
        QCOMPARE(reply, QString("帐号不存在或密码错误！"));
        QVERIFY2(accounts.login("system", "system", reply), qPrintable(reply));
        state.sessionToken = ParamDoc::getParam(reply, "sToken");
        answers.authority = ParamDoc::getParam(reply, "sAuthority");
        QCOMPARE(state.sessionToken.size(), 32);
        QCOMPARE(answers.authority.size(), 128);
        QVERIFY(answers.authority.startsWith("1111"));

        StorageLookups storage;
        if (store)
            storeData(accounts);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(accounts.loadSysInfo());
        answers.companyName = ParamDoc::getParam(state.sysInfo, "Name");
        QCOMPARE(answers.companyName, QString("岚泽颜料"));
        QVERIFY(accounts.loadBaseUnit());
        answers.baseUnit = state.baseUnit;
        QCOMPARE(answers.baseUnit, QString("公斤"));
        QVERIFY(storage.getUnitNames(answers.units));
        QVERIFY(answers.units.contains("克"));
        QVERIFY(storage.getStoreHouseNames(answers.storehouses));
        QVERIFY(answers.storehouses.contains("二号仓"));

        QString customer;
        QVERIFY(storage.findCustomer("客户07", customer));
        answers.customerNumber = ParamDoc::getParam(customer, "编号");
        QVERIFY(!storage.customerExists("没有的客户"));

        DataSetModel page;
        QVERIFY(storage.requestPage(
            doc({{"function", 100005}, {"operation", 300001}, {"sKey", "%客户%"}, {"RecNo", 0}}),
            page,
            answers.recordCount));
        answers.firstPage = column(page, "名称");
        QCOMPARE(answers.firstPage.size(), 24);
        QCOMPARE(answers.firstPage.first(), QString("客户00"));
        int count = 0;
        QVERIFY(storage.requestPage(
            doc({{"function", 100005}, {"operation", 300001}, {"sKey", "%客户%"}, {"RecNo", 24}}),
            page,
            count));
        answers.secondPage = column(page, "名称");
        QCOMPARE(answers.secondPage.size(), 6);

        QString duplicate = doc({{"名称", "客户01"}});
        QVERIFY(!send(storage, 100005, 200401, duplicate, reply));
        answers.duplicateRefusal = reply;

        attachmentRoundTrip(storage, mode);
    }

    void storeData(OtherModel &storage)
    {
        QString reply;
        QString company = doc({{"Name", "岚泽颜料"}, {"Tel", "0755-1234"}, {"Adder", "深圳"}});
        QVERIFY2(storage.saveCompany(company, reply), qPrintable(reply));
        QString unit = doc({{"名称", "克"}, {"比率", 1000}, {"备注", "测试"}});
        QVERIFY2(send(storage, 100003, 200401, unit, reply), qPrintable(reply));
        QString storehouse = doc({{"仓库名", "二号仓"}, {"备注", ""}});
        QVERIFY2(send(storage, 100004, 200401, storehouse, reply), qPrintable(reply));
        for (int i = 0; i < 30; ++i) {
            QString customer
                = doc({{"名称", QString("客户%1").arg(i, 2, 10, QChar('0'))}, {"联系人", "李"}});
            QVERIFY2(send(storage, 100005, 200401, customer, reply), qPrintable(reply));
        }
    }

    void attachmentRoundTrip(ClientModel &storage, int mode)
    {
        const QString local = m_temp.filePath(QString("色卡%1.png").arg(mode));
        const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'z');
        QVERIFY(TestFiles::write(local, bytes));
        QVERIFY(storage.sendAttachment("配方", local));
        QVERIFY(!storage.sendAttachment("配方", local)); // never overwritten
        const QString cached = storage.getAttachment("配方", QFileInfo(local).fileName());
        QVERIFY(!cached.isEmpty());
        QCOMPARE(TestFiles::read(cached), bytes);
        QVERIFY(storage.getAttachment("配方", "没有的文件.png").isEmpty());
    }

    QTemporaryDir m_temp;
};

QTEST_MAIN(TestClientServer)

#include "tst_clientserver.moc"
