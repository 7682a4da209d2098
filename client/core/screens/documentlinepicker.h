#pragma once

#include "listscreen.h"
#include "protocol.h"

#include <QList>
#include <QPair>

namespace Client {

// What a document-line picker lists, declared once per kind.
struct DocumentLinePickerKind
{
    QString caption;
    QString objectName;
    int operation = 0;        // the list operation of the lines
    QStringList hiddenFields; // columns the picker does not show
    QSize size{705, 496};
};

// The document-line picker: a paged list of the lines of one kind of document, searched by the
// typed key (and the caller's fixed elements); a double click chooses the row.
class DocumentLinePicker : public ListScreen
{
    Q_OBJECT
public:
    static constexpr int FunctionCode = Common::Protocol::Function::Shared;
    // Elements sent with every page request after the key, in this order.
    using Elements = QList<QPair<QString, QString>>;

    explicit DocumentLinePicker(const DocumentLinePickerKind &kind,
                                const Elements &elements = {},
                                QWidget *parent = nullptr);

    bool chosen() const { return m_chosen; }
    void choose();
    // The current row as a document of its non-null fields; empty without a loaded row.
    QString readChoice() const;

protected:
    QString pageRequest(int page) const override;
    void onShown() override;
    void onDoubleClick() override;

private:
    int m_operation;
    Elements m_elements;
    bool m_chosen = false;
};

// Runs the picker of a kind over the active window; row receives the row that was current when
// the picker closed. True when the user chose a row.
bool pickDocumentLine(const DocumentLinePickerKind &kind,
                      QString &row,
                      const DocumentLinePicker::Elements &elements = {});

} // namespace Client
