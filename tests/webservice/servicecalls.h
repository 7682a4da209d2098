#pragma once

#include "datapacket.h"
#include "envelope.h"
#include "paramdoc.h"
#include "textcodec.h"

#include <QString>

// Request envelopes of the calls the web service tests make, and readers of their replies.
namespace ServiceCalls {

inline QString envelope(std::initializer_list<std::pair<const char *, QVariant>> params)
{
    QString doc;
    for (const auto &[name, value] : params)
        ParamDoc::setParam(doc, QLatin1String(name), value);
    return Envelope::pack(doc);
}

inline QString login(const QString &password = QStringLiteral("system"))
{
    return envelope({{"function", 100001},
                     {"operation", 200103},
                     {"uid", QStringLiteral("system")},
                     {"pwd", md5Hex(password)},
                     {"Ver", QStringLiteral("7.5")}});
}

// A new invoice-data record (a list that checks rights).
inline QString addInvoiceData(const QString &name)
{
    return envelope({{"function", 100026},
                     {"operation", 200401},
                     {"名称", name},
                     {"联系人", QStringLiteral("张三")},
                     {"税号", QStringLiteral("1")},
                     {"帐号", QStringLiteral("2")},
                     {"开户行", QStringLiteral("3")},
                     {"地址", QStringLiteral("4")},
                     {"电话", QStringLiteral("5")}});
}

inline QString listInvoiceData(int recNo)
{
    return envelope({{"function", 100026},
                     {"operation", 300001},
                     {"sKey", QStringLiteral("%")},
                     {"RecNo", recNo}});
}

// The token of a login reply (empty when the reply is not one).
inline QString tokenOf(const QString &loginReply)
{
    try {
        return ParamDoc::getParam(Envelope::unpack(loginReply), QStringLiteral("sToken"));
    } catch (const std::exception &) {
        return {};
    }
}

// A paged reply: its RecordCount and the rows of its page; false when it is not one.
inline bool readPage(const QString &reply, int *recordCount, DataPacket *page)
{
    try {
        const QString doc = Envelope::unpack(reply);
        bool ok = false;
        *recordCount = ParamDoc::getParam(doc, QStringLiteral("RecordCount")).toInt(&ok);
        return ok && page->fromXml(ParamDoc::getParam(doc, QStringLiteral("RecordDetia")));
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace ServiceCalls
