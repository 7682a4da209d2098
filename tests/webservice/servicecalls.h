#pragma once

#include "datapacket.h"
#include "envelope.h"
#include "paramdoc.h"
#include "protocol.h"
#include "textcodec.h"

#include <QString>

// Request envelopes of the calls the web service tests make, and readers of their replies.
namespace ServiceCalls {

inline QString envelope(std::initializer_list<std::pair<QString, QVariant>> params)
{
    QString doc;
    for (const auto &[name, value] : params)
        Common::ParamDoc::setParam(doc, name, value);
    return Common::Envelope::pack(doc);
}

inline QString login(const QString &password = QStringLiteral("system"),
                     const QString &uid = QStringLiteral("system"))
{
    return envelope({{Common::Protocol::Element::Function, Common::Protocol::Function::System},
                     {Common::Protocol::Element::Operation, Common::Protocol::SystemOp::Login},
                     {Common::Protocol::Element::UserId, uid},
                     {Common::Protocol::Element::Password, Common::md5Hex(password)},
                     {Common::Protocol::Element::Version, QStringLiteral("7.5")}});
}

// A new invoice-data record (a list that checks rights).
inline QString addInvoiceData(const QString &name)
{
    return envelope({{Common::Protocol::Element::Function, Common::Protocol::Function::InvoiceData},
                     {Common::Protocol::Element::Operation, Common::Protocol::Op::Add},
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
    return envelope({{Common::Protocol::Element::Function, Common::Protocol::Function::InvoiceData},
                     {Common::Protocol::Element::Operation, Common::Protocol::Op::List},
                     {Common::Protocol::Element::SearchKey, QStringLiteral("%")},
                     {Common::Protocol::Element::RecordOffset, recNo}});
}

// The token of a login reply (empty when the reply is not one).
inline QString tokenOf(const QString &loginReply)
{
    try {
        return Common::ParamDoc::getParam(Common::Envelope::unpack(loginReply),
                                          QStringLiteral("sToken"));
    } catch (const std::exception &) {
        return {};
    }
}

// A paged reply: its RecordCount and the rows of its page; false when it is not one.
inline bool readPage(const QString &reply, int *recordCount, Common::DataPacket *page)
{
    try {
        const QString doc = Common::Envelope::unpack(reply);
        bool ok = false;
        *recordCount = Common::ParamDoc::getParam(doc, QStringLiteral("RecordCount")).toInt(&ok);
        return ok && page->fromXml(Common::ParamDoc::getParam(doc, QStringLiteral("RecordDetia")));
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace ServiceCalls
