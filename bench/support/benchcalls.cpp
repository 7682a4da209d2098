#include "benchcalls.h"

#include "database.h"
#include "envelope.h"
#include "paramdoc.h"
#include "protocol.h"
#include "schema.h"
#include "sqlquery.h"
#include "testdatabase.h"
#include "textcodec.h"
#include "transaction.h"

#include <QFile>

#include <cstdio>

using namespace Common;
using namespace Server;

namespace BenchCalls {

QString envelope(Params params)
{
    QString document;
    for (const auto &[name, value] : params)
        ParamDoc::setParam(document, name, value);
    return Envelope::pack(document);
}

QString login()
{
    return envelope({{Protocol::Element::Function, Protocol::Function::System},
                     {Protocol::Element::Operation, Protocol::SystemOp::Login},
                     {Protocol::Element::Version, "7.5"},
                     {Protocol::Element::UserId, "system"},
                     {Protocol::Element::Password, md5Hex(QStringLiteral("system"))}});
}

double processMiB(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void resetPeak(qint64 pid)
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak memory of %lld\n", pid);
}

QString customerDatabase(const QString &kind, int rows)
{
    const QString connection = TestDatabases::fresh(kind);
    Database db(connection);
    Schema::create(db, QStringLiteral("system"));
    Transaction transaction(db);
    SqlQuery insert(db,
                    QStringLiteral("insert into 开票资料(编号,名称,联系人,地址) "
                                   "values(:id,:name,:contact,:address)"));
    for (int i = 1; i <= rows; ++i) {
        insert.bind(QStringLiteral(":id"), i)
            .bind(QStringLiteral(":name"), QStringLiteral("公司%1").arg(i))
            .bind(QStringLiteral(":contact"), QStringLiteral("张三"))
            .bind(QStringLiteral(":address"), QStringLiteral("上海市%1号").arg(i))
            .exec();
    }
    transaction.commit();
    return connection;
}

} // namespace BenchCalls
