#include "dialogs/stock_editor.h"

#include "common/api_failure.h"
#include "common/json_fields.h"
#include "dialogs/action_send.h"
#include "dialogs/medicine_thumbnail.h"
#include "dialogs/photo_upload.h"
#include "dialogs/shared_photo_lookup.h"
#include "dialogs/stock_editor_parts.h"
#include "dialogs/stock_suggestions.h"
#include "platform/services.h"
#include "rules/medicine_photo_rules.h"
#include "rules/order_format.h"
#include "ui/builders.h"
#include "ui/business_dialog.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "workspace/inventory_search.h"
#include "workspace/pharmacy_workspace.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvaro::inventory {

using namespace Qt::Literals::StringLiterals;
using workspace::ConnectionPhase;

namespace {

constexpr int kFormWidth = 560;

} // namespace

StockEditor::StockEditor(workspace::PharmacyWorkspace &workspace,
                         const platform::Services &services, std::optional<QJsonObject> row,
                         QJsonObject seed, QWidget *parent)
    : ui::BusinessDialog(parent)
    , m_workspace(workspace)
    , m_services(services)
    , m_cache(MedicineImageCache::shared())
    , m_row(std::move(row))
    , m_seed(m_row ? QJsonObject() : std::move(seed))
{
    setObjectName(u"stockEditor"_s);
    setWindowTitle(m_row ? u"تعديل الصنف والعرض"_s : u"إضافة صنف إلى المخزون"_s);
    m_cache.configure(m_services.settings);

    auto *column = new QVBoxLayout(this);
    auto *title = ui::makeLabel(windowTitle(), u"title"_s, this);
    column->addWidget(title);

    // A refused save: the back end's message above the form, which keeps what was typed; when
    // the item changed on the server meanwhile, with the button that reads it again.
    m_conflictBanner = new QFrame(this);
    m_conflictBanner->setProperty("banner", u"error"_s);
    m_conflictBanner->setObjectName(u"stockConflict"_s);
    auto *line = new QHBoxLayout(m_conflictBanner);
    m_conflict = new QLabel(m_conflictBanner);
    m_conflict->setObjectName(u"stockConflictText"_s);
    m_conflict->setWordWrap(true);
    line->addWidget(m_conflict, 1);
    m_reload = ui::makeButton(u"إعادة تحميل الصنف من الخادم"_s, u"tonal"_s, u"stockReload"_s,
                              m_conflictBanner);
    m_reload->setAccessibleName(m_reload->text());
    connect(m_reload, &QPushButton::clicked, this, [this] { reloadRow(); });
    line->addWidget(m_reload);
    column->addWidget(m_conflictBanner);
    m_conflictBanner->hide();

    QScrollArea *scroll = ui::makeScrollArea(u"stockForm"_s, this, ui::Sideways::Never);
    auto *form = new QWidget(scroll);
    form->setFixedWidth(kFormWidth);
    _buildForm(form);
    scroll->setWidget(form);
    scroll->setMinimumWidth(kFormWidth + 24);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    if (m_row) {
        m_delete = ui::makeButton(u"حذف الصنف"_s, u"danger"_s, u"stockDelete"_s, this);
        m_delete->setAccessibleName(m_delete->text());
        connect(m_delete, &QPushButton::clicked, this, [this] { deleteItem(); });
        buttons->addWidget(m_delete);
    }
    buttons->addStretch(1);
    m_back = ui::makeButton(u"رجوع"_s, u"text"_s, u"stockBack"_s, this);
    m_back->setAccessibleName(m_back->text());
    connect(m_back, &QPushButton::clicked, this, &StockEditor::dismissRequested);
    buttons->addWidget(m_back);
    m_save = ui::makeButton(u"حفظ على الخادم"_s, u"filled"_s, u"stockSave"_s, this);
    m_save->setAccessibleName(m_save->text());
    connect(m_save, &QPushButton::clicked, this, &StockEditor::save);
    // Not plain Enter: a USB barcode reader ends every code with it.
    addSendShortcut(m_save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    resize(kFormWidth + 72, 780);

    const QJsonObject source = m_row ? *m_row : m_seed;
    m_type = editorInitialType(source);
    m_typeBox->setCurrentIndex(int(productTypes().indexOf(m_type)));
    m_offerSwitch->setChecked(isTrue(source, u"hasOffer"_s));
    _fill(editorInitialFields(source));
    m_lookup->adoptAddress();
    m_baseline = _snapshot();

    connect(&m_workspace, &workspace::PharmacyWorkspace::actionsChanged, this,
            &StockEditor::_refresh);
    connect(&m_workspace, &workspace::PharmacyWorkspace::phaseChanged, this,
            &StockEditor::_refresh);
    _refresh();

    // A seeded new item looks for its approved photo once it is on screen.
    if (!m_row && !m_seed.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            if (m_workspace.phase() == ConnectionPhase::online)
                findSharedImage();
        });
    }
}

