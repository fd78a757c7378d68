#include "records/pharmacy_settings.h"

#include "rules/records_rules.h"
#include "ui/builders.h"
#include "ui/floating_message.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/pharmacy_workspace.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvaro::records {

using namespace Qt::Literals::StringLiterals;
namespace icons = ui::icons;

const QString PharmacySettings::savedMessage = u"تم حفظ البيانات على الخادم"_s;

PharmacySettings::PharmacySettings(workspace::PharmacyWorkspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_original(workspace.profile()),
      m_editable(workspace.profile().value(u"editable"_s) == QJsonValue(true))
{
    setObjectName(u"pharmacySettings"_s);
    const ProfileForm form = profileForm(m_original);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = ui::makeScrollArea(u"settingsScroll"_s, this);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    scroll->setWidget(page);
    auto *centre = new QHBoxLayout(page);
    auto *body = new QWidget(page);
    body->setMaximumWidth(720);
    centre->addStretch(1);
    centre->addWidget(body, 100);
    centre->addStretch(1);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(8, 16, 8, 24);
    column->setSpacing(10);

    auto *icon = new QLabel(body);
    icons::setGlyph(icon, icons::store, 48, ui::currentTheme().primary);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *heading = ui::makeLabel(m_editable ? u"بيانات صيدليتك المشتركة مع الموقع"_s
                                             : u"بيانات الصيدلية — يستطيع المالك تعديلها"_s,
                                  u"title"_s, body);
    heading->setObjectName(u"settingsHeading"_s);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);

    m_name = _addField(u"name"_s, u"اسم الصيدلية"_s, 120);
    m_phone = _addField(u"phone"_s, u"رقم الهاتف"_s, 30);
    m_city = _addField(u"city"_s, u"المدينة (مثل: طرابلس، بنغازي، توكرة)"_s, 80);
    m_address = _addField(u"address"_s, u"العنوان التفصيلي / أقرب نقطة دالة"_s, 240);
    m_hours = _addField(u"openingHours"_s, u"ساعات العمل"_s, 240);
    for (const Field *field : {&m_name, &m_phone, &m_city, &m_address, &m_hours}) {
        column->addWidget(field->edit->parentWidget());
    }
    m_name.edit->setText(form.name);
    m_phone.edit->setText(form.phone);
    m_city.edit->setText(form.city);
    m_address.edit->setText(form.address);
    m_hours.edit->setText(form.openingHours);

    m_open = new QCheckBox(u"استقبال الطلبات (مفتوحة الآن)"_s, body);
    m_open->setObjectName(u"acceptingOrders"_s);
    m_open->setChecked(form.isOpen);
    m_open->setEnabled(m_editable);
    column->addWidget(m_open);
    m_openLine = ui::makeLabel({}, u"muted"_s, body);
    m_openLine->setObjectName(u"acceptingOrdersLine"_s);
    column->addWidget(m_openLine);
    connect(m_open, &QCheckBox::toggled, this, &PharmacySettings::_syncSwitch);
    _syncSwitch();

    auto *coordsHeading = ui::makeLabel(
        u"الإحداثيات الجغرافية (لتحديد نطاق الصيدليات القريبة بدقة)"_s, u"strong"_s, body);
    coordsHeading->setWordWrap(true);
    column->addWidget(coordsHeading);
    auto *coords = new QHBoxLayout;
    coords->setSpacing(12);
    m_lat = _addField(u"latitude"_s, u"خط العرض (Latitude)"_s, 24, u"32.886363"_s);
    m_lng = _addField(u"longitude"_s, u"خط الطول (Longitude)"_s, 24, u"13.316717"_s);
    coords->addWidget(m_lat.edit->parentWidget());
    coords->addWidget(m_lng.edit->parentWidget());
    column->addLayout(coords);
    m_lat.edit->setText(form.latitude);
    m_lng.edit->setText(form.longitude);
    for (QLineEdit *edit : {m_lat.edit, m_lng.edit}) {
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        edit->setLayoutDirection(Qt::LeftToRight);
    }

    if (m_editable) {
        m_paste = new QLineEdit(body);
        m_paste->setObjectName(u"pasteCoordinates"_s);
        const QString pasteLabel = u"لصق إحداثيات أو رابط خرائط Google (اختياري)"_s;
        auto *label = ui::makeLabel(pasteLabel, u"fieldLabel"_s, body);
        label->setBuddy(m_paste);
        m_paste->setAccessibleName(pasteLabel);
        m_paste->setPlaceholderText(u"مثال: 32.886363, 13.316717"_s);
        ui::addFieldIcon(m_paste, icons::icon(icons::locationOn, ui::currentTheme().onSurfaceVariant, 18));
        column->addWidget(label);
        column->addWidget(m_paste);
        connect(m_paste, &QLineEdit::textChanged, this, &PharmacySettings::_applyPastedCoordinates);
    }

    m_save = ui::makeButton(u"حفظ بيانات الصيدلية"_s, u"filled"_s, u"saveProfile"_s, body);
    m_save->setIcon(icons::icon(icons::upload, ui::currentTheme().onPrimary, 18));
    if (!m_editable)
        m_save->setToolTip(u"يستطيع مالك الصيدلية فقط تعديل بياناتها"_s);
    column->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });

    auto *note = ui::makeLabel(u"الاعتماد والرخصة والمالك والعمولة تُدار من لوحة المسؤول. الدفع داخل الصيدلية، والمحفظة للمكافآت فقط."_s,
                               u"muted"_s, body);
    note->setObjectName(u"settingsNote"_s);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);

    m_message = new ui::FloatingMessage(this);
    connect(&m_workspace, &workspace::PharmacyWorkspace::actionsChanged, this, &PharmacySettings::_syncActions);
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this, &PharmacySettings::_syncActions);
    _syncActions();
}

