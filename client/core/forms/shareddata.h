#pragma once

#include <QObject>
#include <QPixmap>
#include <QVariant>

class DataSetModel;

// The client's one process-wide data module: the skin background painted behind every form,
// printing of every report through the report library with the datasets "masterdata" and
// "userdata", the values and functions that report templates use, and the paging of a focused
// data grid by the mouse wheel.
class SharedData : public QObject
{
    Q_OBJECT
public:
    static SharedData &instance();

    // (Re)loads the background from "bgline.bmp" of the current skin; a missing file leaves an
    // empty picture and forms then paint no background.
    void loadSkinBackground();
    const QPixmap &skinBackground() const { return m_background; }

    // Prints a report from the template prints/<reportName>.fr3 beside the program. Nothing
    // happens when master has no rows or the template does not exist. A non-empty filter of the
    // form  F='v' or F='v' ...  restricts the printout to the master rows it names. The preview
    // shows the report, unless a PDF target is set (then the report is written there).
    void printReport(DataSetModel *master,
                     DataSetModel *detail,
                     const QString &reportName,
                     bool design,
                     const QString &filter);
    // Where printReport writes its output instead of previewing it (empty: preview).
    void setPdfTarget(const QString &path) { m_pdfTarget = path; }
    QString pdfTarget() const { return m_pdfTarget; }

    // A report variable: "LoginUser" is the logged-in user, any other name an element of the
    // system information; an unknown name gives an invalid value.
    static QVariant reportValue(const QString &name);
    // The report functions CallRealToChinese and FixPFNumber (names ignore case).
    static QVariant reportFunction(const QString &name, const QVariantList &args);

    // The master rows that a filter text names (all rows for an empty filter).
    static QList<int> filteredRows(const DataSetModel *dataset, const QString &filter);

    // Pages the focused data grid for a wheel turn; true when the turn was used so.
    static bool pageFocusedGrid(int angleDeltaY);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SharedData();

    QPixmap m_background;
    QString m_pdfTarget;
};
