/*
 * Lets the user pick one line of a document from a paged list that can be searched by a typed key.
 * pickDocumentLine runs the picker modally over the active window; showing it clears the key and
 * loads page 1 with the request that pageRequest builds. A double click marks the choice and
 * accepts the dialog. The row is read after the dialog has closed, whichever way it closed, so
 * callers have to go by the returned flag and not by whether the row is filled.
 */
#include "documentlinepicker.h"

#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "dialogrunner.h"
#include "forms/gridmodel.h"
#include "paramdoc.h"
#include "protocol.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

using namespace Common;

namespace Client {

namespace {

ListScreenConfig pickerConfig(const DocumentLinePickerKind &kind)
{
    ListScreenConfig config;
    config.caption = kind.caption;
    config.functionCode = DocumentLinePicker::FunctionCode;
    config.hiddenFields = kind.hiddenFields;
    config.commands = false;
    config.size = kind.size;
    return config;
}

} // namespace

DocumentLinePicker::DocumentLinePicker(const DocumentLinePickerKind &kind,
                                       const Elements &elements,
                                       QWidget *parent)
    : ListScreen(pickerConfig(kind), parent)
    , m_operation(kind.operation)
    , m_elements(elements)
{
    setObjectName(kind.objectName);
    // One row at a time, since readChoice takes just the grid's current row.
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);
}

QString DocumentLinePicker::pageRequest(int page) const
{
    QString request;
    ParamDoc::setParam(request, Protocol::Element::Function, FunctionCode);
    ParamDoc::setParam(request, Protocol::Element::Operation, m_operation);
    ParamDoc::setParam(
        request, Protocol::Element::SearchKey, ClientUtil::makeLikePattern(keyEdit()->text()));
    for (const auto &[element, value] : m_elements)
        ParamDoc::setParam(request, element, value);
    // Pages count from 1 and offsets from 0: with a page size of 20, page 1 asks for offset 0 and
    // page 3 for offset 40.
    ParamDoc::setParam(
        request, Protocol::Element::RecordOffset, (page - 1) * clientState().pageSize);
    return request;
}

void DocumentLinePicker::onShown()
{
    keyEdit()->clear();
    loadPage(1);
}

void DocumentLinePicker::onDoubleClick()
{
    choose();
}

void DocumentLinePicker::choose()
{
    // Without a loaded list the double click leaves the dialog open and m_chosen false.
    if (!dataset()->isActive())
        return;
    m_chosen = true;
    accept();
}

QString DocumentLinePicker::readChoice() const
{
    QString document;
    const int row = GridModel::currentRow(grid());
    if (!dataset()->isActive() || row < 0)
        return document;
    for (const QString &field : dataset()->fieldNames()) {
        const QVariant value = dataset()->value(row, field);
        if (value.isValid() && !value.isNull())
            ParamDoc::setParam(document, field, value);
    }
    return document;
}

bool pickDocumentLine(const DocumentLinePickerKind &kind,
                      QString &row,
                      const DocumentLinePicker::Elements &elements)
{
    DocumentLinePicker picker(kind, elements, QApplication::activeWindow());
    DialogRunner::exec(&picker);
    row = picker.readChoice();
    return picker.chosen();
}

} // namespace Client