StockEditor::~StockEditor() = default;

QLineEdit *StockEditor::_input(QWidget *parent, const QString &key, const QString &label,
                               const QString &helper)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new QLabel(label, box);
    column->addWidget(caption);
    auto *field = new QLineEdit(box);
    field->setObjectName(u"stockField_"_s + key);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    if (const int limit = fieldLimit(key))
        field->setMaxLength(limit);
    column->addWidget(field);
    if (!helper.isEmpty()) {
        auto *help = ui::makeLabel(helper, u"muted"_s, box);
        help->setWordWrap(true);
        column->addWidget(help);
    }
    auto *error = ui::makeLabel({}, u"error"_s, box);
    error->setObjectName(u"stockError_"_s + key);
    error->hide();
    column->addWidget(error);
    m_lines.insert(key, field);
    m_errors.insert(key, error);
    parent->layout()->addWidget(box);
    return field;
}

void StockEditor::_buildForm(QWidget *form)
{
    auto *column = new QVBoxLayout(form);
    column->setSpacing(10);

    // 1: product section.
    auto *typeCaption = new QLabel(u"قسم المنتج"_s, form);
    column->addWidget(typeCaption);
    m_typeBox = new QComboBox(form);
    m_typeBox->setObjectName(u"stockType"_s);
    m_typeBox->setAccessibleName(typeCaption->text());
    typeCaption->setBuddy(m_typeBox);
    for (const QString &type : productTypes())
        m_typeBox->addItem(productTypeLabel(type), type);
    connect(m_typeBox, &QComboBox::activated, this,
            [this](int index) { setProductType(productTypes().value(index)); });
    column->addWidget(m_typeBox);

    // 2-3: the name and its suggestions.
    QLineEdit *name = _input(form, u"medicineName"_s, u"اسم الصنف"_s);
    m_nameHelper = ui::makeLabel({}, u"muted"_s, form);
    m_nameHelper->setObjectName(u"stockNameHelper"_s);
    m_nameHelper->setWordWrap(true);
    column->addWidget(m_nameHelper);
    connect(name, &QLineEdit::textEdited, this, &StockEditor::suggest);
    m_suggestions = new StockSuggestions(m_workspace, m_services.timings, form);
    connect(m_suggestions, &StockSuggestions::chosen, this, &StockEditor::choose);
    column->addWidget(m_suggestions);

    // 4-5: barcode and the pack details.
    _input(form, u"barcode"_s, u"الباركود • قارئ USB"_s);
    auto *fold = new QToolButton(form);
    fold->setObjectName(u"stockPackDetails"_s);
    fold->setText(u"تفاصيل العبوة للمطابقة الدقيقة"_s);
    fold->setAccessibleName(fold->text());
    fold->setCheckable(true);
    fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fold->setArrowType(Qt::DownArrow);
    column->addWidget(fold);
    auto *pack = new QWidget(form);
    auto *packColumn = new QVBoxLayout(pack);
    packColumn->setContentsMargins(0, 0, 0, 0);
    _input(pack, u"strength"_s, u"التركيز أو حجم المنتج"_s);
    _input(pack, u"dosageForm"_s, u"الشكل: أقراص، شراب، كريم…"_s);
    _input(pack, u"packSize"_s, u"حجم العبوة وعدد الوحدات"_s);
    _input(pack, u"manufacturer"_s, u"الشركة المصنعة"_s);
    pack->setVisible(false);
    connect(fold, &QToolButton::toggled, pack, &QWidget::setVisible);
    column->addWidget(pack);
    for (const QString &key : identityKeys()) {
        connect(m_lines.value(key), &QLineEdit::textChanged, this, [this] {
            if (!m_filling)
                findSharedImage();
        });
    }

    // 6-8: the shared photo status and its buttons; the photo's address field comes later.
    const int sharedSlot = column->count();

    // 9-12.
    _input(form, u"stock"_s, u"الكمية المتاحة"_s);
    _input(form, u"price"_s, u"سعر البيع د.ل"_s);
    _input(form, u"category"_s, u"التصنيف في الموقع وتطبيق المريض"_s);
    {
        auto *caption = new QLabel(u"نبذة عن المنتج واستخدامه (تظهر للمريض)"_s, form);
        column->addWidget(caption);
        m_description = new QPlainTextEdit(form);
        m_description->setObjectName(u"stockField_description"_s);
        m_description->setAccessibleName(caption->text());
        m_description->setTabChangesFocus(true);
        m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 3 + 16);
        connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
            const QString value = m_description->toPlainText();
            if (value.size() > fieldLimit(u"description"_s))
                m_description->setPlainText(value.left(fieldLimit(u"description"_s)));
        });
        caption->setBuddy(m_description);
        column->addWidget(m_description);
    }

    // 13: the photo card; 14: its address.
    m_photo = new PhotoUpload(m_workspace, m_cache, form);
    connect(m_photo, &PhotoUpload::changed, this, &StockEditor::_refresh);
    column->addWidget(m_photo);
    QLineEdit *image = _input(form, u"imageUrl"_s, u"رابط صورة المنتج HTTPS"_s);
    m_photo->setAddressField(image);
    connect(image, &QLineEdit::textChanged, this, [this] {
        m_photo->updatePreview();
        _refresh();
    });
    const auto photoPending = [this] { return m_photo->picked() || m_photo->uploading(); };
    std::optional<QJsonValue> inventoryId;
    if (m_row)
        inventoryId = m_row->value(u"id"_s);
    m_lookup = new SharedPhotoLookup(m_workspace, m_services.timings, image, photoPending,
                                     inventoryId, form);
    connect(m_lookup, &SharedPhotoLookup::checkRequested, this, &StockEditor::findSharedImage);
    connect(m_photo, &PhotoUpload::uploaded, m_lookup, &SharedPhotoLookup::forgetApplied);
    column->insertWidget(sharedSlot, m_lookup);

    // 15-19.
    _input(form, u"expiryDate"_s, u"الصلاحية YYYY-MM-DD"_s);
    _input(form, u"batchNumber"_s, u"رقم الدفعة"_s);
    _input(form, u"costPrice"_s, u"تكلفة الوحدة (اختياري)"_s);
    _input(form, u"dailySalesRate"_s, u"متوسط الوحدات المباعة يوميًا"_s,
           u"فارغ = غير معروف؛ صفر = لا مبيعات مسجلة."_s);
    _input(form, u"lowStockAlert"_s, u"حد التنبيه بالنفاد"_s);

    // 20-21: the offer.
    m_offerSwitch = new QCheckBox(u"عرض يظهر للمريض وفي الموقع"_s, form);
    m_offerSwitch->setObjectName(u"stockOffer"_s);
    m_offerSwitch->setAccessibleName(m_offerSwitch->text());
    column->addWidget(m_offerSwitch);
    m_offerBox = new QWidget(form);
    auto *offerColumn = new QVBoxLayout(m_offerBox);
    offerColumn->setContentsMargins(0, 0, 0, 0);
    _input(m_offerBox, u"offerPrice"_s, u"سعر العرض د.ل"_s);
    _input(m_offerBox, u"offerLabel"_s, u"عنوان العرض"_s);
    _input(m_offerBox, u"offerEndDate"_s, u"نهاية العرض YYYY-MM-DD (اختياري)"_s);
    m_offerBox->setVisible(false);
    connect(m_offerSwitch, &QCheckBox::toggled, m_offerBox, &QWidget::setVisible);
    column->addWidget(m_offerBox);
    column->addStretch(1);
}

