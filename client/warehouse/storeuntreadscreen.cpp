/*
 * Configures the list of supplier returns and leaves the supplier filter to its base class. The
 * configuration links the list to the return dialog through the function code, the number field
 * and the new and edit functions.
 */
#include "storeuntreadscreen.h"

#include "documentfields.h"
#include "documentreplies.h"
#include "storeuntreaddialog.h"

namespace Client {

namespace {

namespace Doc = Common::Docs::SupplierReturn;

DocumentScreenConfig storeUntreadScreenConfig()
{
    DocumentScreenConfig config = numberedDocuments(QStringLiteral("物料退货"),
                                                    StoreUntreadDialog::FunctionCode,
                                                    Doc::Number,
                                                    newStoreUntread,
                                                    editStoreUntread);
    config.list.size = QSize(754, 496);
    // The supplier column uses the party name element, not the Doc::Supplier element the dialog
    // edits.
    config.headerFields += {Common::Docs::PartyNames::Supplier, Doc::Remark, Doc::Date};
    config.hiddenLineFields += {Doc::Receipt, Common::Docs::LineRows::Category};
    // The header has no warehouse field; this list is narrowed by supplier instead.
    config.warehouseFilter = false;
    config.reportName = QStringLiteral("物料退货");
    return config;
}

} // namespace

StoreUntreadScreen::StoreUntreadScreen(QWidget *parent)
    : SupplierDocumentScreen(storeUntreadScreenConfig(), QStringLiteral("ComboSupplier"), parent)
{
    setObjectName(QStringLiteral("frmStoreUntread"));
}

} // namespace Client
