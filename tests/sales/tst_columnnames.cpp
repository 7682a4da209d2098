#include "datapacket.h"
#include "modelregistry.h"
#include "protocol.h"
#include "salesfixture.h"
#include "testdatabase.h"

#include <QTest>

using namespace Common;
using namespace Common::Protocol;

using F = SalesFixture;

namespace {

// Elements that every list and query is sent, so that each finds what it needs: a page, a period,
// patterns that match everything and a document of the fixture.
const LoggedInFixture::Values Filters{
    {Element::RecordOffset, 0},
    {Element::SearchKey, "%"},
    {QStringLiteral("日期范围"), "True"},
    {QStringLiteral("开始日期"), "2026-01-01"},
    {QStringLiteral("结束日期"), "2026-12-31"},
    {QStringLiteral("仓库"), "%"},
    {QStringLiteral("客户"), "%"},
    {QStringLiteral("供应商"), "%"},
    {QStringLiteral("分类"), "%"},
    {QStringLiteral("送货单号"), "SH1"},
    {QStringLiteral("进仓单号"), "R1"},
    {QStringLiteral("物料编号"), F::A},
    {QStringLiteral("货号"), "A-1"},
    {Element::UserId, "system"},
};

// What a client reads of a list's reply besides its rows: the columns' names, types and widths in
// order, the count and whether the count is exact.
struct Answer
{
    bool ok = false;
    QStringList fields;
    QString count;
    QString exact;

    bool operator==(const Answer &other) const = default;
    QByteArray text() const
    {
        return (fields.join(',') + " count=" + count + " exact=" + exact).toUtf8();
    }
};

Answer answer(F &f, const QString &request)
{
    Answer a;
    QString reply;
    a.ok = f.request(request, &reply);
    if (!a.ok)
        return a;
    a.count = ParamDoc::getParam(reply, Element::RecordCount);
    a.exact = ParamDoc::getParam(reply, Element::RecordCountExact);
    DataPacket packet;
    packet.fromXml(ParamDoc::getParam(reply, Element::PageRows));
    for (const DataPacket::Field &field : packet.fields()) {
        a.fields << field.name + ':' + DataPacket::typeName(field.type);
        if (field.type == DataPacket::FieldType::String)
            a.fields.last() += ':' + QString::number(field.width);
    }
    return a;
}

// A delivery and a receipt, so that lines and statements have a document to show.
void fill(F &f)
{
    QVERIFY(f.receipt(Op::Add, "R1", F::receiptLines({{F::A, 2, 10, "kg", 10}})));
    QVERIFY(f.delivery(Op::Add, "SH1", F::deliveryLines({F::kgLine(F::A, 5, 1000)})));
}

} // namespace

// Every list and query names its columns alike on SQLite and PostgreSQL, as the statements spell
// them: a client that reads a column by its exact name finds it on both. Each column has the same
// type and width on both (a date a date, a computed amount a number even without rows, a text the
// width of its column). Their counts are alike too, paged or not: the client shows the count
// under every list.
class ColumnNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void sameOnBothDatabases()
    {
        if (!TestDatabases::postgresAvailable())
            QSKIP("no PostgreSQL");
        F sqlite(TestDatabases::fresh(QStringLiteral("sqlite")));
        F postgres(TestDatabases::fresh(QStringLiteral("postgres")));
        fill(sqlite);
        fill(postgres);
        int compared = 0;
        int counted = 0;
        int differing = 0;
        for (int function = Function::System; function <= Function::SupplierPayments; ++function) {
            const std::unique_ptr<Server::Model> model = Server::ModelRegistry::create(function);
            QVERIFY(model);
            for (const int operation : model->queryOperations()) {
                const QString request = ClientRequest::document(function, operation, Filters);
                const Answer onSqlite = answer(sqlite, request);
                const Answer onPostgres = answer(postgres, request);
                const QByteArray where
                    = QByteArray::number(function) + ' ' + QByteArray::number(operation);
                if (onSqlite != onPostgres) {
                    qWarning("%s: %s | %s",
                             where.constData(),
                             onSqlite.text().constData(),
                             onPostgres.text().constData());
                    ++differing;
                }
                compared += onSqlite.ok ? 1 : 0;
                counted += onSqlite.count.toInt() > 0 ? 1 : 0;
            }
        }
        QCOMPARE(differing, 0);
        QVERIFY(compared > 50);
        QVERIFY(counted > 20);
    }
};

QTEST_GUILESS_MAIN(ColumnNamesTest)
#include "tst_columnnames.moc"