// ---- the form ----

QString StockEditor::text(const QString &key) const
{
    if (key == u"description")
        return m_description->toPlainText();
    const QLineEdit *field = m_lines.value(key);
    return field ? field->text() : QString();
}

void StockEditor::setText(const QString &key, const QString &value)
{
    if (key == u"description") {
        m_description->setPlainText(value);
        return;
    }
    QLineEdit *field = m_lines.value(key);
    if (!field)
        return;
    field->setText(value);
    if (key == u"medicineName" && !m_filling)
        suggest(value);
}

void StockEditor::_fill(const EditorFields &fields)
{
    m_filling = true;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        setText(it.key(), it.value());
    m_filling = false;
}

EditorFields StockEditor::_fields() const
{
    EditorFields fields;
    for (const QString &key : editorKeys())
        fields.insert(key, text(key));
    return fields;
}

void StockEditor::setProductType(const QString &type)
{
    if (!productTypes().contains(type))
        return;
    m_suggestions->cancel();
    m_type = type;
    m_typeBox->setCurrentIndex(int(productTypes().indexOf(type)));
    m_filling = true;
    m_lines.value(u"category"_s)->setText(productTypeLabel(type));
    m_filling = false;
    _refresh();
    findSharedImage();
}

bool StockEditor::offer() const
{
    return m_offerSwitch->isChecked();
}

