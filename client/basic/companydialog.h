#pragma once

#include "forms/basicform.h"
#include "models/othermodel.h"

#include <QImage>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace Client {

// The company's name, contact data, remarks and logo that the printed documents show. Saving
// reads the system information again so that the new values apply at once.
class CompanyDialog : public BasicFormEx
{
    Q_OBJECT
public:
    explicit CompanyDialog(QWidget *parent = nullptr);

    void loadCompany();
    void save();
    void changeLogo();
    void clearLogo();
    const QImage &logo() const { return m_logo; }

protected:
    void showEvent(QShowEvent *event) override;
    QString hiddenInput() const override;

private:
    void showLogo();

    OtherModel m_model;
    QList<QLineEdit *> m_edits; // in the order of the company elements
    QPlainTextEdit *m_other;
    QLabel *m_logoView;
    QImage m_logo;
    qint64 m_logoKey = 0; // changes with every logo chosen or cleared
};

// Per document kind, date numbers ("日期序号") or running numbers ("自动编号").
class AutoNumberDialog : public BasicFormEx
{
    Q_OBJECT
public:
    explicit AutoNumberDialog(QWidget *parent = nullptr);

    void loadFlags();
    QString flags() const;
    void save();
    QTreeWidget *items() const { return m_list; }

protected:
    void showEvent(QShowEvent *event) override;
    QString hiddenInput() const override { return flags(); }

private:
    void itemChanged(QTreeWidgetItem *item);

    OtherModel m_model;
    QTreeWidget *m_list;
};

} // namespace Client
