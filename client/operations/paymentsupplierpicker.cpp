/*
 * Lets the user search a paged supplier list and hands the chosen row back as a parameter
 * document. selectSupplier runs the whole exchange: it opens the dialog with a starting key, waits
 * for it to close, then reads the current row and whether a choice was made. The list base class
 * supplies the grid, key box and paging, while this class supplies the request for a page and the
 * meaning of Enter.
 */
#include "paymentsupplierpicker.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "lookupreplies.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

using namespace Common;

namespace Client {

namespace {

ListScreenConfig pickerConfig()
{
    ListScreenConfig config;
    config.caption = QStringLiteral("供应商资料");
    config.functionCode = Protocol::Function::Shared;
    config.hiddenFields = {Common::Lookups::SupplierSearch::Number};
    config.commands = false;
    config.size = QSize(640, 460);
    return config;
}

} // namespace

PaymentSupplierPicker::PaymentSupplierPicker(const QString &key, QWidget *parent)
    : ListScreen(pickerConfig(), parent)
    , m_initialKey(key)
{
    setObjectName(QStringLiteral("frmSupplierFind"));
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
    keyEdit()->installEventFilter(this);
    grid()->installEventFilter(this);
}

// Pages count from 1 and the offset counts records from 0: with a page size of 20, page 3 starts
// at record 40. The key is read from the box on each call, so paging follows whatever text stands
// there now.
QString PaymentSupplierPicker::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, Protocol::Function::Shared);
    ParamDoc::setParam(request, Protocol::Element::Operation, Protocol::SharedOp::SearchSuppliers);
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(keyEdit()->text()));
    ParamDoc::setParam(
        request, Protocol::Element::RecordOffset, (page - 1) * clientState().pageSize);
    return request;
}

// The key goes into the box before loadPage, because pageRequest takes its search text from there.
void PaymentSupplierPicker::onShown()
{
    keyEdit()->setText(m_initialKey);
    keyEdit()->setFocus();
    loadPage(1);
}

bool PaymentSupplierPicker::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == keyEdit() || watched == grid()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == keyEdit() && !keyEdit()->text().isEmpty())
                loadPage(1);
            else
                choose();
            return true;
        }
    }
    return ListScreen::eventFilter(watched, event);
}

void PaymentSupplierPicker::onDoubleClick()
{
    choose();
}

// Until a list has been loaded there is nothing to choose, so the dialog stays open.
void PaymentSupplierPicker::choose()
{
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

QString PaymentSupplierPicker::readChoice() const
{
    QString document;
    const int row = GridModel::currentRow(grid());
    if (!dataset()->isActive() || row < 0)
        return document;
    // Null fields are left out, so a reader of the document finds such a field absent instead of
    // empty.
    for (const QString &field : dataset()->fieldNames()) {
        const QVariant value = dataset()->value(row, field);
        if (value.isValid() && !value.isNull())
            ParamDoc::setParam(document, field, value);
    }
    return document;
}

// The row is read while the picker still exists and also when the dialog was cancelled, so callers
// must go by the return value and not by whether row is filled.
bool selectSupplier(QString &row, const QString &key)
{
    PaymentSupplierPicker picker(key, QApplication::activeWindow());
    DialogRunner::exec(&picker);
    row = picker.readChoice();
    return picker.chosen();
}

} // namespace Client