void StockEditor::setOffer(bool on)
{
    m_offerSwitch->setChecked(on);
}

QString StockEditor::errorText(const QString &key) const
{
    const QLabel *label = m_errors.value(key);
    return label && !label->isHidden() ? label->text() : QString();
}

QString StockEditor::statusText() const
{
    return m_lookup->statusText();
}

const QList<QJsonObject> &StockEditor::suggestions() const
{
    return m_suggestions->rows();
}

const std::optional<QByteArray> &StockEditor::pickedBytes() const
{
    return m_photo->picked();
}

QString StockEditor::photoError() const
{
    return m_photo->error();
}

bool StockEditor::uploading() const
{
    return m_photo->uploading();
}

void StockEditor::_refresh()
{
    const bool canAct = m_workspace.canAct();
    const bool uploadingPhoto = uploading();
    m_nameHelper->setText(m_type == kMedicine
                              ? u"اقتراح سحابي من أول حرف؛ راجع الاسم والتركيز والشكل الفعلي."_s
                              : u"أدخل اسم المنتج التجاري كما على العبوة."_s);
    m_lookup->render(canAct);
    m_photo->render(canAct);
    if (m_delete)
        m_delete->setEnabled(canAct && !uploadingPhoto);
    m_save->setEnabled(canAct && !uploadingPhoto && !m_photo->picked());
    setOfflineTips({m_save, m_delete});
    if (m_reload)
        m_reload->setEnabled(m_workspace.phase() == ConnectionPhase::online);
}

void StockEditor::_showErrors(const QMap<QString, QString> &errors)
{
    for (auto it = m_errors.begin(); it != m_errors.end(); ++it) {
        const QString message = errors.value(it.key());
        it.value()->setText(message);
        it.value()->setVisible(!message.isEmpty());
    }
}

// ---- suggestions and the shared photo ----

void StockEditor::suggest(const QString &value)
{
    // Only medicines have catalogue suggestions; another text still clears the list.
    m_suggestions->suggest(m_type == kMedicine ? value : QString());
    _refresh();
}

void StockEditor::choose(const QJsonObject &chosen)
{
    // Cancelling empties the suggestions `chosen` may belong to.
    const QJsonObject suggestion = chosen;
    m_suggestions->cancel();
    QString name = textOf(suggestion, u"name"_s);
    if (name.isEmpty())
        name = textOf(suggestion, u"medicineName"_s);
    m_filling = true;
    m_lines.value(u"medicineName"_s)->setText(name);
    m_filling = false;
    for (const QString &key : {u"category"_s, u"description"_s, u"barcode"_s, u"strength"_s,
                               u"dosageForm"_s, u"packSize"_s, u"manufacturer"_s}) {
        const QJsonValue value = suggestion.value(key);
        if (!value.isUndefined() && !value.isNull())
            setText(key, textOf(value));
    }
    _refresh();
    findSharedImage();
}

void StockEditor::findSharedImage()
{
    m_lookup->find(_fields(), m_type);
}

QCoro::Task<> StockEditor::shareImage()
{
    co_await m_lookup->share();
}

QCoro::Task<> StockEditor::chooseImage()
{
    co_await m_photo->choose();
}

QCoro::Task<> StockEditor::uploadImage()
{
    co_await m_photo->upload();
}

// ---- closing ----

void StockEditor::save()
{
    if (!m_workspace.canAct() || sending())
        return;
    const EditorFields fields = _fields();
    const auto errors = editorErrors(fields, offer());
    _showErrors(errors);
    if (!errors.isEmpty())
        return;
    submit(stockPayload(fields, m_type, offer(), m_row));
}

StockEditor::Snapshot StockEditor::_snapshot() const
{
    EditorFields fields = _fields();
    // A library photo comes and goes with the product's identity, not with the pharmacist.
    if (isLibraryPhotoUrl(fields.value(u"imageUrl"_s)))
        fields.insert(u"imageUrl"_s, QString());
    return {fields, m_type, offer(), m_photo->picked().has_value()};
}

bool StockEditor::changed() const
{
    return _snapshot() != m_baseline;
}

