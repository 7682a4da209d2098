#pragma once

#include "forms/basicform.h"
#include "models/othermodel.h"

class QCheckBox;
class QLineEdit;

namespace Client {

// "其它选项": the options of this client (kept in the process state and written to the settings
// file at exit) and the system-wide least stock and premix number affixes (sent to the server).
// Saving stores both and closes; closing saves nothing.
class OptionsDialog : public BasicFormEx
{
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget *parent = nullptr);

    void loadOptions();
    void storeOptions();

protected:
    void showEvent(QShowEvent *event) override;

private:
    OtherModel m_model;
    QList<QCheckBox *> m_boxes; // the local switches, in the order of their settings
    QCheckBox *m_finishedBox;
    QLineEdit *m_queryDay;
    QLineEdit *m_finished;
    QLineEdit *m_alarm;
    QList<QLineEdit *> m_affixes; // TenPrefix, TenPostfix, ... KiloPostfix
};

} // namespace Client
