#pragma once

#include <QCheckBox>
#include <QDialog>

#include <array>

class QLineEdit;

namespace Server {

class HostPrompts;

// "服务端配置": the stock check of production, the numbering, the days and the folder of the
// scheduled backup.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(HostPrompts *prompts, QWidget *parent = nullptr);

    void setValues(bool counterType,
                   bool autoNumber,
                   const QString &backupSet,
                   const QString &backupPath);
    bool counterType() const { return m_counterType->isChecked(); }
    bool autoNumber() const { return m_autoNumber->isChecked(); }
    // Seven characters "0"/"1" from Sunday.
    QString backupSet() const;
    QString backupPath() const;

    // The box of weekday 1 (Sunday) to 7 (Saturday).
    QCheckBox *dayBox(int weekday) const { return m_days.at(weekday - 1); }
    void selectPath();

private:
    HostPrompts *m_prompts;
    QCheckBox *m_counterType;
    QCheckBox *m_autoNumber;
    std::array<QCheckBox *, 7> m_days{}; // Sunday first
    QLineEdit *m_path;
};

} // namespace Server