void StockEditor::dismissRequested()
{
    if (closing() || sending() || !closeAllowed())
        return;
    if (!changed()) {
        dismiss();
        return;
    }
    _askToDiscard();
}

QCoro::Task<> StockEditor::_askToDiscard()
{
    if (m_asking)
        co_return;
    QPointer<StockEditor> self(this);
    QPointer<QWidget> typing = focusWidget();
    m_asking = true;
    const bool discard = co_await ui::confirm(
        this, u"تجاهل التعديلات"_s,
        u"لم تُحفظ التعديلات على هذا الصنف. هل تغلق النموذج دون حفظها؟"_s, true);
    if (!self)
        co_return;
    m_asking = false;
    if (discard && !sending()) {
        dismiss();
        co_return;
    }
    // Back to the field the pharmacist was typing in.
    activateWindow();
    if (typing)
        typing->setFocus(Qt::OtherFocusReason);
}

void StockEditor::showRefusal(const QString &message)
{
    // The item changed on the server since it was opened: offer to read it again.
    const bool stale = m_row && m_workspace.lastActionFailureCode() == u"aborted";
    m_conflict->setText(message);
    m_conflict->setAccessibleName(message);
    m_reload->setVisible(stale);
    m_conflictBanner->show();
    QAccessibleEvent said(m_conflict, QAccessible::Alert);
    QAccessible::updateAccessibility(&said);
}

QCoro::Task<> StockEditor::deleteItem()
{
    if (!m_row)
        co_return;
    const QString id = itemId(*m_row);
    if (id.isEmpty())
        co_return;
    QPointer<StockEditor> self(this);
    const QString name = itemNameOr(*m_row, u"الصنف"_s);
    const QString title = u"حذف الدواء من المخزون"_s;
    const QString question =
        u"هل تريد حذف «"_s + desk::isolated(name) + u"» نهائيًا من مخزون الصيدلية؟"_s;
    const bool confirmed = co_await ui::confirm(this, title, question);
    if (!confirmed || !self || !m_workspace.canAct())
        co_return;
    const QJsonValue version = m_row->value(u"updateVersion"_s);
    const bool deleted = co_await m_workspace.deleteInventory(id, version);
    if (self && deleted)
        dismiss();
}

QCoro::Task<> StockEditor::reloadRow()
{
    if (!m_row)
        co_return;
    QPointer<StockEditor> self(this);
    const QString id = itemId(*m_row);
    const QString name = itemName(*m_row);
    std::optional<QJsonObject> fresh;
    try {
        for (const QJsonObject &row :
             co_await searchInventory(m_workspace.gateway(), m_workspace.pharmacyId(), name)) {
            if (itemId(row) == id)
                fresh = row;
        }
    } catch (...) {
        if (self)
            lockOnAccessFailure(m_workspace, std::current_exception(),
                                [this](const QString &message) { m_conflict->setText(message); });
        co_return;
    }
    if (!self)
        co_return;
    if (!fresh) {
        // Many items share a name: look among the loaded rows too, newly read.
        const workspace::Resources resources{workspace::Resource::inventory};
        co_await m_workspace.refresh(resources);
        if (!self)
            co_return;
        for (const QJsonObject &row : m_workspace.inventory()) {
            if (itemId(row) == id)
                fresh = row;
        }
    }
    if (!fresh) {
        m_conflict->setText(u"لم يعد هذا الصنف موجودًا في المخزون."_s);
        m_save->setEnabled(false);
        co_return;
    }
    m_row = fresh;
    m_type = editorInitialType(*fresh);
    m_typeBox->setCurrentIndex(int(productTypes().indexOf(m_type)));
    m_offerSwitch->setChecked(isTrue(*fresh, u"hasOffer"_s));
    _fill(editorInitialFields(*fresh));
    m_baseline = _snapshot();
    _showErrors({});
    m_conflict->setText(u"تم تحميل آخر نسخة من الصنف؛ راجع التعديلات ثم احفظ."_s);
    _refresh();
}

// ---- the entry point ----

QCoro::Task<> inventoryDialog(QWidget *context, workspace::PharmacyWorkspace &workspace,
                              const platform::Services &services, std::optional<QJsonObject> row,
                              QJsonObject seed)
{
    // The editor sends its own save and stays open with the form on any refusal.
    auto *editor = new StockEditor(workspace, services, std::move(row), std::move(seed),
                                   context ? context->window() : nullptr);
    editor->setSender(dialogs::actionSender(workspace, workspace::Action::inventory));
    co_await ui::businessDialog(context, editor);
}

} // namespace selvaro::inventory
