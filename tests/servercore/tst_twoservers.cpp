/*
 * Runs eight clients against two server processes that share one fresh PostgreSQL database, then
 * checks the totals in that database. The schema, a warehouse, a unit, a supplier and two items
 * with zero stock are written before the servers start. Each client thread logs in once, then adds
 * a customer and a five-line receipt in every round. Threads only count their failures; the main
 * thread waits for them all and then compares the counts and sums with figures worked out from the
 * constants.
 */
#include "database.h"
#include "datapacket.h"
#include "envelope.h"
#include "paramdoc.h"
#include "rpcclient.h"
#include "schema.h"
#include "serverprocess.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "textcodec.h"

#include <QAtomicInt>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Common;
using namespace Rpc;
using namespace Server;

namespace {

constexpr int ClientsPerServer = 4;
constexpr int Rounds = 5;

// Builds the request by setting each pair in turn on a text that starts empty, so the parameters
// are set in list order.
QString document(const QList<std::pair<QString, QVariant>> &values)
{
    QString text;
    for (const auto &[name, value] : values)
        ParamDoc::setParam(text, name, value);
    return text;
}

// Copies the reply into msg whether or not the call succeeded, so that a caller can print what
// came back with a refusal.
bool process(RpcClient &client, const QList<std::pair<QString, QVariant>> &values, QString *msg)
{
    QString result;
    const bool ok = client.process(Envelope::pack(document(values)), result);
    *msg = result;
    return ok;
}

// The five lines carry net weights 1 to 5, 15 in all, and that sum is what the stock checks count
// on; the quantity is 1 on every line.
QString receiptLines(int client)
{
    DataPacket lines;
    for (const char *field : {"物料编号", "单价", "数量", "单位", "净重"})
        lines.addField(QString::fromUtf8(field), DataPacket::FieldType::String, 16);
    for (int line = 0; line < 5; ++line) {
        // Client 0 starts with item 10000 and client 1 with 10001, alternating from there. As even
        // clients use one server and odd clients the other, the two servers get the same two stock
        // rows in opposite order.
        const int item = (line + client) % 2 == 0 ? 10000 : 10001;
        lines.appendRow({QString::number(item), "2", "1", "kg", QString::number(1 + line)});
    }
    return lines.toXml();
}

QVariant scalar(Database &db, const QString &sql)
{
    return SqlQuery(db, sql).scalar();
}

} // namespace

// Two servers on one PostgreSQL database, clients writing through both at once: numbers stay
// distinct and stock stays equal to its journal, as with one server.
class TwoServersTest : public QObject
{
    Q_OBJECT

private slots:
    void clientsWriteThroughBoth()
    {
        if (!TestDatabases::postgresAvailable())
            QSKIP("needs PostgreSQL");
        const QString connection = TestDatabases::fresh(QStringLiteral("postgres"));
        Database db(connection);
        Schema::create(db, QStringLiteral("system"));
        db.exec("insert into 仓库资料(仓库名,isDefault) values('一仓',1)");
        db.exec("insert into 计量单位(名称,比率,isDefault) values('kg',1000,0)");
        db.exec("insert into 供应商(编号,名称) values(10000,'华彩')");
        db.exec("insert into 物料仓库主表(物料编号,货号,类型,货价) values(10000,'A','原材料',1),"
                "(10001,'B','原材料',1)");
        // Stock starts at zero for both items, so the final sums come from the receipts alone.
        db.exec("insert into 物料仓库明细(仓库,物料编号,仓存量,单价,初始库存) "
                "select '一仓',物料编号,0,1,0 from 物料仓库主表");

        ServerProcess servers[2];
        for (ServerProcess &server : servers)
            QVERIFY2(server.start(connection), qPrintable(server.error()));

        QAtomicInt failures;
        QList<QThread *> threads;
        for (int c = 0; c < 2 * ClientsPerServer; ++c) {
            const quint16 port = servers[c % 2].port();
            // c and port are copied because they change with each pass of the loop; the rest is
            // shared by reference and has to outlive the threads.
            threads << QThread::create([&, c, port] {
                try {
                    RpcClient client;
                    client.connectTo(QStringLiteral("127.0.0.1"), port, 10000);
                    QString msg;
                    // The QtTest macros would only return from the thread's function, so a failure
                    // is logged and counted here and the client carries on.
                    const auto check = [&](bool ok) {
                        if (!ok) {
                            qWarning("client %d: %s", c, qPrintable(msg));
                            failures.ref();
                        }
                    };
                    check(process(client,
                                  {{"function", 100001},
                                   {"operation", 200103},
                                   {"Ver", "7.5"},
                                   {"uid", "system"},
                                   {"pwd", md5Hex("system")}},
                                  &msg));
                    for (int i = 0; i < Rounds; ++i) {
                        // Client and round together make each customer name and receipt number
                        // unique: client 3 in round 4 uses "3-4".
                        const QString suffix = QStringLiteral("%1-%2").arg(c).arg(i);
                        check(process(client,
                                      {{"function", 100005},
                                       {"operation", 200401},
                                       {"名称", QStringLiteral("客户") + suffix}},
                                      &msg));
                        check(process(client,
                                      {{"function", 100011},
                                       {"operation", 200401},
                                       {"进仓单号", QStringLiteral("T") + suffix},
                                       {"仓库", QStringLiteral("一仓")},
                                       {"供应商", 10000},
                                       {"进仓日期", "2026-03-10"},
                                       {"收款", QStringLiteral("未付款")},
                                       {"进仓明细", receiptLines(c)}},
                                      &msg));
                    }
                } catch (const std::exception &error) {
                    // An exception must not leave a QThread's function, so it becomes one more
                    // counted failure and ends this client's work.
                    qWarning("client %d: %s", c, error.what());
                    failures.ref();
                }
            });
            threads.last()->start();
        }
        for (QThread *thread : std::as_const(threads)) {
            QVERIFY(thread->wait(300000));
            delete thread;
        }

        // 2 servers * 4 clients * 5 rounds = 40 customers and as many receipts.
        constexpr int Writes = 2 * ClientsPerServer * Rounds;
        QCOMPARE(failures.loadRelaxed(), 0);
        // The requests carry no 编号 for the customer; if two customers shared one, the distinct
        // count would fall below 40.
        QCOMPARE(scalar(db, "select count(distinct 编号) from 客户资料").toInt(), Writes);
        QCOMPARE(scalar(db, "select count(*) from 物料进仓主表").toInt(), Writes);
        // 40 receipts of 15 each give 600. An update lost between the servers would leave this sum
        // short even with every receipt present.
        QCOMPARE(scalar(db, "select sum(仓存量) from 物料仓库明细").toDouble(), 15.0 * Writes);
        QCOMPARE(scalar(db, "select sum(数量) from 库存变动").toDouble(), 15.0 * Writes);
    }
};

QTEST_GUILESS_MAIN(TwoServersTest)
#include "tst_twoservers.moc"
