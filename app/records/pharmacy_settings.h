#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace selvaro::ui {
class FloatingMessage;
}
namespace selvaro::workspace {
class PharmacyWorkspace;
}

namespace selvaro::records {

// Desk section 12: the pharmacy's public profile, editable only when the profile says so.
// The form is filled once, from the profile held when the screen starts; the desk starts a
// new screen for another pharmacy.
class PharmacySettings final : public QWidget
{
    Q_OBJECT
public:
    explicit PharmacySettings(workspace::PharmacyWorkspace &workspace, QWidget *parent = nullptr);

    bool editable() const { return m_editable; }
    const QJsonObject &original() const { return m_original; }
    // Runs the checks (messages under the fields); true when every field passes.
    bool validate();
    QCoro::Task<bool> save();

    static const QString savedMessage;  // "تم حفظ البيانات على الخادم"

private:
    // Fills latitude and longitude from a pasted pair or map link, when it holds one in range.
    void _applyPastedCoordinates(const QString &text);
    struct Field {
        QLineEdit *edit;
        QLabel *error;
    };
    Field _addField(const QString &key, const QString &label, int maxLength, const QString &hint = {});
    void _syncActions();
    void _syncSwitch();

    workspace::PharmacyWorkspace &m_workspace;
    QJsonObject m_original;
    bool m_editable;
    bool m_saving = false;
    Field m_name{}, m_phone{}, m_city{}, m_address{}, m_hours{}, m_lat{}, m_lng{};
    QCheckBox *m_open;
    QLabel *m_openLine;
    QLineEdit *m_paste = nullptr;
    QPushButton *m_save;
    ui::FloatingMessage *m_message;
};

} // namespace selvaro::records
