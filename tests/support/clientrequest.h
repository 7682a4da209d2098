#pragma once

#include "datapacket.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// Requests built as the client builds them (header only: its users link the common library).
namespace ClientRequest {

using Values = QList<std::pair<QString, QVariant>>;

// The parameter document of a call: function and operation, then the values in their order.
inline QString document(int function, int operation, const Values &values = {})
{
    QString text;
    Common::ParamDoc::setParam(text, Common::Protocol::Element::Function, function);
    Common::ParamDoc::setParam(text, Common::Protocol::Element::Operation, operation);
    for (const auto &[name, value] : values)
        Common::ParamDoc::setParam(text, name, value);
    return text;
}

// A lines packet with text fields, as loose as a client may send it.
inline QString packet(const QStringList &fields, const QList<QVariantList> &rows)
{
    Common::DataPacket p;
    for (const QString &field : fields)
        p.addField(field, Common::DataPacket::FieldType::String, 64);
    for (const QVariantList &row : rows) {
        QVariantList texts;
        for (const QVariant &value : row)
            texts << value.toString();
        p.appendRow(texts);
    }
    return p.toXml();
}

} // namespace ClientRequest
