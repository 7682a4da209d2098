/*
 * Opens the generic line picker on supplier quotes, with the article and supplier from the
 * caller's document as its starting values.
 */
#include "supplierquotepicker.h"

#include "documentreplies.h"
#include "paramdoc.h"
#include "protocol.h"

using namespace Common;

namespace Client {

const DocumentLinePickerKind &supplierQuoteLines()
{
    static const DocumentLinePickerKind kind{QStringLiteral("供应商报价单"),
                                             QStringLiteral("frmSupplierQuoteFind"),
                                             Protocol::SharedOp::SupplierQuoteLines,
                                             {},
                                             QSize(705, 495)};
    return kind;
}

bool selectSupplierQuote(QString &document)
{
    const QString &article = Docs::LineRows::Code;
    const QString &supplier = Docs::SupplierQuote::Supplier;
    // Both values are read while the arguments are built, before pickDocumentLine can replace the
    // content of document with the current row.
    return pickDocumentLine(supplierQuoteLines(),
                            document,
                            {{article, ParamDoc::getParam(document, article)},
                             {supplier, ParamDoc::getParam(document, supplier)}});
}

} // namespace Client