PharmacySettings::Field PharmacySettings::_addField(const QString &key, const QString &label,
                                                    int maxLength, const QString &hint)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *title = ui::makeLabel(label, u"fieldLabel"_s, box);
    auto *edit = new QLineEdit(box);
    edit->setObjectName(key + u"Field"_s);
    edit->setMaxLength(maxLength);
    edit->setReadOnly(!m_editable);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(hint);
    title->setBuddy(edit);
    auto *under = new QHBoxLayout;
    auto *error = ui::makeLabel({}, u"fieldError"_s, box);
    error->setObjectName(key + u"Error"_s);
    error->setWordWrap(true);
    under->addWidget(error, 1);
    auto *counter = ui::makeLabel(u"0/"_s + QString::number(maxLength), u"muted"_s, box);
    counter->setObjectName(key + u"Counter"_s);
    under->addWidget(counter);
    column->addWidget(title);
    column->addWidget(edit);
    column->addLayout(under);
    connect(edit, &QLineEdit::textChanged, counter, [counter, maxLength](const QString &text) {
        counter->setText(QString::number(text.size()) + u"/"_s + QString::number(maxLength));
    });
    return {edit, error};
}

void PharmacySettings::_syncSwitch()
{
    m_openLine->setText(m_open->isChecked() ? u"الصيدلية ظاهرة للمرضى كمفتوحة وتستقبل الطلبات"_s
                                            : u"الصيدلية موقوفة مؤقتًا عن استقبال الطلبات الجديدة"_s);
}

void PharmacySettings::_syncActions()
{
    m_save->setEnabled(m_editable && m_workspace.canAct() && !m_saving);
}

bool PharmacySettings::validate()
{
    const bool latBlank = m_lat.edit->text().trimmed().isEmpty();
    const bool lngBlank = m_lng.edit->text().trimmed().isEmpty();
    const std::pair<const Field *, QString> checks[] = {
        {&m_name, validatePharmacyName(m_name.edit->text())},
        {&m_phone, validatePharmacyPhone(m_phone.edit->text())},
        {&m_lat, validateCoord(m_lat.edit->text(), lngBlank, -90, 90)},
        {&m_lng, validateCoord(m_lng.edit->text(), latBlank, -180, 180)},
    };
    bool ok = true;
    for (const auto &[field, message] : checks) {
        field->error->setText(message);
        ok = ok && message.isEmpty();
    }
    return ok;
}

void PharmacySettings::_applyPastedCoordinates(const QString &text)
{
    if (const auto pair = pastedCoordinates(text)) {
        m_lat.edit->setText(coordText(pair->first));
        m_lng.edit->setText(coordText(pair->second));
    }
}

QCoro::Task<bool> PharmacySettings::save()
{
    if (!m_editable || m_saving || !m_workspace.canAct() || !validate())
        co_return false;
    ProfileForm form;
    form.name = m_name.edit->text();
    form.phone = m_phone.edit->text();
    form.city = m_city.edit->text();
    form.address = m_address.edit->text();
    form.openingHours = m_hours.edit->text();
    form.isOpen = m_open->isChecked();
    form.latitude = m_lat.edit->text();
    form.longitude = m_lng.edit->text();
    m_saving = true;
    _syncActions();
    QPointer<PharmacySettings> self(this);
    const bool ok = co_await m_workspace.mutate(workspace::Action::profile, profilePayload(form, m_original));
    if (!self)
        co_return ok;
    m_saving = false;
    _syncActions();
    if (ok && m_workspace.phase() == workspace::ConnectionPhase::online) {
        m_original.insert(u"updateVersion"_s, m_workspace.profile().value(u"updateVersion"_s));
        m_message->showMessage(savedMessage, m_workspace.timings().messageDisplay);
    }
    co_return ok;
}

} // namespace selvaro::records
